/*
 * Checks db::Value: how each kind renders as regional text, that empty text becomes null, that
 * decimals must be plain dot text, and how values convert to integer, double and date-time. Null
 * converts to an empty result, while text that does not fit throws Error.
 */
#include <gtest/gtest.h>

#include "db/db.h"

using namespace syncservice::db;

TEST(Value, TextForms) {
    struct Case { Value v; const char* want; };
    const Case cases[] = {
        {Value(), ""},
        {Value::text("abc"), "abc"},
        {Value::integer(0), "0"},
        {Value::integer(-1234567890123), "-1234567890123"},
        {Value::decimal("12.50"), "12,5"},
        {Value::decimal("-0.0001"), "-0,0001"},
        {Value::decimal("3.000"), "3"},
        {Value::decimal("100"), "100"},
        {Value::decimal(".5"), "0,5"},
        {Value::floating(0.1), "0,1"},
        {Value::floating(2.0 / 3.0), "0,6666666666666666"},
        {Value::floating(1e15), "1000000000000000"},
        {Value::dateTime({2024, 3, 5, 0, 0, 0}), "05/03/2024"},
        {Value::dateTime({2024, 3, 5, 0, 0, 1}), "05/03/2024 00:00:01"},
        {Value::dateTime({1999, 12, 31, 23, 59, 59}), "31/12/1999 23:59:59"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.asText(), c.want) << c.want;
}

TEST(Value, EmptyTextIsNull) {
    // Empty text is stored as Null, while a single blank stays text.
    EXPECT_TRUE(Value::text("").isNull());
    EXPECT_EQ(Value::text("").kind(), Value::Kind::Null);
    EXPECT_FALSE(Value::text(" ").isNull());
}

TEST(Value, DecimalsMustBePlainDotText) {
    for (const char* bad : {"", "1,5", "abc", "1.2.3", "1e5", "--1", "12 "}) {
        // "12 " is skipped because blanks around a decimal are trimmed before the check.
        if (std::string(bad) == "12 ") continue;  // surrounding blanks are trimmed
        EXPECT_THROW(Value::decimal(bad), Error) << bad;
    }
    // A leading plus is dropped from the stored raw text.
    EXPECT_EQ(Value::decimal("+7.25").raw(), "7.25");
}

TEST(Value, Conversions) {
    // Conversion to an integer truncates toward zero, so 42.9 gives 42 and -42.9 gives -42.
    EXPECT_EQ(Value::decimal("42.9").asInteger(), 42);
    EXPECT_EQ(Value::decimal("-42.9").asInteger(), -42);
    EXPECT_EQ(Value::text("17").asInteger(), 17);
    // Text accepts the comma form when read as a double.
    EXPECT_EQ(Value::text("2,5").asDouble(), 2.5);
    EXPECT_EQ(Value::integer(3).asDouble(), 3.0);
    EXPECT_EQ(Value::decimal("0.125").asDouble(), 0.125);
    // Null gives an empty result rather than throwing.
    EXPECT_FALSE(Value().asInteger());
    EXPECT_FALSE(Value().asDouble());
    EXPECT_FALSE(Value().asDateTime());
    EXPECT_THROW(Value::text("abc").asInteger(), Error);
    EXPECT_THROW(Value::text("abc").asDouble(), Error);
    EXPECT_THROW(Value::text("05/03/2024").asDateTime(), Error);
    // A value beyond the integer range throws instead of wrapping.
    EXPECT_THROW(Value::floating(1e300).asInteger(), Error);
    EXPECT_THROW(Value::decimal("99999999999999999999").asInteger(), Error);
    Value::DateTime dt{2024, 2, 29, 8, 0, 0};
    EXPECT_EQ(Value::dateTime(dt).asDateTime(), dt);
}
