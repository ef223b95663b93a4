// Paths made from outside text stay inside the service's folders and the mapped ERP folders.
#include "server/confine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

// Where a write goes: the root whose links are the administrator's, and the names below it that
// are walked without links.
TEST_F(Folders, PlacesOfWrites) {
    struct Case {
        std::string folder, below;
        fs::path root;
        std::vector<std::string> names;
    } cases[] = {
        {R"(\\srv\img\)", R"(Logistica\Fotos\)", mapped, {"Logistica", "Fotos"}},
        {R"(\\srv\img\operadores)", "", mapped, {"operadores"}},
        {R"(\\SRV\IMG)", "", mapped, {}},
        {R"(Imagem_Mobile\7)", "", base / "Imagem_Mobile", {"7"}},
        {(mapped / "fotos").string(), "", mapped, {"fotos"}},  // a local path in a mapped folder
        // A local folder the ERP administrator chose: its root is what the parameter names in full.
        {"/srv/erp/dados/", R"(Fornecedor\12)", "/srv/erp/dados", {"Fornecedor", "12"}},
        {"/srv/erp/dados", R"(12\LGPD)", "/srv/erp", {"dados12", "LGPD"}},
        {"/srv/erp/./a/../dados", "", "/srv/erp/dados", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + c.below);
        const WritePlace p = confinement.place(c.folder, c.below);
        EXPECT_EQ(p.root, c.root);
        EXPECT_EQ(p.below, c.names);
    }
    const std::pair<std::string, std::string> refused[] = {
        {"", "Logistica"},  {"\\", "Logistica"},       {"/", "Logistica"},         {R"(C:\Fotos)", ""},
        {"fotos", ""},      {R"(\\srv\img\)", R"(..\x)"}, {"Imagem_Mobile", R"(\..\..\x)"},
        {std::string("/srv\0x", 6), ""},
    };
    for (const auto& [folder, below] : refused) EXPECT_THROW(confinement.place(folder, below), PathRefused) << folder << below;
}

