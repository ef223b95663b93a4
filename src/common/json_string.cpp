#include "common/json_string.h"

#include <array>
#include <cstddef>

namespace syncservice {
namespace {

// What a byte needs in a JSON string: 0 copied as is, 1 escaped, 2 starts (or is) non-ASCII.
constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 1;
    table['"'] = 1;
    table['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = 2;
    return table;
}();

void appendEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char buffer[6] = {'\\', 0, 0, 0, 0, 0};
    std::size_t length = 2;
    switch (c) {
        case '"': buffer[1] = '"'; break;
        case '\\': buffer[1] = '\\'; break;
        case '\b': buffer[1] = 'b'; break;
        case '\f': buffer[1] = 'f'; break;
        case '\n': buffer[1] = 'n'; break;
        case '\r': buffer[1] = 'r'; break;
        case '\t': buffer[1] = 't'; break;
        default:
            buffer[1] = 'u';
            buffer[2] = '0';
            buffer[3] = '0';
            buffer[4] = kHex[c >> 4];
            buffer[5] = kHex[c & 0xF];
            length = 6;
    }
    out.append(buffer, length);
}

// Looks at the sequence that starts with the non-ASCII byte at `p`. Returns its length and sets
// `valid`; for an ill-formed sequence the length is that of its maximal subpart (the lead byte and
// the continuation bytes that still fit), which becomes one U+FFFD.
std::size_t utf8Sequence(const unsigned char* p, const unsigned char* end, bool& valid) {
    const unsigned char lead = p[0];
    std::size_t need;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        else if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;        // no overlong forms
        else if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        valid = false;
        return 1;
    }
    std::size_t length = 1;
    for (std::size_t i = 0; i < need; ++i) {
        if (p + length >= end) {
            valid = false;
            return length;
        }
        const unsigned char c = p[length];
        if (c < low || c > high) {
            valid = false;
            return length;
        }
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    valid = true;
    return length;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    const auto* run = p;  // start of bytes still to copy unchanged
    out += '"';
    while (p < end) {
        const unsigned char kind = kByteClass[*p];
        if (kind == 0) {
            ++p;
            continue;
        }
        if (kind == 2) {
            bool valid;
            const std::size_t length = utf8Sequence(p, end, valid);
            if (valid) {
                p += length;
                continue;
            }
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            out.append("\xEF\xBF\xBD", 3);
            p += length;
            run = p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        appendEscape(out, *p);
        ++p;
        run = p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    out += '"';
}

}  // namespace syncservice
