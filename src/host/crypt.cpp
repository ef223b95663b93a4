/*
 * Implements the configuration cipher and chooses its key. Enciphering splits UTF-8 text into code
 * points and writes the start offset as one hex pair. For each code point it then adds the
 * previous output byte (first the offset) modulo 255, XORs the next key byte and writes the result
 * as a pair. Deciphering XORs each pair with the same key byte and subtracts the previous pair.
 * Each encipher and decipher call builds a fresh KeyStream, so both sides start at key position 1.
 */
#include "host/crypt.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "common/settings.h"
#include "common/text.h"

namespace syncservice::host {
namespace {

// 98 characters: upper-case letters, digits and punctuation.
constexpr std::string_view kBuiltInKey =
    "HVT2U19/@,P}Z_}^P@3T8I0W~@&M%8T~];_$ZAS52J;C[~U@K.)VS%$2#YMUNC,-$LM98O+./E?[KNLN}&9>|T$|Q/.=C+EFB.";
// Fails the build if the built-in key's length changes.
static_assert(kBuiltInKey.size() == 98);

// Upper-case digits, so enciphered text is always upper case.
constexpr char kHex[] = "0123456789ABCDEF";

// Code points of UTF-8 text; a byte that does not start a valid sequence stands for itself.
std::vector<std::uint32_t> codePoints(std::string_view s) {
    std::vector<std::uint32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp;
        // A zero length marks bytes that do not form a valid sequence; e.g. a lone 0xE9 byte
        // becomes code point 0xE9.
        const std::size_t len = decodeUtf8(s, i, cp);
        if (len == 0) {
            out.push_back(static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}


// The repeating key: positions 1..L, then from 1 again.
class KeyStream {
public:
    explicit KeyStream(std::string_view key) : key_(key) {}
    std::uint32_t next() {
        // pos_ runs 1..L and wraps from L back to 1. It starts at 0, so the first call gives
        // key_[0]; a 3-byte key yields its bytes 0,1,2,0,1,2,...
        pos_ = pos_ < key_.size() ? pos_ + 1 : 1;
        return static_cast<unsigned char>(key_[pos_ - 1]);
    }

private:
    std::string_view key_;
    std::size_t pos_ = 0;
};

std::uint8_t randomOffset() {
    // One generator per thread, seeded once, so concurrent encipher calls share no generator
    // state.
    thread_local std::mt19937 gen{std::random_device{}()};
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(gen));
}

}  // namespace

Crypt::Crypt(std::string key) : key_(std::move(key)) {
    if (key_.empty()) throw std::invalid_argument("the cipher key is empty");
}

std::string Crypt::operator()(std::string_view action, std::string_view src) const {
    // An empty source gives an empty text for every action, so an empty value stays empty through
    // "C" and "D".
    if (src.empty()) return {};
    if (action == "C") return encipher(src);
    if (action == "D") return decipher(src);
    return {};
}

std::string Crypt::encipher(std::string_view plain) const {
    if (plain.empty()) return {};
    return encipher(plain, randomOffset());
}

std::string Crypt::encipher(std::string_view plain, std::uint8_t offset) const {
    if (plain.empty()) return {};
    KeyStream key(key_);
    const auto chars = codePoints(plain);
    std::string out;
    // Two hex digits for the offset plus two per code point.
    out.reserve(2 + 2 * chars.size());
    std::uint32_t off = offset;
    auto pair = [&out](std::uint32_t v) {
        out += kHex[(v >> 4) & 0xF];
        out += kHex[v & 0xF];
    };
    pair(off);
    for (std::uint32_t c : chars) {
        // The sum is taken modulo 255 in 64 bits: code points reach 0x10FFFF.
        std::uint32_t v = static_cast<std::uint32_t>((std::uint64_t{c} + off) % 255u);
        // The sum is in 0..254 and the key byte below 256, so the XOR always fits one pair.
        v ^= key.next();
        pair(v);
        // The next character is offset by this output byte, not by the start offset. E.g. offset
        // 0x10, 'A' (0x41) and key byte 0x20 give (0x41+0x10)%255 = 0x51 and 0x51^0x20 = 0x71, so
        // the text is '1071' and the next character adds 0x71.
        off = v;
    }
    return out;
}

std::string Crypt::decipher(std::string_view cipher) const {
    if (cipher.empty()) return {};
    // A cipher text is the offset pair and at least one character pair. Anything shorter, or an
    // odd number of digits, cannot come from encipher() and is rejected rather than read partly.
    if (cipher.size() < 4 || cipher.size() % 2 != 0)
        throw CryptConversionError("not a cipher text: " + std::to_string(cipher.size()) +
                                   " characters");
    // Reads the digits at pos and pos+1 as one byte; the position in the message counts from 1.
    auto readPair = [&cipher](std::size_t pos) -> std::uint32_t {
        const int hi = hexDigitValue(cipher[pos]);
        const int lo = hexDigitValue(cipher[pos + 1]);
        if (hi < 0 || lo < 0)
            throw CryptConversionError("not a hexadecimal pair at position " + std::to_string(pos + 1));
        return static_cast<std::uint32_t>(hi * 16 + lo);
    };
    KeyStream key(key_);
    std::uint32_t off = readPair(0);
    std::string out;
    out.reserve(cipher.size() / 2);
    for (std::size_t pos = 2; pos < cipher.size(); pos += 2) {
        const std::uint32_t c = readPair(pos);
        const std::uint32_t t = c ^ key.next();  // both below 256
        // Undoes the addition modulo 255: above off the difference is direct, otherwise 255 is
        // added back. E.g. off 0xF0 and t 0x10 give 0x10+255-0xF0 = 0x1F, and (0x1F+0xF0)%255 is
        // indeed 0x10.
        const std::uint32_t code = t <= off ? t + 255 - off : t - off;
        appendUtf8(out, code);
        // The cipher pair just read, not the deciphered character, offsets the next one, mirroring
        // encipher.
        off = c;
    }
    return out;
}

std::string_view builtInCipherKey() { return kBuiltInKey; }

std::string cipherKeyFromSettings(const Settings& settings) {
    const char* env = std::getenv("SYNCSERVICE_CIPHER_KEY");
    // A cipher-key setting passes only when it is identical to SYNCSERVICE_CIPHER_KEY. Any other
    // value throws, and so does any value while the variable is unset.
    if (auto given = settings.find("cipher-key"); given && (!env || *given != env))
        throw std::invalid_argument(
            "the cipher key is not accepted on the command line; use the environment variable "
            "SYNCSERVICE_CIPHER_KEY or --cipher-key-file");
    auto file = settings.find("cipher-key-file");
    // A key file and the variable together throw; either one alone, or neither, is accepted.
    if (file && env)
        throw std::invalid_argument(
            "both SYNCSERVICE_CIPHER_KEY and cipher-key-file are set; set only one");
    std::string key;
    if (file) {
        std::ifstream in(*file, std::ios::binary);
        if (!in) throw std::invalid_argument("cannot read the cipher key file " + *file);
        std::ostringstream ss;
        ss << in.rdbuf();
        key = ss.str();
        // One trailing line end is part of how files are written, not of the key.
        if (!key.empty() && key.back() == '\n') key.pop_back();
        if (!key.empty() && key.back() == '\r') key.pop_back();
        if (key.empty()) throw std::invalid_argument("the cipher key file " + *file + " is empty");
    } else if (env) {
        key = env;
        if (key.empty()) throw std::invalid_argument("SYNCSERVICE_CIPHER_KEY is empty");
    } else {
        // With neither source set, the built-in key is used.
        key = std::string(kBuiltInKey);
    }
    return key;
}

}  // namespace syncservice::host
