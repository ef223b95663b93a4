/*
 * Converts the inputs of a remote call (Arg) into the declared parameter types, and writes the
 * JSON texts sent back. A path segment is typed by its shape in fromPathText. The argTo* functions
 * then convert an Arg and throw ParamError naming the parameter when it does not fit. numberShape
 * is the one number grammar: it is lenient for typing path text and strict, refusing leading
 * zeros, for isJsonNumber. resultJson and errorJson build the answer envelopes, and
 * appendJsonString escapes their strings.
 */
#include "server/remote.h"

#include <rapidjson/document.h>

#include <charconv>

#include "common/text.h"

namespace syncservice::server {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -?digits(.digits)?([eE][+-]?digits)? ; `strict` refuses leading zeros as JSON does.
bool numberShape(std::string_view s, bool strict) {
    // Walks the grammar left to right with one index. Each optional part needs at least one digit,
    // and the final check refuses any trailing character. For example "-0.5e+3" passes, "1." fails
    // in the fraction, "1e" fails in the exponent, and "" fails with no integer digits.
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const std::size_t intStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == intStart) return false;
    // Only the integer part is checked. Strict mode refuses "01" and "-007" but accepts "0", "0.5"
    // and "10". Lenient mode accepts "007", so a path segment "007" becomes a Number that keeps
    // its text.
    if (strict && i - intStart > 1 && s[intStart] == '0') return false;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fracStart = ++i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == fracStart) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t expStart = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == expStart) return false;
    }
    return i == s.size();
}

// Kind names for ParamError messages; the trailing return covers a value outside the enum.
std::string kindName(Arg::Kind k) {
    switch (k) {
        case Arg::Kind::Null: return "null";
        case Arg::Kind::Bool: return "a boolean";
        case Arg::Kind::Number: return "a number";
        case Arg::Kind::String: return "a string";
        case Arg::Kind::Json: return "a JSON object or array";
    }
    return "a value";
}

[[noreturn]] void wrongType(std::string_view param, std::string_view expected, const Arg& a) {
    throw ParamError("parameter " + std::string(param) + " expects " + std::string(expected) +
                     ", got " + kindName(a.kind));
}

}  // namespace

// An empty asWritten is replaced by lower-case text, so a Bool never carries empty text.
Arg Arg::fromBool(bool v, std::string asWritten) {
    if (asWritten.empty()) asWritten = v ? "true" : "false";
    return {Kind::Bool, std::move(asWritten), v};
}

// The order of tests matters. "null" is compared with case, true/false without case, so "NULL"
// becomes a String and "TRUE" a Bool that keeps "TRUE" as its text. The lenient number shape makes
// "007" and "1e5" Numbers. Anything else, "+5" and "" included, is a String.
Arg Arg::fromPathText(std::string text) {
    if (text == "null") return null();
    if (equalsNoCase(text, "true")) return fromBool(true, std::move(text));
    if (equalsNoCase(text, "false")) return fromBool(false, std::move(text));
    if (numberShape(text, false)) return fromNumber(std::move(text));
    return fromString(std::move(text));
}

// Null gives an empty string, and Bool and Number give their text as written. Only a Json object
// or array is refused.
std::string argToString(const Arg& a, std::string_view param) {
    switch (a.kind) {
        case Arg::Kind::Null: return {};
        case Arg::Kind::Json: wrongType(param, "a string", a);
        default: return a.text;
    }
}

