/*
 * Tests the INI reader and writer. Parsing keeps the text, so an unchanged file comes back byte
 * for byte. Lookups ignore case and take the first match. Writes change only the lines they touch
 * and refuse names or values that would alter the structure. Saving must leave neither a temporary
 * file nor a damaged original. TempDir gives file tests a scratch folder, and FileSizeLimit forces
 * a save to fail. The CarregaPexal fixture builds files with enciphered section and key names to
 * check that F_CarregaPexal finds a key by its deciphered name.
 */
#include "host/ini_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <optional>

#include "host/crypt.h"
#include "host/dm_dados.h"
#include "test_support.h"

namespace fs = std::filesystem;
using syncservice::host::Crypt;
using syncservice::host::IniError;
using syncservice::host::IniFile;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

struct TempDir : ::testing::Test {
    testsupport::ScratchDir scratch{"ssini"};
    // dir is set after scratch because members are built in declaration order.
    fs::path dir = scratch.path();
};

// Makes every write beyond `bytes` fail with EFBIG for the lifetime of the object. Works for root
// too, unlike permissions.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered, so going past the limit makes the write fail
    // with EFBIG instead of the signal ending the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit and then the handler are put back, so later tests can write files of any size.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace

// Section and key names match without regard to case, and surrounding blanks are trimmed. One
// matching pair of quotes is stripped, and the first of repeated sections or keys wins. A nullopt
// value means valueExists must also be false.
TEST(IniFile, ReadsLikeTheProfileFunctions) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"[CONEXAO]\r\nUSUARIO=orla\r\n", "conexao", "usuario", "orla"},
        {"  [ Sec ]  \n  Key  =  spaced value  \n", "SEC", "KEY", "spaced value"},
        {"[s]\nk=\"quoted value\"\n", "s", "k", "quoted value"},
        {"[s]\nk='single'\n", "s", "k", "single"},
        {"[s]\nk=\"mismatched'\n", "s", "k", "\"mismatched'"},
        {"[s]\nk=\"\n", "s", "k", "\""},
        {"[s]\nk=a=b\n", "s", "k", "a=b"},
        {"[s]\nk=\n", "s", "k", ""},
        {"[s]\nflag\n", "s", "flag", ""},                    // a key without '='
        {"[s]\n;k=v\n", "s", ";k", std::nullopt},            // a comment
        {"[s]\nk=first\nK=second\n", "s", "k", "first"},     // first key of a name
        {"[s]\nk=1\n[S]\nk=2\n", "s", "k", "1"},             // first section of a name
        {"k=v\n[s]\n", "s", "k", std::nullopt},              // before any section
        {"[broken\nk=v\n", "broken", "k", std::nullopt},     // no ']': not a section
        {"[a]b]\nk=v\n", "a]b", "k", "v"},                   // the name ends at the last ']'
        {"\xEF\xBB\xBF[s]\nk=bom\n", "s", "k", "bom"},
        {"[s]\nk=no final line end", "s", "k", "no final line end"},
        {"[s]\r\nk=crlf\r\n", "s", "k", "crlf"},
        {"[s]\nk\r=stray CR\r", "s", "k", "stray CR"},      // CR counts as white space
        {"[s]\nk=v\n", "other", "k", std::nullopt},
        {"", "s", "k", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ini = IniFile::parse(c.text);
        EXPECT_EQ(ini.find(c.section, c.key), c.value) << c.text;
        EXPECT_EQ(ini.valueExists(c.section, c.key), c.value.has_value()) << c.text;
        // Parsing alone must not normalise anything, including the byte order mark, CR LF and a
        // missing final line end.
        EXPECT_EQ(ini.text(), c.text) << "an unchanged file is written back byte for byte";
    }
}

TEST(IniFile, ListsSectionsAndKeysInFileOrderOnce) {
    const auto ini = IniFile::parse("[B]\nz=1\na=2\nZ=3\n;c=4\n[a]\nx=1\n[b]\nlater=1\n");
    // Names are listed once each, in first-seen spelling and order: "[b]" merges into "B" and "Z"
    // into "z". The later [b]'s keys are not listed, matching the first-section rule of find.
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"B", "a"}));
    EXPECT_EQ(ini.keyNames("b"), (std::vector<std::string>{"z", "a"}));
    EXPECT_TRUE(ini.keyNames("missing").empty());
    EXPECT_EQ(ini.readString("missing", "x", "fallback"), "fallback");
}

