/*
 * Turns ERP folder text into a form ending in one backslash, and parses dates typed on a device,
 * throwing std::invalid_argument for any malformed or impossible value.
 */
#include <algorithm>
#include <stdexcept>

#include "methods/fieldservice/fieldservice.h"

namespace syncservice::methods::fieldservice {

std::string withOneBackslash(std::string_view folder) {
    std::string out(folder);
    // Only one trailing backslash is removed, so text ending in two backslashes still ends in two.
    if (!out.empty() && out.back() == '\\') out.pop_back();
    out += '\\';
    return out;
}

regional::DateTime parseDateTime(std::string_view text) {
    auto fail = [&]() -> regional::DateTime {
        throw std::invalid_argument("'" + std::string(text.substr(0, 64)) + "' is not a valid date and time");
    };
    std::size_t at = 0;
    // At most maxDigits digits are read; an extra digit is left for the next separator check, so
    // "123/01/2020" fails.
    auto number = [&](std::size_t minDigits, std::size_t maxDigits, int& out) {
        std::size_t n = 0;
        out = 0;
        while (at < text.size() && n < maxDigits && text[at] >= '0' && text[at] <= '9') {
            out = out * 10 + (text[at++] - '0');
            ++n;
        }
        return n >= minDigits;
    };
    auto expect = [&](char c) { return at < text.size() && text[at++] == c; };
    regional::DateTime dt;
    if (!number(1, 2, dt.day) || !expect('/') || !number(1, 2, dt.month) || !expect('/') || !number(4, 4, dt.year))
        return fail();
    if (at < text.size()) {
        if (!expect(' ') || !number(1, 2, dt.hour) || !expect(':') || !number(1, 2, dt.minute)) return fail();
        // Seconds are optional: "01/02/2020 08:05" is accepted.
        if (at < text.size() && (!expect(':') || !number(1, 2, dt.second))) return fail();
        if (at != text.size()) return fail();
    }
    // February allows 29 here; the leap test below rejects 29/02/1900, as 1900 is divisible by 100
    // but not by 400.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (dt.year % 4 == 0 && dt.year % 100 != 0) || dt.year % 400 == 0;
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > kDays[dt.month - 1] ||
        (dt.month == 2 && dt.day == 29 && !leap) || dt.hour > 23 || dt.minute > 59 || dt.second > 59 || dt.year < 1)
        return fail();
    return dt;
}

}  // namespace syncservice::methods::fieldservice
