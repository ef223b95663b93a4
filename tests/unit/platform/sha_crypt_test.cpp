#include "platform/sha_crypt.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/password_hash.h"

namespace {
using syncservice::platform::shaCrypt;

std::string systemCrypt(const std::string& password, const std::string& setting) {
    auto data = std::make_unique<crypt_data>();
    const char* out = crypt_r(password.c_str(), setting.c_str(), data.get());
    return out ? out : "";
}

// Every case hashed both ways: an authentication file written on Linux must check on Windows.
TEST(ShaCrypt, GivesWhatTheSystemsCryptGives) {
    const std::string longPassword(200, 'k');
    const struct {
        std::string password, setting;
    } cases[] = {
        {"secret", "$6$saltsalt"},
        {"secret", "$5$saltsalt"},
        {"", "$6$abc"},
        {"x", "$5$"},
        {"senha com espaço e acentuação", "$6$Zq./09az"},
        {longPassword, "$6$long"},                       // longer than both digests
        {longPassword.substr(0, 64), "$5$exact"},       // exactly one SHA-512 block
        {"secret", "$6$0123456789abcdefXYZ"},            // salt cut at 16 characters
        {"secret", "$6$rounds=1000$rsalt"},
        {"secret", "$5$rounds=1234$rsalt"},
        {"secret", "$6$rounds=5000$withdefault"},        // rounds named even when the default
        {"secret", "$6$saltsalt$previoushashtext"},      // a whole hash: its salt is taken
    };
    for (const auto& c : cases) {
        const std::string expected = systemCrypt(c.password, c.setting);
        ASSERT_FALSE(expected.empty()) << c.setting;
        EXPECT_EQ(shaCrypt(c.password, c.setting).value_or("(none)"), expected) << c.setting;
        // And the check of the authentication file accepts it.
        EXPECT_TRUE(syncservice::platform::passwordMatchesHash(c.password, expected)) << c.setting;
    }
}

TEST(ShaCrypt, RefusesOtherFormatsAndBadRounds) {
    for (const char* setting : {"$1$abc", "$y$j9T$abc", "$2b$10$abc", "plain", "", "$6$rounds=$x", "$6$rounds=12a$x"})
        EXPECT_FALSE(shaCrypt("secret", setting)) << setting;
}

TEST(ShaCrypt, OneCharacterChangesTheHash) {
    const auto a = shaCrypt("secret", "$6$salt"), b = shaCrypt("secreT", "$6$salt"), c = shaCrypt("secret", "$6$salu");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(*a, *b);
    EXPECT_NE(*a, *c);
}

}  // namespace