// A replaced line keeps the stored spelling and indentation but loses the blanks around "=". New
// keys go after the section's last non-blank line. A file without a final line end gets one before
// a new section, and an empty file uses CR LF.
TEST(IniFile, WritesKeepEverythingElse) {
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        // replace: stored spelling and indentation stay, the rest is untouched
        {"; c\r\n[Sec]\r\n  Key = old\r\nOther=1\r\n\r\n[Next]\r\nx=y\r\n", "SEC", "KEY", "new",
         "; c\r\n[Sec]\r\n  Key=new\r\nOther=1\r\n\r\n[Next]\r\nx=y\r\n"},
        // add to a section: after its last line, before the blank separator
        {"[a]\nk=1\n\n[b]\nz=2\n", "A", "n", "3", "[a]\nk=1\nn=3\n\n[b]\nz=2\n"},
        // add a section to a file without a final line end
        {"[a]\nk=v", "b", "x", "1", "[a]\nk=v\n[b]\nx=1\n"},
        // an empty file gets Windows line ends
        {"", "SINCRONISMO", "PORTA_SINCRONISMO", "211", "[SINCRONISMO]\r\nPORTA_SINCRONISMO=211\r\n"},
        // a section holding only blank lines
        {"[a]\n\n[b]\n", "a", "k", "v", "[a]\nk=v\n\n[b]\n"},
        // the byte order mark stays
        {"\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "2", "\xEF\xBB\xBF[a]\nk=2\n"},
    };
    for (const auto& c : cases) {
        auto ini = IniFile::parse(c.before);
        ini.writeString(c.section, c.key, c.value);
        EXPECT_EQ(ini.text(), c.after) << c.before;
        EXPECT_EQ(ini.readString(c.section, c.key), c.value);
    }
}

TEST(IniFile, EraseSectionRemovesEveryCopyWithItsLines) {
    auto ini = IniFile::parse("[keep]\na=1\n[CONEXAO_SYNC]\nx=1\n; note\n\n[Conexao_Sync]\ny=2\n[last]\nb=2\n");
    // Every section of the name, in any case, goes away together with its comment and blank lines
    // up to the next section. Erasing a section that is absent changes nothing.
    ini.eraseSection("conexao_sync");
    EXPECT_EQ(ini.text(), "[keep]\na=1\n[last]\nb=2\n");
    ini.eraseSection("missing");
    EXPECT_EQ(ini.text(), "[keep]\na=1\n[last]\nb=2\n");
}

// Refused names are empty, padded, hold a line break or '=', or start with ';' or '['. Values that
// hold line breaks are refused too. Each is an IniError that leaves the text as it was.
TEST(IniFile, RefusesNamesAndValuesThatChangeTheStructure) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"", "k", "v"},        {" s", "k", "v"},     {"s\n[x]", "k", "v"}, {"s", "", "v"},
        {"s", "a=b", "v"},     {"s", ";k", "v"},     {"s", "[k", "v"},     {"s", "k ", "v"},
        {"s", "k\r", "v"},     {"s", "k", "v\r\n[x]"},
    };
    for (const auto& c : cases) {
        auto ini = IniFile::parse("[s]\nk=old\n");
        EXPECT_THROW(ini.writeString(c.section, c.key, c.value), IniError) << c.section << "|" << c.key;
        EXPECT_EQ(ini.text(), "[s]\nk=old\n");
    }
}

TEST_F(TempDir, SaveReplacesTheFileKeepingModeAndLinks) {
    const auto real = dir / "real.ini";
    const auto link = dir / "Pexallk32.dll";
    writeFile(real, "[a]\nk=1\n");
    ::chmod(real.c_str(), 0600);
    fs::create_symlink(real, link);
    // The file is loaded through a symlink. The save must write the target, keep the link a link,
    // keep mode 0600, and leave only the two entries in the folder.
    auto ini = IniFile::load(link);
    ini.writeString("a", "k", "2");
    ini.save();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "[a]\nk=2\n");
    struct stat st{};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2) << "no temporary left";
}

