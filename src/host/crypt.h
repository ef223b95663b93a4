#pragma once
// The configuration file's own cipher. Action "C" enciphers a text into upper-case hexadecimal
// pairs (a random start offset, then one pair per character); action "D" reads such a text back.
// Characters are Unicode code points of UTF-8 text (a byte that is not valid UTF-8 counts as the
// code point of the same value); deciphered characters are U+0000..U+00FF, returned as UTF-8.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace syncservice {
class Settings;
}

namespace syncservice::host {

// A cipher text pair that is not hexadecimal, or a text that is not a whole cipher text.
class CryptConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Crypt {
public:
    // The key repeats over the text; it must not be empty.
    explicit Crypt(std::string key);

    // "C" enciphers with a fresh random offset, "D" deciphers (throws CryptConversionError);
    // any other action, and an empty source, give an empty text.
    std::string operator()(std::string_view action, std::string_view src) const;

    std::string encipher(std::string_view plain) const;
    // Deterministic form, for a known start offset 0..255.
    std::string encipher(std::string_view plain, std::uint8_t offset) const;
    std::string decipher(std::string_view cipher) const;

    std::size_t keyLength() const { return key_.size(); }

private:
    std::string key_;
};

// The key the service has always used; a setting replaces it (see cipherKeyFromSettings).
std::string_view builtInCipherKey();

// The cipher key: the file named by setting "cipher-key-file", or the environment variable
// SYNCSERVICE_CIPHER_KEY, else the built-in key. The key is a secret: it is never accepted on the
// command line (visible to every local user) and never written anywhere. Throws
// std::invalid_argument with a message that does not contain the key.
std::string cipherKeyFromSettings(const Settings& settings);

}  // namespace syncservice::host
