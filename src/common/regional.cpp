/*
 * Turns dates, times and numbers into the service's text forms, and reads device numbers back, all
 * through the one Formats value that formats() returns. nowLocal feeds formatDateTime for log time
 * stamps. formatFixed writes a double with to_chars and hands the digits to formatFixedText, which
 * rounds and groups on the text, so the shortest decimal digits decide the rounding rather than
 * the binary value. parseDecimal maps the decimal separator back to '.' before from_chars reads
 * the number.
 */
#include "common/regional.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/clock.h"

namespace syncservice::regional {

const Formats& formats() {
    // A function-local static is built once, safely, on first use, and always holds the struct's
    // defaults.
    static const Formats f;
    return f;
}

DateTime nowLocal() {
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
    const std::tm tm = platform::localTime(std::time(nullptr));
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string formatDate(const DateTime& dt) {
    char buf[32];
    const char s = formats().dateSeparator;
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", dt.day, s, dt.month, s, dt.year);
    return buf;
}

std::string formatTime(const DateTime& dt) {
    char buf[32];
    const char s = formats().timeSeparator;
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", dt.hour, s, dt.minute, s, dt.second);
    return buf;
}

std::string formatDateTime(const DateTime& dt) {
    if (dt.hour == 0 && dt.minute == 0 && dt.second == 0) return formatDate(dt);
    return formatDate(dt) + ' ' + formatTime(dt);
}

std::string formatInteger(std::int64_t v) { return std::to_string(v); }

std::string formatDouble(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // -0 compares equal to 0, so both give "0" and "-0" never appears.
    if (v == 0) return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string out(buf, res.ptr);
    // to_chars(fixed) gives the shortest round-trip digits; only the separator changes.
    for (auto& c : out)
        if (c == '.') c = formats().decimalSeparator;
    return out;
}

std::string formatDecimalText(std::string_view plain) {
    std::string s(plain);
    auto dot = s.find('.');
    if (dot != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        else if (dot < s.size()) s[dot] = formats().decimalSeparator;
    }
    // "-0.0" is cut down to "-0" here and answered as "0"; "." is cut down to empty and also gives
    // "0".
    if (s == "-0" || s.empty() || s == "-") return "0";
    return s;
}

std::string formatFixedText(std::string_view plain, int places, bool thousands) {
    if (places < 0) places = 0;
    bool negative = false;
    std::size_t i = 0;
    // A sign counts only as the first character; any other non-digit is skipped silently.
    if (i < plain.size() && (plain[i] == '-' || plain[i] == '+')) negative = plain[i++] == '-';
    std::string intPart, frac;
    for (; i < plain.size() && plain[i] != '.'; ++i)
        if (plain[i] >= '0' && plain[i] <= '9') intPart += plain[i];
    if (i < plain.size()) ++i;
    for (; i < plain.size(); ++i)
        if (plain[i] >= '0' && plain[i] <= '9') frac += plain[i];
    if (intPart.empty()) intPart = "0";
    // Half away from zero: look at the first dropped digit only.
    bool up = frac.size() > static_cast<std::size_t>(places) && frac[static_cast<std::size_t>(places)] >= '5';
    frac.resize(static_cast<std::size_t>(places), '0');
    std::string digits = intPart + frac;
    if (up) {
        std::size_t k = digits.size();
        while (k > 0) {
            --k;
            if (digits[k] == '9') {
                digits[k] = '0';
                // A carry out of the first digit grows the number: "9.995" with places 2 makes
                // digits "999", then "1000", which gives whole "10" and "10,00".
                if (k == 0) digits.insert(digits.begin(), '1');
            } else {
                ++digits[k];
                break;
            }
        }
    }
    std::string whole = digits.substr(0, digits.size() - static_cast<std::size_t>(places));
    std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(places));
    // Leading zeros go, but at least one digit stays.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    std::string grouped;
    for (std::size_t k = 0; k < whole.size(); ++k) {
        // A '.' goes before each group of three counted from the right, so "1234567" gives
        // "1.234.567".
        if (thousands && k > 0 && (whole.size() - k) % 3 == 0) grouped += '.';
        grouped += whole[k];
    }
    // An all-zero result drops the sign: "-0.004" with places 2 gives "0,00".
    bool zero = whole.find_first_not_of('0') == std::string::npos &&
                fraction.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero) ? "-" : "";
    out += grouped;
    if (places > 0) {
        out += formats().decimalSeparator;
        out += fraction;
    }
    return out;
}

std::string formatFixed(double v, int places, bool thousands) {
    if (std::isnan(v) || std::isinf(v)) return formatDouble(v);
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return formatFixedText(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), places, thousands);
}

std::optional<double> parseDecimal(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    // Every separator becomes '.', and a '.' already in the text is left as it is, so both forms
    // are read.
    for (char c : text) s += (c == formats().decimalSeparator) ? '.' : c;
    if (s.empty()) return std::nullopt;
    const char* first = s.data();
    // from_chars takes no leading '+', so it is skipped here; "+" alone then reads nothing and
    // gives nullopt.
    if (*first == '+') ++first;
    double v = 0;
    auto res = std::from_chars(first, s.data() + s.size(), v);
    // Trailing text ("1,5x") or a value out of the double's range gives nullopt.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace syncservice::regional
