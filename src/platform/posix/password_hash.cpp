/*
 * Checks and makes crypt(3) hashes with the reentrant crypt_r, giving each call its own
 * crypt_data, and compares the results with OpenSSL's constant-time CRYPTO_memcmp.
 */
#include "platform/password_hash.h"

#include <crypt.h>
#include <openssl/crypto.h>

#include <memory>
#include <string_view>

namespace syncservice::platform {

bool passwordMatchesHash(const std::string& password, const std::string& hash) {
    auto data = std::make_unique<crypt_data>();
    const char* out = crypt_r(password.c_str(), hash.c_str(), data.get());
    // A null result, or one starting with '*', is crypt's failure signal, for example for a hash
    // prefix it cannot handle, and never counts as a match.
    if (!out || out[0] == '*') return false;
    const std::string_view got(out);
    // The lengths are compared first because CRYPTO_memcmp needs equal sizes; its time then
    // depends only on that size.
    return got.size() == hash.size() && CRYPTO_memcmp(got.data(), hash.data(), hash.size()) == 0;
}

const std::string& decoyPasswordHash() {
    static const std::string h = [] {
        auto data = std::make_unique<crypt_data>();
        // A count of 0 and no random bytes ask crypt_gensalt_rn for the default rounds and for
        // randomness from the system.
        const char* settingText = crypt_gensalt_rn("$6$", 0, nullptr, 0, data->setting, sizeof data->setting);
        const char* out = settingText ? crypt_r("x", settingText, data.get()) : nullptr;
        return std::string(out && out[0] != '*' ? out : "");
    }();
    return h;
}

}  // namespace syncservice::platform
