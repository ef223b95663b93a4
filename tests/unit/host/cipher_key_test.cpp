/*
 * Checks where the cipher key comes from: the built-in key when nothing is set, the
 * SYNCSERVICE_CIPHER_KEY variable, or a key file whose line end is cut off. A key given on the
 * command line is refused, and so are the variable and a file given together, an empty key and a
 * missing file. Each of these refusals is an invalid_argument whose message must not contain the
 * key. The fixture clears the variable before and after each test and removes its temporary file,
 * so no test sees another test's key.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "common/settings.h"
#include "host/crypt.h"

namespace fs = std::filesystem;
using syncservice::Settings;
using syncservice::host::builtInCipherKey;
using syncservice::host::cipherKeyFromSettings;

namespace {
struct CipherKey : ::testing::Test {
    // The process id in the name keeps test processes that run at the same time on one machine
    // from sharing a file.
    fs::path file = fs::temp_directory_path() / ("sskey-" + std::to_string(::getpid()));
    void SetUp() override { ::unsetenv("SYNCSERVICE_CIPHER_KEY"); }
    void TearDown() override {
        ::unsetenv("SYNCSERVICE_CIPHER_KEY");
        fs::remove(file);
    }
    static Settings parse(std::initializer_list<const char*> args) {
        std::vector<const char*> argv{"syncservice"};
        for (const char* a : args) argv.push_back(a);
        // The program name goes first, as in a real argv, followed by the given arguments.
        return Settings::fromCommandLine(static_cast<int>(argv.size()), argv.data());
    }
    // The message of the error, which must not contain the key.
    static std::string failure(const Settings& s, const std::string& secret) {
        try {
            cipherKeyFromSettings(s);
        } catch (const std::invalid_argument& e) {
            // An empty secret skips the leak check, for the cases where there is no key that could
            // leak.
            EXPECT_TRUE(secret.empty() || std::string(e.what()).find(secret) == std::string::npos) << e.what();
            return e.what();
        }
        // This is reached only if no exception was thrown; the empty result then also fails any
        // caller that searches the message.
        ADD_FAILURE() << "no error";
        return {};
    }
};
}  // namespace

TEST_F(CipherKey, SourcesInOrder) {
    EXPECT_EQ(cipherKeyFromSettings(parse({})), builtInCipherKey());

    ::setenv("SYNCSERVICE_CIPHER_KEY", "ENV-KEY-1", 1);
    EXPECT_EQ(cipherKeyFromSettings(parse({})), "ENV-KEY-1");
    ::unsetenv("SYNCSERVICE_CIPHER_KEY");

    // All three line-end forms give the same key, so LF and CR LF are both cut off and a file with
    // no line end is read whole.
    for (const char* content : {"FILE-KEY-2\n", "FILE-KEY-2\r\n", "FILE-KEY-2"}) {
        std::ofstream(file, std::ios::binary) << content;
        EXPECT_EQ(cipherKeyFromSettings(parse({"--cipher-key-file", file.c_str()})), "FILE-KEY-2") << content;
    }
}

TEST_F(CipherKey, RefusesUnsafeOrAmbiguousSources) {
    EXPECT_NE(failure(parse({"--cipher-key", "CLI-SECRET"}), "CLI-SECRET").find("command line"), std::string::npos);

    std::ofstream(file) << "FILE-SECRET\n";
    ::setenv("SYNCSERVICE_CIPHER_KEY", "ENV-SECRET", 1);
    // The variable and a key file given together are refused, and the message must not show the
    // variable's key.
    failure(parse({"--cipher-key-file", file.c_str()}), "ENV-SECRET");
    ::unsetenv("SYNCSERVICE_CIPHER_KEY");

    // A file holding only a line end, a path that does not exist and a variable set to empty each
    // count as no key and fail.
    std::ofstream(file) << "\n";
    failure(parse({"--cipher-key-file", file.c_str()}), "");
    failure(parse({"--cipher-key-file", (file.string() + "-missing").c_str()}), "");
    ::setenv("SYNCSERVICE_CIPHER_KEY", "", 1);
    failure(parse({}), "");
}
