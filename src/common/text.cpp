/*
 * Implements the byte-level text helpers: whole-string ASCII case folding built on the
 * per-character folds, a strict UTF-8 decoder, an encoder, and a validator that walks a string by
 * the lengths the decoder returns.
 */
#include "common/text.h"

namespace syncservice {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = lowerAscii(c);
    return out;
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = upperAscii(c);
    return out;
}

// Takes the sequence length and payload bits from the lead byte, then shifts in six bits per
// continuation byte. Lead bytes 0xC0, 0xC1 and 0xF5 and up are refused at once. Example: E2 82 AC
// gives 0x2, then 0x82, then 0x20AC, length 3.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t n;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    // Written as a subtraction so it cannot overflow, given i < s.size(); a sequence cut off by
    // the end of the string yields 0.
    if (n > s.size() - i) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // min catches the overlong forms the lead-byte ranges let through, e.g. E0 80 80 decodes to 0
    // and is refused; F4 90 80 80 decodes to 0x110000 and is refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// The branch is chosen by magnitude; the shifts rely on cp <= 0x10FFFF, since a larger value would
// spill into the lead byte's marker bits.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool validUtf8(std::string_view s) {
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        // ASCII bytes skip the call; decodeUtf8 would return 1 for them anyway.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = decodeUtf8(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace syncservice
