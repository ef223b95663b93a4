#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace syncservice;

namespace {

TEST(Text, CaseFoldingTouchesAsciiLettersOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"datasnap", "DataSnap", true},
        {"SESSIONID", "sessionid", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"@[\\]^", "`{|}~", false},          // one bit away from the letters, not letters
        {"\xC3\x89", "\xC3\xA9", false},      // É and é: not ASCII
        {"a\xC3\x89z", "A\xC3\x89Z", true},  // the letters around them still fold
    };
    for (const auto& c : cases) EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(lowerAscii("Caminho \xC3\x89 ABC-z"), "caminho \xC3\x89 abc-z");
    EXPECT_EQ(upperAscii("foto.png \xC3\xA9"), "FOTO.PNG \xC3\xA9");
}

TEST(Text, HexDigits) {
    const std::string digits = "0123456789abcdefABCDEF";
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(hexDigitValue(digits[i]), i < 16 ? static_cast<int>(i) : static_cast<int>(i) - 6) << digits[i];
    for (char c : std::string("gG/:@`\x7F "))
        EXPECT_EQ(hexDigitValue(c), -1) << c;
}

// Each row: bytes, the length of the sequence at their start (0: not well-formed), its code point.
TEST(Text, Utf8SequencesAtTheBoundaries) {
    struct Case {
        std::string bytes;
        std::size_t length;
        char32_t cp;
    } cases[] = {
        {"A", 1, U'A'},
        {"\x7F", 1, 0x7F},
        {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xEE\x80\x80", 3, 0xE000},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\x80", 0, 0},                  // a continuation byte alone
        {"\xC0\x80", 0, 0},              // overlong NUL
        {"\xC1\xBF", 0, 0},              // overlong
        {"\xE0\x9F\xBF", 0, 0},          // overlong
        {"\xF0\x8F\xBF\xBF", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},          // high surrogate
        {"\xED\xBF\xBF", 0, 0},          // low surrogate
        {"\xF4\x90\x80\x80", 0, 0},      // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\xE2\x82", 0, 0},              // cut short
        {"\xE2\x28\xA1", 0, 0},          // a continuation byte missing
    };
    for (const auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(decodeUtf8(c.bytes, 0, cp), c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(utf8Length(c.bytes, 0), c.length) << testing::PrintToString(c.bytes);
        if (c.length) {
            EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.bytes);
        }
        EXPECT_EQ(validUtf8(c.bytes), c.length == c.bytes.size()) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(utf8Length("\xC3\xA9tail", 0), 2u);  // only the sequence at the position counts
    EXPECT_TRUE(validUtf8("S\xC3\xA3o Jos\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(validUtf8("S\xC3\xA3o\xC3"));
    // A sequence that the end of the text cuts, not its own bytes.
    const std::string text = "ab\xE2\x82\xAC";
    EXPECT_EQ(utf8Length(std::string_view(text).substr(0, 4), 2), 0u);
    EXPECT_EQ(utf8Length(text, 2), 3u);
}

TEST(Text, AppendUtf8RoundTripsEveryLengthOfSequence) {
    for (char32_t cp : {U'\0', U'A', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                        char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0xFFFD}, char32_t{0xFFFF},
                        char32_t{0x10000}, char32_t{0x1F600}, char32_t{0x10FFFF}}) {
        std::string out = "x";
        appendUtf8(out, cp);
        char32_t back = 0;
        ASSERT_EQ(decodeUtf8(out, 1, back), out.size() - 1) << static_cast<unsigned>(cp);
        EXPECT_EQ(back, cp);
    }
}

}  // namespace
