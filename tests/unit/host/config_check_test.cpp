// The administrator's configuration check: the verdict the package's scripts act on, for the
// files an administrator leaves behind (none, the example, plain or enciphered values, values
// enciphered under another key, a bad port), and the file left exactly as it was.
#include "host/config_check.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/settings.h"
#include "host/crypt.h"
#include "host/dm_dados.h"
#include "test_support.h"

namespace syncservice::host {
namespace {

// Builds a configuration whose CONEXAO section name, key names and values are all enciphered with
// c, while SINCRONISMO stays plain. The port is passed as text.
std::string enciphered(const Crypt& c, const std::string& user, const std::string& pass, const std::string& server,
                       const std::string& port) {
    const std::string section = c("C", "CONEXAO");
    return "[" + section + "]\n" + c("C", "USUARIO") + "=" + c("C", user) + "\n" + c("C", "PASS") + "=" +
           c("C", pass) + "\n" + c("C", "SERVER") + "=" + c("C", server) + "\n[SINCRONISMO]\nPORTA_SINCRONISMO=" +
           port + "\n";
}

TEST(ConfigCheck, VerdictForEachKindOfFile) {
    const Crypt builtIn{std::string(builtInCipherKey())};
    // This 98-character key differs from the built-in one, so names enciphered with it do not
    // decipher under the built-in key and the check finds USUARIO missing.
    const Crypt other{std::string(98, 'k')};
    struct Case {
        const char* what;
        std::string file;  // "" = no file at all
        ConfigCheck verdict;
        const char* says;
    };
    const Case cases[] = {
        {"no file", "", ConfigCheck::NotConfigured, "no configuration file"},
        {"the example", testsupport::plainConfiguration(kExampleValue, kExampleValue, kExampleValue, 211),
         ConfigCheck::NotConfigured, "still holds the example value"},
        {"one value left empty", testsupport::plainConfiguration("erp", "", "orcl", 211), ConfigCheck::NotConfigured,
         "CONEXAO/PASS is empty"},
        {"plain values", testsupport::plainConfiguration("erp", "s3gredo", "orcl", 8211), ConfigCheck::Ok,
         "configuration OK"},
        {"enciphered values", enciphered(builtIn, "erp", "s3gredo", "orcl", "211"), ConfigCheck::Ok,
         "connection values: enciphered"},
        {"enciphered example", enciphered(builtIn, kExampleValue, "x", "orcl", "211"), ConfigCheck::NotConfigured,
         "still holds the example value"},
        {"enciphered under another key", enciphered(other, "erp", "s3gredo", "orcl", "211"),
         ConfigCheck::NotConfigured, "USUARIO is missing"},
        {"bad port", testsupport::plainConfiguration("erp", "s3gredo", "orcl", 70000), ConfigCheck::Invalid,
         "is not a port: 70000"},
    };
    for (const auto& c : cases) {
        // Each case gets its own scratch folder with an empty base folder and the file only in the
        // system folder, so the check sees just that case's file.
        testsupport::ScratchDir scratch{"sscfgcheck"};
        Settings settings;
        settings.setBaseDir(scratch.path() / "base");
        settings.set("system-dir", (scratch.path() / "etc").string());
        std::filesystem::create_directories(scratch.path() / "base");
        std::filesystem::create_directories(scratch.path() / "etc");
        const auto file = scratch.path() / "etc" / kConfigFileName;
        if (!c.file.empty()) testsupport::writeFile(file, c.file);
        std::ostringstream out;
        // Both the verdict and the printed text are checked, and the output is echoed on failure.
        EXPECT_EQ(checkConfiguration(settings, out), c.verdict) << c.what << "\n" << out.str();
        EXPECT_NE(out.str().find(c.says), std::string::npos) << c.what << "\n" << out.str();
        // Read only: the plain section is not enciphered by a check, and no password is shown.
        if (!c.file.empty()) {
            EXPECT_EQ(testsupport::readFile(file), c.file) << c.what;
        }
        // This holds for every case, including the Ok ones that report the values they read.
        EXPECT_EQ(out.str().find("s3gredo"), std::string::npos) << c.what;
    }
}

// The base folder's file wins over the system folder's, as at start-up.
TEST(ConfigCheck, BaseFolderFileWins) {
    // Both folders hold a file. The system one holds only example values, which alone would give
    // NotConfigured, so an Ok verdict together with the printed base path shows the base folder's
    // file was read.
    testsupport::ScratchDir scratch{"sscfgcheck"};
    Settings settings;
    settings.setBaseDir(scratch.path());
    settings.set("system-dir", (scratch.path() / "etc").string());
    std::filesystem::create_directories(scratch.path() / "etc");
    testsupport::writeFile(scratch.path() / "etc" / kConfigFileName,
                           testsupport::plainConfiguration(kExampleValue, kExampleValue, kExampleValue, 211));
    testsupport::writeFile(scratch.path() / kConfigFileName, testsupport::plainConfiguration("a", "b", "c", 211));
    std::ostringstream out;
    EXPECT_EQ(checkConfiguration(settings, out), ConfigCheck::Ok) << out.str();
    EXPECT_NE(out.str().find((scratch.path() / kConfigFileName).string()), std::string::npos);
}

}  // namespace
}  // namespace syncservice::host
