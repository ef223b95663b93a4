// Basic authentication against a users file of crypt(3) hashes.
#include <crypt.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "net/auth.h"

namespace syncservice::net {
namespace {

// Builds a crypt(3) hash with a fresh salt for the given scheme prefix, such as $6$ (SHA-512) or
// $y$ (yescrypt). It returns an empty string if salt generation or hashing fails.
std::string hash(const std::string& password, const char* prefix) {
    // crypt_data is large, so it is allocated on the heap rather than the stack.
    auto data = std::make_unique<crypt_data>();
    // A count of 0 with no random bytes lets libxcrypt choose the default cost and gather its own
    // randomness.
    const char* setting = crypt_gensalt_rn(prefix, 0, nullptr, 0, data->setting, sizeof data->setting);
    if (!setting) return {};
    const char* out = crypt_r(password.c_str(), setting, data.get());
    return out ? out : "";
}

std::string basic(const std::string& userColonPassword) {
    // Base64 needs 4 characters per 3 input bytes, rounded up, plus the NUL that EVP_EncodeBlock
    // writes; for example 12 bytes need 17. The resize then drops the NUL.
    std::string out(4 * ((userColonPassword.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(userColonPassword.data()),
                                  static_cast<int>(userColonPassword.size()));
    out.resize(static_cast<std::size_t>(n));
    return "Basic " + out;
}

class Users : public testing::Test {
protected:
    void SetUp() override {
        // The users file mixes a comment, a blank line, CRLF and LF line ends, and two hash
        // schemes.
        const std::string text = "# users\n\nvendas:" + hash("s3nha:forte", "$6$") + "\r\ncoleta:" + hash("outra", "$y$") + "\n";
        auth = BasicAuth::fromText(text);
    }
    BasicAuth auth;
};

TEST_F(Users, AcceptsOnlyTheRightPassword) {
    EXPECT_TRUE(auth.enabled());
    EXPECT_EQ(auth.check(basic("vendas:s3nha:forte")), "vendas");  // the first ':' splits
    EXPECT_EQ(auth.check(basic("coleta:outra")), "coleta");
    // The scheme word is matched case-insensitively.
    EXPECT_EQ(auth.check("basic " + basic("coleta:outra").substr(6)), "coleta");
    EXPECT_FALSE(auth.check(basic("vendas:s3nha")));
    EXPECT_FALSE(auth.check(basic("vendas:")));
    EXPECT_FALSE(auth.check(basic("ninguem:s3nha:forte")));
    EXPECT_FALSE(auth.check(basic(":")));  // what clients without credentials send
}

TEST_F(Users, MalformedHeadersProveNothing) {
    // None of these malformed headers yields a user name.
    for (const std::string h : {"", "Basic", "Basic ", "Bearer abc", "Basic !!!!", "Basic dmVuZGFz" /* no ':' */,
                                "Basic dmVuZGFzOnMzbmhhOmZvcnRl=="}) {
        EXPECT_FALSE(auth.check(h)) << h;
    }
}

TEST(UsersFile, OffByDefaultAndStrictAboutItsLines) {
    EXPECT_FALSE(BasicAuth().enabled());
    // Lines without a crypt hash, without a user name or without a colon are refused, as is a file
    // that cannot be read.
    EXPECT_THROW(BasicAuth::fromText("vendas:plain-password\n"), std::runtime_error);
    EXPECT_THROW(BasicAuth::fromText(":$6$abc\n"), std::runtime_error);
    EXPECT_THROW(BasicAuth::fromText("no-colon\n"), std::runtime_error);
    EXPECT_THROW(BasicAuth::fromFile("/nonexistent/users"), std::runtime_error);
    // A file holding only comments still turns authentication on, and then no user can log in.
    EXPECT_TRUE(BasicAuth::fromText("# nobody yet\n").enabled());
}

}  // namespace
}  // namespace syncservice::net
