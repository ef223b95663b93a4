// Conversions of call inputs to declared parameter types, and the JSON text of results.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "server/remote.h"

namespace syncservice::server {
namespace {

TEST(ArgToString, KeepsTheTextAsWrittenAndRefusesJson) {
    EXPECT_EQ(argToString(Arg::fromPathText("007"), "v"), "007");
    EXPECT_EQ(argToString(Arg::fromPathText("TRUE"), "v"), "TRUE");
    // The path text "null" converts like a null argument, to an empty string.
    EXPECT_EQ(argToString(Arg::fromPathText("null"), "v"), "");
    EXPECT_EQ(argToString(Arg::fromNumber("12.5"), "v"), "12.5");
    EXPECT_EQ(argToString(Arg::fromBool(false), "v"), "false");
    EXPECT_EQ(argToString(Arg::null(), "v"), "");
    try {
        // A JSON value cannot become a string. The error text names the parameter, here vNome.
        argToString(Arg::fromJson("{}"), "vNome");
        FAIL();
    } catch (const ParamError& e) {
        EXPECT_NE(std::string(e.what()).find("vNome"), std::string::npos);
    }
}

TEST(ArgToInteger, ReadsIntegersInRange) {
    const auto i32min = std::numeric_limits<int>::min(), i32max = std::numeric_limits<int>::max();
    EXPECT_EQ(argToInteger(Arg::fromNumber("12"), "v", i32min, i32max), 12);
    // Leading zeros and a '+' or '-' sign are read as decimal.
    EXPECT_EQ(argToInteger(Arg::fromNumber("007"), "v", i32min, i32max), 7);
    EXPECT_EQ(argToInteger(Arg::fromString("-3"), "v", i32min, i32max), -3);
    EXPECT_EQ(argToInteger(Arg::fromString("+3"), "v", i32min, i32max), 3);
    // A null argument reads as 0.
    EXPECT_EQ(argToInteger(Arg::null(), "v", i32min, i32max), 0);
    // The bounds are inclusive. The same call with 64-bit bounds reaches INT64_MAX.
    EXPECT_EQ(argToInteger(Arg::fromNumber("2147483647"), "v", i32min, i32max), i32max);
    EXPECT_EQ(argToInteger(Arg::fromNumber("9223372036854775807"), "v", INT64_MIN, INT64_MAX), INT64_MAX);
    // Refused: one past the upper bound, a fraction, an exponent, a trailing blank, a double sign,
    // a value past 64 bits, a boolean and a JSON array.
    for (const Arg& bad : {Arg::fromNumber("2147483648"), Arg::fromNumber("1.5"), Arg::fromNumber("1e3"),
                           Arg::fromString("abc"), Arg::fromString(""), Arg::fromString("12 "), Arg::fromString("+-1"),
                           Arg::fromString("99999999999999999999"), Arg::fromBool(true), Arg::fromJson("[1]")}) {
        EXPECT_THROW(argToInteger(bad, "vInicio", i32min, i32max), ParamError) << bad.text;
    }
}

TEST(ArgToBool, AcceptsBooleanForms) {
    EXPECT_TRUE(argToBool(Arg::fromPathText("TRUE"), "v"));
    EXPECT_FALSE(argToBool(Arg::fromPathText("false"), "v"));
    EXPECT_TRUE(argToBool(Arg::fromString("True"), "v"));
    EXPECT_TRUE(argToBool(Arg::fromNumber("1"), "v"));
    EXPECT_FALSE(argToBool(Arg::fromNumber("0"), "v"));
    EXPECT_FALSE(argToBool(Arg::null(), "v"));
    // Only true/false forms and the numbers 0 and 1 count. "sim", 2 and JSON are refused.
    for (const Arg& bad : {Arg::fromString("sim"), Arg::fromNumber("2"), Arg::fromJson("{}")})
        EXPECT_THROW(argToBool(bad, "Par_Antigo"), ParamError);
}

TEST(ArgToJson, GivesValidJsonForEveryKind) {
    EXPECT_EQ(argToJson(Arg::null()).text, "null");
    EXPECT_TRUE(argToJson(Arg::null()).isNull());
    EXPECT_EQ(argToJson(Arg::fromPathText("True")).text, "true");
    EXPECT_EQ(argToJson(Arg::fromNumber("12")).text, "12");
    // "007" does not fit the JSON number grammar, so it is quoted to keep its digits.
    EXPECT_EQ(argToJson(Arg::fromNumber("007")).text, "\"007\"");  // not a JSON number
    // A value beyond a double's range becomes a string, and so does the all-zero mantissa with the
    // huge exponent below.
    EXPECT_EQ(argToJson(Arg::fromNumber("1e999")).text, "\"1e999\"");  // beyond a double
    EXPECT_EQ(argToJson(Arg::fromNumber("0e8005555")).text, "\"0e8005555\"");
    EXPECT_EQ(argToJson(Arg::fromNumber("-1.5e3")).text, "-1.5e3");
    EXPECT_EQ(argToJson(Arg::fromString("a\"b")).text, "\"a\\\"b\"");
    EXPECT_EQ(argToJson(Arg::fromJson("{\"a\":1}")).text, "{\"a\":1}");
}

TEST(JsonString, EscapesAndRepairsText) {
    EXPECT_EQ(jsonString(""), "\"\"");
    // '/' is left as it is. Only the quote and the backslash are escaped.
    EXPECT_EQ(jsonString("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
    EXPECT_EQ(jsonString("\n\r\t\b\f"), "\"\\n\\r\\t\\b\\f\"");
    EXPECT_EQ(jsonString(std::string("\x01\x1f\0", 3)), "\"\\u0001\\u001F\\u0000\"");
    EXPECT_EQ(jsonString("S\xC3\xA3o \xF0\x9F\x98\x80"), "\"S\xC3\xA3o \xF0\x9F\x98\x80\"");
    // Bytes that are not UTF-8 become U+FFFD, so the answer stays valid JSON.
    EXPECT_EQ(jsonString("a\xFF" "b\xC3"), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
    // ED A0 80 encodes a UTF-16 surrogate, which UTF-8 forbids, so each of its three bytes is
    // replaced.
    EXPECT_EQ(jsonString("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonNumber, FollowsTheJsonGrammar) {
    for (const char* ok : {"0", "-0", "12", "-1.5", "1e3", "1.5E-3"}) EXPECT_TRUE(isJsonNumber(ok)) << ok;
    for (const char* bad : {"", "-", "01", "1.", ".5", "1e", "+1", "0x1", "1 "}) EXPECT_FALSE(isJsonNumber(bad)) << bad;
}

TEST(ResultArray, KeepsOrderAndWritesStreamsAsBytes) {
    const Outputs outputs = {{Output::Kind::Json, "42"}, {Output::Kind::Stream, std::string("\x00\xFF\x7F", 3)},
                             {Output::Kind::Json, "true"}};
    // Json outputs are copied in as written. A Stream becomes an array of unsigned byte values, so
    // "\x00\xFF\x7F" gives [0,255,127].
    EXPECT_EQ(resultJson(outputs), "{\"result\":[42,[0,255,127],true]}");
    EXPECT_EQ(resultJson({}), "{\"result\":[]}");
    // errorJson escapes its message as jsonString does.
    EXPECT_EQ(errorJson("falhou \"x\""), "{\"error\":\"falhou \\\"x\\\"\"}");
}

}  // namespace
}  // namespace syncservice::server
