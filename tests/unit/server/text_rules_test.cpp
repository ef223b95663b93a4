// The telephone and reversal rules of FormataFone and ReverseString.
#include <gtest/gtest.h>

#include "server/text_rules.h"

namespace syncservice::server {
namespace {

TEST(FormatPhone, FollowsTheRulesOfTheHelper) {
    struct Case {
        const char* fone;
        const char* area;
        const char* expected;
    } cases[] = {
        {"1134567890", "47", "(11) 3456-7890"},       // ten digits: area from the number
        {"11987654321", "47", "(11) 9876-54321"},     // eleven: the last five after the hyphen
        {"119876543210", "47", "(11) 9876-54321"},    // longer: cut after the eleventh
        {"34567890", "47", "(47) 3456-7890"},         // eight: area from the parameter
        {"345678901", "47", "345678901"},             // nine: unchanged
        {"3456789", "47", "3456789"},
        {"", "47", ""},
        {"(11)3456-7890", "47", "(11) 3456-7890"},
        {"(11) 3456-7890", "47", "(11)  3456-7890"},  // the blank belongs to the prefix
        {"()3456-7890", "47", "(47) 3456-7890"},      // empty area takes the parameter
        {"(11)34567890", "47", "(11) 34567890"},      // no number part: no hyphen
        {"(11", "47", "(11) "},
        {"x(11)3456-78-90", "47", "(11) 3456-78-90"}, // a '-' in the number is kept
        {"(11)34)56-7890", "47", "(11) 34)56-7890"},  // a ')' in the prefix is kept
        {"(1(2)3-4", "47", "(12) 3-4"},               // a second "(" goes on with the area
    };
    for (const auto& c : cases) EXPECT_EQ(formatPhone(c.fone, c.area), c.expected) << c.fone;
}

TEST(FormatPhone, CountsCharactersNotBytes) {
    // Eight characters, nine bytes.
    EXPECT_EQ(formatPhone("3456789\xC3\xA9", "47"), "(47) 3456-789\xC3\xA9");
}

TEST(ReverseCharacters, ReversesWholeCharacters) {
    EXPECT_EQ(reverseCharacters("abc"), "cba");
    EXPECT_EQ(reverseCharacters(""), "");
    EXPECT_EQ(reverseCharacters("S\xC3\xA3o"), "o\xC3\xA3S");
    EXPECT_EQ(reverseCharacters("a\xF0\x9F\x98\x80z"), "z\xF0\x9F\x98\x80" "a");
}

}  // namespace
}  // namespace syncservice::server
