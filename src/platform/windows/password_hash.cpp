#include "platform/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/sha_crypt.h"

// Windows has no crypt(3): the SHA-256 and SHA-512 formats ("$5$", "$6$", what `openssl passwd -5`
// and `-6` write) are computed here the same way, so an authentication file moves between the
// systems. Other formats of Linux's libxcrypt (yescrypt "$y$", bcrypt "$2b$") match nothing here.
namespace syncservice::platform {

bool passwordMatchesHash(const std::string& password, const std::string& hash) {
    const auto got = shaCrypt(password, hash);
    if (!got) return false;
    return got->size() == hash.size() && CRYPTO_memcmp(got->data(), hash.data(), hash.size()) == 0;
}

const std::string& decoyPasswordHash() {
    static const std::string h = [] {
        static constexpr char kSaltAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        unsigned char random[16];
        if (RAND_bytes(random, sizeof random) != 1) return std::string();
        std::string setting = "$6$";
        for (unsigned char r : random) setting += kSaltAlphabet[r % 64];
        return shaCrypt("x", setting).value_or("");
    }();
    return h;
}

}  // namespace syncservice::platform
