/*
 * Computes SHA-256 and SHA-512 crypt hashes with OpenSSL's EVP digests. shaCrypt reads the
 * setting's id, its optional rounds and its salt, then builds the digests B, A, P and S. It uses
 * the Digest wrapper, which holds any OpenSSL failure until finish so the result becomes nullopt,
 * and the repeated helper, which stretches a digest to a given length. The rounds loop hashes the
 * result again and again, and each Variant's byte groups set the order in which the final digest
 * is written as 6-bit characters of kAlphabet.
 */
#include "platform/sha_crypt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>

namespace syncservice::platform {
namespace {

constexpr std::string_view kRoundsPrefix = "rounds=";
// Rounds outside 1000..999999999 are clamped rather than refused; 5000 applies when the setting
// has no rounds= part.
constexpr unsigned long kDefaultRounds = 5000, kMinRounds = 1000, kMaxRounds = 999999999;
// A longer salt is cut to its first 16 characters.
constexpr std::size_t kMaxSalt = 16;
constexpr char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// md yields the EVP digest and size is its length in bytes; in groups, -1 stands for a zero byte
// that adds no bits.
struct Variant {
    const EVP_MD* (*md)();
    std::size_t size;
    // The digest's bytes as the text takes them, three at a time (the last group may be shorter).
    std::vector<std::vector<int>> groups;
};

const Variant& sha256() {
    static const Variant v{EVP_sha256, 32,
                           {{0, 10, 20}, {21, 1, 11}, {12, 22, 2}, {3, 13, 23}, {24, 4, 14}, {15, 25, 5},
                            {6, 16, 26}, {27, 7, 17}, {18, 28, 8}, {9, 19, 29}, {-1, 31, 30}}};
    return v;
}

const Variant& sha512() {
    static const Variant v{EVP_sha512, 64,
                           {{0, 21, 42},  {22, 43, 1},  {44, 2, 23},  {3, 24, 45},  {25, 46, 4},  {47, 5, 26},
                            {6, 27, 48},  {28, 49, 7},  {50, 8, 29},  {9, 30, 51},  {31, 52, 10}, {53, 11, 32},
                            {12, 33, 54}, {34, 55, 13}, {56, 14, 35}, {15, 36, 57}, {37, 58, 16}, {59, 17, 38},
                            {18, 39, 60}, {40, 61, 19}, {62, 20, 41}, {-1, -1, 63}}};
    return v;
}

using Bytes = std::vector<unsigned char>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Once any OpenSSL call fails, ok_ stays false, later adds are skipped and finish returns nullopt,
// so callers check only the finished result.
class Digest {
public:
    explicit Digest(const Variant& v) : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), v.md(), nullptr) != 1) ok_ = false;
    }
    Digest& add(const void* p, std::size_t n) {
        if (ok_ && n > 0 && EVP_DigestUpdate(ctx_.get(), p, n) != 1) ok_ = false;
        return *this;
    }
    Digest& add(std::string_view s) { return add(s.data(), s.size()); }
    Digest& add(const Bytes& b) { return add(b.data(), b.size()); }
    std::optional<Bytes> finish() {
        // The buffer is sized for the largest digest, then shrunk to the n bytes written: 32 for
        // SHA-256, 64 for SHA-512.
        Bytes out(EVP_MAX_MD_SIZE);
        unsigned int n = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), out.data(), &n) != 1) return std::nullopt;
        out.resize(n);
        return out;
    }

private:
    MdCtx ctx_;
    bool ok_ = true;
};

// `block` repeated to `length` bytes.
Bytes repeated(const Bytes& block, std::size_t length) {
    // A 32-byte block stretched to 40 gives the whole block, then its first 8 bytes; a length of 0
    // gives an empty result.
    Bytes out;
    out.reserve(length);
    while (out.size() < length) out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(std::min(block.size(), length - out.size())));
    return out;
}

}  // namespace

