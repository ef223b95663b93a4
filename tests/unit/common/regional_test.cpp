#include "common/regional.h"

#include <gtest/gtest.h>

using namespace syncservice::regional;

TEST(Regional, DateTimeTextForms) {
    EXPECT_EQ(formatDateTime({2024, 3, 5, 0, 0, 0}), "05/03/2024");
    EXPECT_EQ(formatDateTime({2024, 3, 5, 0, 0, 1}), "05/03/2024 00:00:01");
    EXPECT_EQ(formatDateTime({2024, 12, 31, 23, 59, 59}), "31/12/2024 23:59:59");
    EXPECT_EQ(formatDate({999, 1, 2, 10, 0, 0}), "02/01/0999");
}

TEST(Regional, NumberTextForms) {
    struct Case { double v; const char* want; };
    for (auto c : {Case{0.0, "0"}, Case{-0.0, "0"}, Case{1.5, "1,5"}, Case{0.1, "0,1"},
                   Case{-12.25, "-12,25"}, Case{1e6, "1000000"}, Case{123456789.125, "123456789,125"},
                   Case{1e-7, "0,0000001"}}) {
        EXPECT_EQ(formatDouble(c.v), c.want) << c.v;
    }
    struct Dec { const char* in; const char* want; };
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
    for (const char* bad : {"", "abc", "1,5x", "1 5", ","}) EXPECT_FALSE(parseDecimal(bad)) << bad;
}