std::int64_t argToInteger(const Arg& a, std::string_view param, std::int64_t min,
                          std::int64_t max) {
    // Null returns 0 before the range check, so a missing parameter gives 0 even when min is above
    // 0.
    if (a.kind == Arg::Kind::Null) return 0;
    if (a.kind != Arg::Kind::Number && a.kind != Arg::Kind::String)
        wrongType(param, "an integer", a);
    std::string_view s = a.text;
    // from_chars does not take '+', so a plus followed by a digit is stripped: "+42" gives 42. "+"
    // alone or "+-1" keeps its plus and fails.
    if (s.size() > 1 && s.front() == '+' && isDigit(s[1])) s.remove_prefix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, so "12abc", "1.5" and "" fail as not integers. An
    // out-of-range result is kept apart so it gets the range message instead. String kinds are
    // accepted, so a body string "42" converts.
    if (s.empty() || end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw ParamError("parameter " + std::string(param) + " expects an integer, got \"" +
                         std::string(a.text.substr(0, 40)) + "\"");
    // Both error texts quote at most the first 40 characters of the input.
    if (ec == std::errc::result_out_of_range || v < min || v > max)
        throw ParamError("parameter " + std::string(param) + " is out of range: " +
                         std::string(a.text.substr(0, 40)));
    return v;
}

// A String accepts true/false in any case; a Number only exactly "0" or "1", so "1.0" and "2" are
// refused. Every break falls through to the thrown error.
bool argToBool(const Arg& a, std::string_view param) {
    switch (a.kind) {
        case Arg::Kind::Null: return false;
        case Arg::Kind::Bool: return a.boolean;
        case Arg::Kind::String:
            if (equalsNoCase(a.text, "true")) return true;
            if (equalsNoCase(a.text, "false")) return false;
            break;
        case Arg::Kind::Number:
            if (a.text == "0") return false;
            if (a.text == "1") return true;
            break;
        case Arg::Kind::Json: break;
    }
    wrongType(param, "a boolean", a);
}

JsonValue argToJson(const Arg& a) {
    switch (a.kind) {
        case Arg::Kind::Null: return {};
        case Arg::Kind::Bool: return {a.boolean ? "true" : "false"};
        case Arg::Kind::Number: {
            // A number JSON readers take (no leading zeros, within a double's range), else its text.
            bool fits = false;
            // The shape test refuses leading zeros, so "007" is sent as the string "\"007\"".
            // rapidjson refuses numbers too large for a double, so "1e400" is also sent as a
            // string.
            if (isJsonNumber(a.text)) {
                rapidjson::Document d;
                fits = !d.Parse(a.text.c_str(), a.text.size()).HasParseError();
            }
            return {fits ? a.text : jsonString(a.text)};
        }
        case Arg::Kind::String: return {jsonString(a.text)};
        case Arg::Kind::Json: return {a.text};
    }
    return {};
}

std::string jsonString(std::string_view text) {
    std::string out;
    // Two extra bytes for the surrounding quotes.
    out.reserve(text.size() + 2);
    appendJsonString(out, text);
    return out;
}

bool isJsonNumber(std::string_view text) { return numberShape(text, true); }

std::string resultJson(const Outputs& outputs) {
    std::size_t size = 16;
    // Estimate only: a JSON output takes its length plus a comma, and a stream takes up to four
    // characters per byte ("255,") plus its brackets. The 16 covers the envelope.
    for (const auto& o : outputs) size += o.kind == Output::Kind::Json ? o.data.size() + 1 : o.data.size() * 4 + 2;
    std::string out;
    out.reserve(size);
    out += "{\"result\":[";
    bool first = true;
    for (const auto& o : outputs) {
        if (!first) out += ',';
        first = false;
        if (o.kind == Output::Kind::Json) {
            out += o.data;
            continue;
        }
        out += '[';
        for (std::size_t i = 0; i < o.data.size(); ++i) {
            if (i) out += ',';
            // The cast to unsigned char prints bytes above 0x7F as 128–255, not as negative
            // numbers. For example bytes 0x41 0xFF give [65,255].
            out += std::to_string(static_cast<unsigned char>(o.data[i]));
        }
        out += ']';
    }
    out += "]}";
    return out;
}

std::string errorJson(std::string_view message) {
    std::string out = "{\"error\":";
    // The message is escaped as a JSON string literal, so quotes or control characters in it keep
    // the object valid.
    appendJsonString(out, message);
    out += '}';
    return out;
}

}  // namespace syncservice::server