std::optional<std::string> shaCrypt(std::string_view password, std::string_view setting) {
    const Variant* v = nullptr;
    std::string_view id;
    if (setting.substr(0, 3) == "$5$") v = &sha256(), id = "$5$";
    else if (setting.substr(0, 3) == "$6$") v = &sha512(), id = "$6$";
    else return std::nullopt;
    std::string_view rest = setting.substr(3);
    unsigned long rounds = kDefaultRounds;
    bool customRounds = false;
    if (rest.substr(0, kRoundsPrefix.size()) == kRoundsPrefix) {
        const auto digits = rest.substr(kRoundsPrefix.size());
        const auto end = digits.find('$');
        // "rounds=$" or a rounds part without a closing '$' gives nullopt.
        if (end == std::string_view::npos || end == 0) return std::nullopt;
        unsigned long n = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + end, n);
        // The digits must reach the '$' exactly, so "rounds=12x$" or a number too large for
        // unsigned long gives nullopt.
        if (ec != std::errc() || ptr != digits.data() + end) return std::nullopt;
        rounds = std::clamp(n, kMinRounds, kMaxRounds);
        customRounds = true;
        // The clamped value is what gets written back: "rounds=500$" comes out as "rounds=1000$".
        rest = digits.substr(end + 1);
    }
    // The salt ends at the next '$', so a whole hash works as a setting: "$6$abc$xyz" gives the
    // salt "abc".
    const std::string_view salt = rest.substr(0, std::min(rest.find('$'), kMaxSalt));

    // B: password, salt, password.
    const auto b = Digest(*v).add(password).add(salt).add(password).finish();
    if (!b) return std::nullopt;
    // A: password, salt, B over the password's length, then per bit of that length B or the password.
    Digest a(*v);
    a.add(password).add(salt).add(repeated(*b, password.size()));
    // The bits of the length are read from the lowest up: length 3 (binary 11) adds B twice, and
    // length 4 (100) adds the password twice, then B.
    for (std::size_t n = password.size(); n > 0; n >>= 1) {
        if (n & 1) a.add(*b);
        else a.add(password);
    }
    auto c = a.finish();
    if (!c) return std::nullopt;
    // P: the password hashed as many times as it is long; S: the salt 16 + A[0] times.
    Digest dp(*v);
    for (std::size_t i = 0; i < password.size(); ++i) dp.add(password);
    const auto pHash = dp.finish();
    Digest ds(*v);
    // The first byte of A runs 0..255, so the salt is added 16 to 271 times.
    for (unsigned i = 0; i < 16u + (*c)[0]; ++i) ds.add(salt);
    const auto sHash = ds.finish();
    if (!pHash || !sHash) return std::nullopt;
    const Bytes p = repeated(*pHash, password.size());
    const Bytes s = repeated(*sHash, salt.size());

    // Round 0 hashes C then P, because 0 % 3 and 0 % 7 are zero; round 1 hashes P, S, P, C.
    for (unsigned long i = 0; i < rounds; ++i) {
        Digest r(*v);
        if (i & 1) r.add(p);
        else r.add(*c);
        if (i % 3) r.add(s);
        if (i % 7) r.add(p);
        if (i & 1) r.add(*c);
        else r.add(p);
        c = r.finish();
        if (!c) return std::nullopt;
    }

    std::string out(id);
    // The rounds part appears only when the setting had one, for example
    // "$5$rounds=1000$salt$...".
    if (customRounds) out += std::string(kRoundsPrefix) + std::to_string(rounds) + "$";
    out += salt;
    out += '$';
    // Each group is packed into w with its first byte highest, and -1 adds zero bits; then (bits +
    // 5) / 6 characters are emitted, lowest 6 bits first. Three bytes give 4 characters, {-1, 31,
    // 30} gives 3 and {-1, -1, 63} gives 2.
    for (const auto& g : v->groups) {
        std::uint32_t w = 0;
        int chars = 0;
        for (int index : g) {
            w = (w << 8) | (index >= 0 ? (*c)[static_cast<std::size_t>(index)] : 0u);
            if (index >= 0) chars += 8;
        }
        for (int n = (chars + 5) / 6; n > 0; --n, w >>= 6) out += kAlphabet[w & 0x3f];
    }
    return out;
}

}  // namespace syncservice::platform
