// ERP folder names to local paths.
#include <gtest/gtest.h>

#include "server/path_map.h"

namespace syncservice::server {
namespace {

// The map is parsed from "ERP=local" pairs split by ';', and the blank before " D:\ERP" is
// dropped. Both imagens and imagens\fotos cover a fotos path, and the longer entry wins, so it
// goes to /data/fotos. "fotosantigas" shares only characters with "fotos", not a whole component,
// so it falls back to the shorter entry. Matching ignores case and accepts '/' for '\'. A "."
// component is dropped. Relative and already-local paths come back from toLocal with only their
// separators turned.
TEST(PathMap, ReplacesTheLongestMatchingPrefix) {
    const PathMap map = PathMap::parse(R"(\\srv\imagens=/mnt/imagens;\\srv\imagens\fotos=/data/fotos; D:\ERP=/srv/erp)");
    struct Case {
        const char* erp;
        const char* local;
    } cases[] = {
        {R"(\\srv\imagens\)", "/mnt/imagens"},
        {R"(\\srv\imagens\Apropriacoes\Fotos\FotosOS_12.jpg)", "/mnt/imagens/Apropriacoes/Fotos/FotosOS_12.jpg"},
        {R"(\\SRV\Imagens\a.jpg)", "/mnt/imagens/a.jpg"},
        {"//srv/imagens/a.jpg", "/mnt/imagens/a.jpg"},
        {R"(\\srv\imagens\fotos\x.jpg)", "/data/fotos/x.jpg"},
        {R"(\\srv\imagens\fotosantigas\x.jpg)", "/mnt/imagens/fotosantigas/x.jpg"},  // whole components only
        {R"(d:\erp\rel\.\p.pdf)", "/srv/erp/rel/p.pdf"},
        {R"(Apropriacoes\Fotos\x.jpg)", "Apropriacoes/Fotos/x.jpg"},
        {"/var/lib/fotos/x.jpg", "/var/lib/fotos/x.jpg"},
    };
    // The ERP text is streamed after a failed check so the report names the case that broke.
    for (const auto& c : cases) EXPECT_EQ(map.toLocal(c.erp).string(), c.local) << c.erp;
}

// Unlike toLocal, mapped answers nullopt instead of throwing or passing text through. A relative
// path, one on another server or drive, a POSIX path, one that climbs out with "..", and the empty
// string all get no answer.
TEST(PathMap, MappedOnlyAnswersForPathsAnEntryCovers) {
    const PathMap map = PathMap::parse(R"(\\srv\imagens=/mnt/imagens)");
    EXPECT_EQ(map.mapped(R"(\\SRV\imagens\p\a.jpg)").value_or("none"), "/mnt/imagens/p/a.jpg");
    for (const char* outside : {R"(\\outro\imagens\a.jpg)", R"(C:\fotos\a.jpg)", "/etc/passwd", "a.jpg",
                                R"(imagens\a.jpg)", R"(\\srv\imagens\..\x)", ""})
        EXPECT_FALSE(map.mapped(outside).has_value()) << outside;
    // The NUL is appended separately because a string literal would end at it. A path with an
    // embedded NUL must not be mapped.
    std::string withNul = R"(\\srv\imagens\a)";
    withNul += '\0';
    withNul += ".jpg";
    EXPECT_FALSE(map.mapped(withNul).has_value());
}

// toLocal throws for paths outside every entry and for ".." that climbs above the mapped root.
// "a\..\..\b" nets one level above it.
TEST(PathMap, RefusesWhatItCannotPlace) {
    const PathMap map = PathMap::parse(R"(\\srv\imagens=/mnt/imagens)");
    EXPECT_THROW(map.toLocal(R"(\\outro\imagens\a.jpg)"), std::invalid_argument);
    EXPECT_THROW(map.toLocal(R"(C:\fotos\a.jpg)"), std::invalid_argument);
    EXPECT_THROW(map.toLocal(R"(\\srv\imagens\..\..\etc\passwd)"), std::invalid_argument);
    EXPECT_THROW(map.toLocal(R"(\\srv\imagens\a\..\..\b)"), std::invalid_argument);
    // parse refuses a pair with no '=', an empty ERP side or an empty local side. Empty text, or
    // entries that are only blanks, give an empty map without error.
    EXPECT_THROW(PathMap::parse("semigual"), std::invalid_argument);
    EXPECT_THROW(PathMap::parse("=/x"), std::invalid_argument);
    EXPECT_THROW(PathMap::parse(R"(\\srv=)"), std::invalid_argument);
    EXPECT_TRUE(PathMap::parse("").entries().empty());
    EXPECT_TRUE(PathMap::parse(" ; ").entries().empty());
}

// joinInside turns '\' into separators and keeps the result under the folder.
TEST(JoinInside, KeepsOutsideNamesInsideTheFolder) {
    EXPECT_EQ(joinInside("/mnt/f", "a.jpg").string(), "/mnt/f/a.jpg");
    EXPECT_EQ(joinInside("/mnt/f", R"(OS\12\a.jpg)").string(), "/mnt/f/OS/12/a.jpg");
    // It refuses the empty name, "..", any climb out, absolute POSIX and UNC names, and drive
    // forms, including the drive-relative "C:x".
    for (const char* bad : {"", "..", R"(..\a)", "a/../../b", "/etc/passwd", R"(\\srv\x)", "C:x", R"(C:\x)"})
        EXPECT_THROW(joinInside("/mnt/f", bad), std::invalid_argument) << bad;
    // The explicit length 3 keeps the NUL inside the string.
    EXPECT_THROW(joinInside("/mnt/f", std::string("a\0b", 3)), std::invalid_argument);
}

}  // namespace
}  // namespace syncservice::server
