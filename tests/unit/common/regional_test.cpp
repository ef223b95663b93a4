/*
 * Checks the regional text forms the service writes and reads. Dates are dd/mm/yyyy, and a time is
 * added only when it is not midnight. Numbers use a comma before the decimals and, when asked, a
 * dot between thousands. Parsing takes either separator. Each case compares one exact string.
 */
#include "common/regional.h"

#include <gtest/gtest.h>

using namespace syncservice::regional;

// Midnight drops the time entirely, while one second past it shows the whole time. A year below
// 1000 is padded to four digits.
TEST(Regional, DateTimeTextForms) {
    EXPECT_EQ(formatDateTime({2024, 3, 5, 0, 0, 0}), "05/03/2024");
    EXPECT_EQ(formatDateTime({2024, 3, 5, 0, 0, 1}), "05/03/2024 00:00:01");
    EXPECT_EQ(formatDateTime({2024, 12, 31, 23, 59, 59}), "31/12/2024 23:59:59");
    EXPECT_EQ(formatDate({999, 1, 2, 10, 0, 0}), "02/01/0999");
}

// Negative zero prints as "0", and trailing zeros never appear. Large and tiny values stay in
// plain digits with no exponent, as 1e6 and 1e-7 show.
TEST(Regional, NumberTextForms) {
    struct Case { double v; const char* want; };
    for (auto c : {Case{0.0, "0"}, Case{-0.0, "0"}, Case{1.5, "1,5"}, Case{0.1, "0,1"},
                   Case{-12.25, "-12,25"}, Case{1e6, "1000000"}, Case{123456789.125, "123456789,125"},
                   Case{1e-7, "0,0000001"}}) {
        EXPECT_EQ(formatDouble(c.v), c.want) << c.v;
    }
    struct Dec { const char* in; const char* want; };
    // The decimal text is reformatted without going through a double. A zero with a sign, such as
    // "-0.000", loses the sign.
    for (auto c : {Dec{"12.50", "12,5"}, Dec{"3", "3"}, Dec{"3.000", "3"}, Dec{"-0.50", "-0,5"},
                   Dec{"0.0", "0"}, Dec{"-0.000", "0"}, Dec{"100", "100"}, Dec{"1000.01", "1000,01"}}) {
        EXPECT_EQ(formatDecimalText(c.in), c.want) << c.in;
    }
    EXPECT_EQ(formatInteger(-42), "-42");
}

TEST(Regional, ParseDecimal) {
    EXPECT_EQ(parseDecimal("1,5"), 1.5);
    EXPECT_EQ(parseDecimal("1.5"), 1.5);
    EXPECT_EQ(parseDecimal("+2"), 2.0);
    EXPECT_EQ(parseDecimal("-0,25"), -0.25);
    // Refuses empty text, letters, trailing junk, an inner blank and a comma with no digits.
    for (const char* bad : {"", "abc", "1,5x", "1 5", ","}) EXPECT_FALSE(parseDecimal(bad)) << bad;
}

TEST(Regional, FixedAndMoneyTexts) {
    struct Case { double v; int places; bool thousands; const char* want; };
    // Rounding is half away from zero on the decimal value. 2.675 gives "2,68" even though its
    // nearest double lies just below the half. -0.001 rounds to an unsigned "0,00". 999.995
    // carries into a new thousands group, giving "1.000,00".
    for (auto c : {Case{1234.5, 2, true, "1.234,50"}, Case{-1234.5, 2, true, "-1.234,50"},
                   Case{0, 2, true, "0,00"}, Case{-0.001, 2, true, "0,00"}, Case{2.675, 2, true, "2,68"},
                   Case{-2.675, 2, true, "-2,68"}, Case{0.125, 2, false, "0,13"}, Case{999.995, 2, true, "1.000,00"},
                   Case{1234567.891, 2, true, "1.234.567,89"}, Case{1234567.891, 2, false, "1234567,89"},
                   Case{7, 0, true, "7"}, Case{99.5, 0, true, "100"}, Case{0.5, 3, false, "0,500"}}) {
        EXPECT_EQ(formatFixed(c.v, c.places, c.thousands), c.want) << c.v;
    }
    // On text input the digits themselves are rounded, so "1234.505" becomes "1.234,51". Short
    // input is padded to the places asked, so "12" becomes "12,00".
    EXPECT_EQ(formatFixedText("1234.505", 2, true), "1.234,51");
    EXPECT_EQ(formatFixedText("-0.004", 2, true), "0,00");
    EXPECT_EQ(formatFixedText("12", 2, true), "12,00");
}
