#pragma once
// Byte-level text helpers every layer shares. Names on the wire, in settings, in the
// configuration file and in result columns are ASCII and compared without regard to case; the
// folding here touches ASCII letters only, whatever the process locale. The UTF-8 checks accept
// well-formed sequences only: no overlong forms, no surrogates, nothing above U+10FFFF.
#include <cstddef>
#include <string>
#include <string_view>

namespace syncservice {

constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string lowerAscii(std::string_view s);
std::string upperAscii(std::string_view s);

// Equal but for the case of ASCII letters.
constexpr bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// The value of a hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence that starts at s[i] (i < s.size()), 1 for ASCII,
// and its code point; 0 when the bytes there are not one (cp is then unspecified).
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp);
inline std::size_t utf8Length(std::string_view s, std::size_t i) {
    char32_t cp;
    return decodeUtf8(s, i, cp);
}
bool validUtf8(std::string_view s);
// Appends the UTF-8 form of a code point (cp <= 0x10FFFF; surrogates are the caller's concern).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace syncservice
