// Paths made from outside text stay inside the service's folders and the mapped ERP folders.
#include "server/confine.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace syncservice::server {
namespace {

namespace fs = std::filesystem;

// base/ with its own folders, a mapped ERP folder, and a folder outside both; links that lead out.
struct Folders : ::testing::Test {
    testsupport::ScratchDir scratch{"ssconfine"};
    fs::path root = scratch.path();
    fs::path base = root / "base", mapped = root / "erp", outside = root / "outside";
    Confinement confinement{base, PathMap::parse(R"(\\srv\img=)" + mapped.string())};

    void SetUp() override {
        for (const auto& d : {base / "Imagem_Mobile" / "7", base / "Relatorio", base / "LOG", mapped / "fotos", outside})
            fs::create_directories(d);
        fs::create_directory_symlink(outside, mapped / "link");
        fs::create_directory_symlink(mapped / "fotos", base / "Relatorio" / "to-mapped");
    }
};

TEST_F(Folders, TextInsideAnAllowedFolderIsPlaced) {
    const fs::path real = fs::canonical(root);
    struct Case {
        std::string text;
        fs::path local;
    } cases[] = {
        {R"(Imagem_Mobile\7)", real / "base" / "Imagem_Mobile" / "7"},
        {"Imagem_Mobile", real / "base" / "Imagem_Mobile"},
        {"Relatorio/novo/pasta", real / "base" / "Relatorio" / "novo" / "pasta"},  // need not exist
        {R"(\\srv\img\fotos)", real / "erp" / "fotos"},
        {R"(\\SRV\IMG)", real / "erp"},
        {(base / "Erro_imagem").string(), real / "base" / "Erro_imagem"},
        {R"(Relatorio\to-mapped)", real / "erp" / "fotos"},  // a link between two allowed folders
    };
    for (const auto& c : cases) EXPECT_EQ(confinement.resolve(c.text), c.local) << c.text;
}

TEST_F(Folders, TextLeadingElsewhereIsRefused) {
    const std::string refused[] = {
        outside.string(),                 // absolute, outside
        "/",                              //
        base.string(),                    // the base folder itself: only its own folders
        "LOG",                            // a folder of the base that is not offered
        "../outside",                     // relative, leaves the base
        R"(Imagem_Mobile\..\..\outside)", //
        R"(\\srv\img\link)",              // a link inside a mapped folder that points out
        R"(\\srv\img\link\sub)",          //
        R"(\\srv\img\..\outside)",        // leaves the mapped folder
        R"(C:\Windows)",                  // a Windows path with no mapping
        "",                               //
        std::string("Imagem_Mobile\0/../../outside", 28),
    };
    for (const auto& text : refused) EXPECT_THROW(confinement.resolve(text), PathRefused) << text;
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(Folders, NamesInsideAFolderDoNotFollowLinksOut) {
    const fs::path folder = mapped;
    EXPECT_EQ(resolveInside(folder, R"(fotos\a.jpg)"), fs::canonical(mapped) / "fotos" / "a.jpg");
    for (const char* name : {"link/a.jpg", "link", "../outside/a.jpg", "/etc/passwd", ""})
        EXPECT_THROW(resolveInside(folder, name), PathRefused) << name;
}

TEST(IsWithin, ComparesWholeComponents) {
    EXPECT_TRUE(isWithin("/a/b/c", "/a/b"));
    EXPECT_TRUE(isWithin("/a/b", "/a/b"));
    EXPECT_TRUE(isWithin("/a/b/c", "/a/b/"));
    EXPECT_FALSE(isWithin("/a/bc", "/a/b"));
    EXPECT_FALSE(isWithin("/a", "/a/b"));
}

}  // namespace
}  // namespace syncservice::server
