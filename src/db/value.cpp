/*
 * Builds typed database values from text, integers, doubles, decimals and date-times, and converts
 * any of them back on request. Each factory sets kind_ and the one payload that kind uses. The as*
 * readers switch on kind_ and answer nullopt for Null. They throw an Error with SQLSTATE 22018
 * when a value cannot be read as the target, and 22003 when a number does not fit in 64 bits. Text
 * output goes through the regional formatters, and text input through the regional decimal parser.
 */
#include <charconv>
#include <cmath>
#include <limits>

#include "db/db.h"
#include "db/odbc.h"

namespace syncservice::db {
namespace {

// Quotes the text as given and names the target, e.g. "abc" is not a valid number.
Error conversionError(const std::string& text, const char* target) {
    return Error("22018", "\"" + text + "\" is not a valid " + target);
}

// Accepts only an optional '+' or '-' followed by digits that fill the whole view. '+7' gives 7,
// while '', '+', '12.5', '7x' or a value beyond the int64 range give nullopt.
std::optional<std::int64_t> parseInteger(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Rejects NaN, infinities and anything outside [-2^63, 2^63) before the cast, because that
// conversion is undefined behaviour for such doubles. Fractions are cut toward zero, so 3.9 gives
// 3 and -3.9 gives -3; `shown` only feeds the message.
std::int64_t truncateToInteger(double d, const std::string& shown) {
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        throw Error("22003", "\"" + shown + "\" is out of the integer range");
    return static_cast<std::int64_t>(d);
}

}  // namespace

Value Value::text(std::string s) {
    Value v;
    // Value::text("") therefore has kind Null, so asInteger() on it answers nullopt rather than
    // throwing.
    if (s.empty()) return v;  // Oracle keeps no empty text: it is NULL
    v.kind_ = Kind::Text;
    v.text_ = std::move(s);
    return v;
}

Value Value::integer(std::int64_t i) {
    Value v;
    v.kind_ = Kind::Integer;
    v.int_ = i;
    return v;
}

Value Value::floating(double d) {
    Value v;
    v.kind_ = Kind::Float;
    v.dbl_ = d;
    return v;
}

// A comma anywhere in the input is refused even if normaliseDecimal accepted it, and an empty
// normalisation also throws; the stored text is the normalised form.
Value Value::decimal(std::string plain) {
    std::string norm = detail::normaliseDecimal(plain);
    if (norm.empty() || plain.find(',') != std::string::npos)
        throw conversionError(plain, "decimal ('.' as separator)");
    Value v;
    v.kind_ = Kind::Decimal;
    v.text_ = std::move(norm);
    return v;
}

Value Value::dateTime(const DateTime& dt) {
    Value v;
    v.kind_ = Kind::DateTime;
    v.dt_ = dt;
    return v;
}

std::string Value::asText() const {
    switch (kind_) {
    case Kind::Null: return {};
    case Kind::Text: return text_;
    case Kind::Integer: return regional::formatInteger(int_);
    case Kind::Float: return regional::formatDouble(dbl_);
    case Kind::Decimal: return regional::formatDecimalText(text_);
    case Kind::DateTime: return regional::formatDateTime(dt_);
    }
    return {};
}

std::optional<std::int64_t> Value::asInteger() const {
    switch (kind_) {
    case Kind::Null: return std::nullopt;
    case Kind::Integer: return int_;
    // A float is cut toward zero; an out-of-range one is quoted in its regional text.
    case Kind::Float: return truncateToInteger(dbl_, asText());
    case Kind::Decimal: {
        // The integer part is the text before '.', e.g. '-12.75' gives -12. Any failure to read
        // that part is reported as out of range.
        auto dot = text_.find('.');
        if (auto i = parseInteger(std::string_view(text_).substr(0, dot))) return i;
        throw Error("22003", "\"" + text_ + "\" is out of the integer range");
    }
    case Kind::Text: {
        // Plain integer text is tried first so large integers keep full precision; otherwise the
        // regional parser reads it and the result is cut toward zero.
        if (auto i = parseInteger(text_)) return i;
        if (auto d = regional::parseDecimal(text_)) return truncateToInteger(*d, text_);
        throw conversionError(text_, "number");
    }
    case Kind::DateTime: throw conversionError(asText(), "number");
    }
    return std::nullopt;
}

std::optional<double> Value::asDouble() const {
    switch (kind_) {
    case Kind::Null: return std::nullopt;
    case Kind::Integer: return static_cast<double>(int_);
    case Kind::Float: return dbl_;
    case Kind::Decimal: {
        double d = 0;
        // The normalised text uses '.', which from_chars reads whatever the locale.
        std::from_chars(text_.data(), text_.data() + text_.size(), d);
        return d;
    }
    case Kind::Text:
        if (auto d = regional::parseDecimal(text_)) return d;
        throw conversionError(text_, "number");
    case Kind::DateTime: throw conversionError(asText(), "number");
    }
    return std::nullopt;
}

std::optional<Value::DateTime> Value::asDateTime() const {
    // Only Null and DateTime answer; text is not parsed as a date, so every other kind throws
    // 22018.
    if (kind_ == Kind::Null) return std::nullopt;
    if (kind_ == Kind::DateTime) return dt_;
    throw conversionError(asText(), "date-time");
}

}  // namespace syncservice::db
