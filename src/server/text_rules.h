#pragma once
// Text rules of the helper methods, apart from the module so that they can be tested alone.
// Both count characters (UTF-8 sequences), not bytes.
#include <string>
#include <string_view>

namespace syncservice::server {

// The characters of the text in reverse order.
std::string reverseCharacters(std::string_view text);

// A telephone number as "(area) prefix-number": a text with parentheses is taken apart at '(',
// ')' and '-'; one without is cut by length (10 or more characters: area from its first two; 8:
// area from `area`; any other length comes back unchanged).
std::string formatPhone(std::string_view fone, std::string_view area);

}  // namespace syncservice::server