TEST_F(TempDir, FailedSaveLeavesTheFileUntouched) {
    const auto path = dir / "Pexallk32.dll";
    const std::string before = "[CONEXAO]\nUSUARIO=orla\nPASS=x\nSERVER=db\n";
    writeFile(path, before);
    auto ini = IniFile::load(path);
    // The 400-byte value makes the text larger than the 64-byte limit set below, so the save must
    // fail.
    ini.writeString("CONEXAO", "SERVER", std::string(400, 'D'));
    {
        // The limit lives only for the save, so writes after this block are not affected.
        FileSizeLimit limit(64);
        try {
            ini.save();
            FAIL() << "the write should have failed";
        } catch (const IniError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
    // After the failure the original content is intact and no temporary file remains.
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << "no temporary left";
}

TEST_F(TempDir, LoadErrorsNameTheFile) {
    // Both a missing file and a directory fail to load, and each error names the path.
    for (const auto& p : {dir / "missing.ini", dir}) {
        try {
            IniFile::load(p);
            FAIL() << p;
        } catch (const IniError& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
        }
    }
}

// F_CarregaPexal over files holding plain, enciphered and broken names.
struct CarregaPexal : ::testing::Test {
    // Names are enciphered under this fixed key, and C is shorthand for it.
    Crypt crypt{"TEST-KEY-0123456789"};
    std::string C(const std::string& s) { return crypt.encipher(s); }
};

// Only sections whose names decipher are searched. The plain section, the non-hex section and the
// ZZZZ key are passed over, and the first USUARIO in file order, in sec1, wins over the one in
// sec2. section and key return the raw enciphered text.
TEST_F(CarregaPexal, FindsTheFirstEncipheredKeyByItsDecipheredName) {
    const auto sec1 = C("CONEXAO"), sec2 = C("OUTRA"), user1 = C("USUARIO"), user2 = C("USUARIO");
    const std::string text =
        "[CONEXAO]\n" + C("USUARIO") + "=plain-section\n" +        // a plain section is skipped
        "[conexao]\n" + C("USUARIO") + "=not-hex-section\n" +       // its name does not decipher
        "[SINCRONISMO]\nPORTA_SINCRONISMO=211\n" +
        "[" + sec1 + "]\n" + "ZZZZ=broken\n" + C("PASS") + "=pass\n" + user1 + "=first\n" +
        "[" + sec2 + "]\n" + user2 + "=second\n";
    const auto ini = IniFile::parse(text);
    std::string value, section, key;
    ASSERT_TRUE(syncservice::host::F_CarregaPexal(ini, crypt, "USUARIO", value, section, key));
    EXPECT_EQ(value, "first");
    EXPECT_EQ(section, sec1);
    EXPECT_EQ(key, user1);
}

// Any section that deciphers is searched. Only the key's deciphered name must equal the asked name
// exactly.
TEST_F(CarregaPexal, SectionNameIsNotCompared) {
    const auto sec = C("ANYTHING"), pass = C("PASS");
    const auto ini = IniFile::parse("[" + sec + "]\n" + pass + "=v\n");
    std::string value, section, key;
    ASSERT_TRUE(syncservice::host::F_CarregaPexal(ini, crypt, "PASS", value, section, key));
    EXPECT_EQ(value, "v");
    EXPECT_FALSE(syncservice::host::F_CarregaPexal(ini, crypt, "pass", value, section, key))
        << "the key name compares exactly";
}

// When nothing is found, all three outputs are emptied instead of keeping their old values.
TEST_F(CarregaPexal, NotFoundClearsTheOutputs) {
    const auto ini = IniFile::parse("[CONEXAO]\nUSUARIO=orla\n[" + C("X") + "]\n" + C("SERVER") + "=db\n");
    std::string value = "old", section = "old", key = "old";
    EXPECT_FALSE(syncservice::host::F_CarregaPexal(ini, crypt, "USUARIO", value, section, key));
    EXPECT_EQ(value + section + key, "");
}

// Invalid bytes, very long names, short hex-looking names and empty names must not make the lookup
// throw. The result itself is not checked.
TEST_F(CarregaPexal, HostileFileTextNeverThrows) {
    const std::string texts[] = {
        std::string("[\xFF\xFE]\n\x01=\x02\n", 9), "[" + std::string(5000, 'A') + "]\n" + std::string(5001, 'B') + "=1\n",
        "[00]\n0000=1\n[0]\n0=\n", "[a]\n=\n==\n[]\n[ ]\n",
    };
    for (const auto& t : texts) {
        const auto ini = IniFile::parse(t);
        std::string value, section, key;
        EXPECT_NO_THROW(syncservice::host::F_CarregaPexal(ini, crypt, "USUARIO", value, section, key));
    }
}