// Below the root no link is followed, neither to a folder nor in a file's place; what a write set
// made goes again when it is not moved into place, as far as it is empty.
TEST_F(Folders, WritesFollowNoLinkBelowTheRoot) {
    const WritePlace erp{mapped, {}};
    std::ofstream(outside / "alvo.jpg") << "alvo";
    {
        WriteSet w;
        w.makeFolder(erp.inside(R"(novo\sub)"));
        w.stage(erp.inside("novo"), R"(sub\a.jpg)", "a");
        EXPECT_THROW(w.makeFolder(erp.inside(R"(link\x)")), PathRefused);
        EXPECT_THROW(w.stage(erp, R"(link\a.jpg)", "b"), PathRefused);
        EXPECT_THROW(w.stage(erp, "../outside/a.jpg", "b"), PathRefused);
        EXPECT_FALSE(w.isFolder(erp.inside("link")));
        EXPECT_TRUE(w.isFolder(erp.inside(R"(novo\sub)")));
        EXPECT_EQ(fs::directory_iterator(mapped / "novo" / "sub")->path().filename().string().rfind(".a.jpg.", 0), 0u);
    }  // not moved into place: the file and the folders it made go
    EXPECT_FALSE(fs::exists(mapped / "novo"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

    fs::create_symlink(outside / "alvo.jpg", mapped / "fotos" / "a.jpg");
    WriteSet w;
    w.makeFolder(erp.inside(R"(n1\n2)"));
    std::ofstream(mapped / "n1" / "outro") << "x";  // someone else's file: n1 is no longer empty
    w.stage(erp.inside("fotos"), "a.jpg", "novo");
    w.moveIntoPlace([](const std::string& label, const fs::path& target) { ADD_FAILURE() << label << target; });
    EXPECT_FALSE(fs::is_symlink(mapped / "fotos" / "a.jpg"));
    EXPECT_EQ(testsupport::readFile(mapped / "fotos" / "a.jpg"), "novo");
    EXPECT_EQ(testsupport::readFile(outside / "alvo.jpg"), "alvo");
    // The root's own links are the administrator's: followed.
    replaceFile(WritePlace{base / "Relatorio" / "to-mapped", {}}, "r.pdf", "pdf");
    EXPECT_EQ(testsupport::readFile(mapped / "fotos" / "r.pdf"), "pdf");
    EXPECT_THROW(replaceFile(WritePlace{base, {"Relatorio", "to-mapped"}}, "r.pdf", "x"), PathRefused);

    WriteSet failed;
    failed.makeFolder(erp.inside(R"(n1\n2\n3)"));
    failed.makeFolder(erp.inside(R"(n4\n5)"));
    failed.discard();
    EXPECT_TRUE(fs::exists(mapped / "n1" / "n2")) << "made by an earlier set";
    EXPECT_FALSE(fs::exists(mapped / "n1" / "n2" / "n3"));
    EXPECT_FALSE(fs::exists(mapped / "n4"));
}

// A file named in full by ERP text: its folder through the path rules (a mapped share, a local
// absolute folder as it is, a relative one only in the base's own folders), its name confined to
// that folder with the links resolved.
TEST_F(Folders, FilesToReadStayInTheirFolder) {
    const fs::path real = fs::canonical(root);
    std::ofstream(outside / "alvo.jpg") << "alvo";
    std::ofstream(mapped / "fotos" / "a.jpg") << "a";
    fs::create_symlink(outside / "alvo.jpg", mapped / "fotos" / "fora.jpg");
    fs::create_symlink(mapped / "fotos" / "a.jpg", mapped / "fotos" / "dentro.jpg");
    struct Case {
        std::string text;
        fs::path local;
    } cases[] = {
        {R"(\\srv\img\fotos\a.jpg)", real / "erp" / "fotos" / "a.jpg"},
        {R"(\\SRV\IMG\fotos\dentro.jpg)", real / "erp" / "fotos" / "a.jpg"},  // a link inside its folder
        {"//srv/img/b.PNG", real / "erp" / "b.PNG"},                          // need not exist
        {(outside / "alvo.jpg").string(), real / "outside" / "alvo.jpg"},      // local absolute: as it is
        {R"(Imagem_Mobile\7\x.jpg)", real / "base" / "Imagem_Mobile" / "7" / "x.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(confinement.fileToRead(c.text), c.local) << c.text;
    const std::string refused[] = {
        "a.jpg",                          // no folder
        R"(\\srv\img\fotos\fora.jpg)",    // a link that leads out of its folder
        R"(\\srv\img\..\outside\a.jpg)",  // leaves the mapping
        R"(\\srv\img\fotos\..)",          //
        R"(\\srv\img\fotos\)",            // no name
        R"(\\outro\img\a.jpg)",           // a Windows path without a mapping
        R"(C:\fotos\a.jpg)",              //
        "/a.jpg",                         // the root of the file system
        R"(LOG\a.jpg)",                   // relative, outside the base's own folders
        std::string(R"(\\srv\img\fotos\a.jpg)") + '\0' + ".png",
    };
    for (const auto& text : refused) EXPECT_THROW(confinement.fileToRead(text), PathRefused) << text;
}

// Removing files: only in the allowed folders, only files and links directly inside, and never
// through a link, neither on the way nor in the folder.
TEST_F(Folders, RemovingFilesFollowsNoLink) {
    const fs::path mine = base / "Imagem_Mobile" / "7";
    std::ofstream(outside / "alvo.jpg") << "alvo";
    std::ofstream(mine / "a.jpg") << "a";
    fs::create_directories(mine / "sub");
    std::ofstream(mine / "sub" / "b.jpg") << "b";
    fs::create_symlink(outside / "alvo.jpg", mine / "link.jpg");
    fs::create_directory_symlink(outside, base / "Imagem_Mobile" / "8");

    confinement.removeFilesIn(R"(Imagem_Mobile\7)");
    EXPECT_FALSE(fs::exists(mine / "a.jpg"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mine / "link.jpg"))) << "the link itself goes";
    EXPECT_TRUE(fs::exists(mine / "sub" / "b.jpg")) << "only what lies directly inside";
    EXPECT_EQ(testsupport::readFile(outside / "alvo.jpg"), "alvo");

    EXPECT_NO_THROW(confinement.removeFilesIn(R"(Imagem_Mobile\nada)"));  // missing: nothing to do
    for (const std::string& text : {std::string(R"(Imagem_Mobile\8)"), std::string(R"(\\srv\img\link)"),
                                    outside.string(), std::string("LOG")})
        EXPECT_THROW(confinement.removeFilesIn(text), PathRefused) << text;
    EXPECT_TRUE(fs::exists(outside / "alvo.jpg"));

    // A link swapped in below an allowed folder after a check is not followed either.
    fs::rename(mine, base / "Imagem_Mobile" / "7-antes");
    fs::create_directory_symlink(outside, mine);
    EXPECT_THROW(removeFilesIn(WritePlace{base / "Imagem_Mobile", {"7"}}), PathRefused);
    EXPECT_TRUE(fs::exists(outside / "alvo.jpg"));
}

// The one rule for device codes that name files: its characters, its length, and the dotted form
// the field-service codes take.
TEST(IsPlainCode, OneRuleForDeviceCodes) {
    const std::string longest(kPlainCodeMaxLength, '7');
    struct Case {
        std::string code;
        bool plain, withDots;
    } cases[] = {
        {"7", true, true},
        {"0012", true, true},
        {"abc_D-9", true, true},
        {"-1", true, true},
        {longest, true, true},
        {longest + "7", false, false},
        {"FS.PROD", false, true},
        {"12.345.678", false, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {".oculto", false, false},
        {"a/b", false, false},
        {R"(a\b)", false, false},
        {"a b", false, false},
        {"7;rm", false, false},
        {"%2e%2e", false, false},
        {"7\n", false, false},
        {std::string("7\0", 2), false, false},
        {"ação", false, false},
        {"C:", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPlainCode(c.code), c.plain) << c.code;
        EXPECT_EQ(isPlainCode(c.code, CodeChars::WithDots), c.withDots) << c.code;
    }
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
