#pragma once
// JSON string literals, written once for every JSON the service sends (transfer objects, the
// "result" array, errors).
#include <string>
#include <string_view>

namespace syncservice {

// Appends `text` as a JSON string literal. Quote, backslash and control characters are escaped
// (\b \t \n \f \r, the others as \u00XX); well-formed UTF-8 passes through unchanged; each
// ill-formed UTF-8 sequence is replaced by U+FFFD, so the output is always valid JSON.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace syncservice
