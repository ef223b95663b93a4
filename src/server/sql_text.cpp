/*
 * Turns statement text with brace placeholders into SQL for one dialect. renderSql scans the text
 * left to right, copies what lies between placeholders, and replaces each recognized name with the
 * dialect's construct or with a list of '?' markers sized by keyCount. keyUse scans the same text
 * without rendering and reports the key width and how many key placeholders appear, so a caller
 * knows how many values to bind. Both scans share keyWidth, and renderSql uses isPlaceholderName
 * to decide whether a brace pair is a placeholder at all.
 */
#include "server/sql_text.h"

#include <stdexcept>

#include "db/db.h"

namespace syncservice::server {
namespace {

constexpr std::string_view kNextValue = "NEXTVAL:";

// The keys' placeholders: {KEYS}, {KEYS:n}, {KEY_ROWS:n} (n from 1 to 9). Their width, 0 when
// `name` is none of them.
std::size_t keyWidth(std::string_view name) {
    if (name == "KEYS") return 1;
    // Example: "KEY_ROWS:3" has 10 characters, one more than its prefix, and ends in '3', so its
    // width is 3; "KEYS:10" fails the size test and gives 0.
    for (std::string_view prefix : {std::string_view("KEYS:"), std::string_view("KEY_ROWS:")})
        if (name.size() == prefix.size() + 1 && name.starts_with(prefix) && name.back() >= '1' && name.back() <= '9')
            return static_cast<std::size_t>(name.back() - '0');
    return 0;
}

// Upper-case letters and '_'; after "NEXTVAL:" a sequence name (digits allowed, checked by the
// dialect); the keys' placeholders.
bool isPlaceholderName(std::string_view s) {
    if (keyWidth(s) > 0) return true;
    // Only after the sequence prefix are digits allowed: "NEXTVAL:SEQ1" passes, while "NEXTVAL:"
    // alone leaves an empty name and fails. Lower-case text such as "{a}" is no placeholder and is
    // copied as written.
    const bool sequence = s.starts_with(kNextValue);
    if (sequence) s.remove_prefix(kNextValue.size());
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || c == '_' || (sequence && c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::string renderSql(std::string_view text, const db::Dialect& dialect, std::size_t keyCount) {
    std::string out;
    out.reserve(text.size() + 32);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        // An unmatched '{', or one with no '}' after it, ends the scan; the rest of the text is
        // copied unchanged after the loop.
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        // Example: for "{{KEYS}" the first name is "{KEYS", which is refused, so only the first
        // "{" is copied and the next search finds "{KEYS}".
        if (!isPlaceholderName(name)) {  // not a placeholder: copy the brace and go on
            out.append(text.substr(i, open + 1 - i));
            i = open + 1;
            continue;
        }
        out.append(text.substr(i, open - i));
        if (name == "SYSDATE") {
            out += dialect.now();
        } else if (name == "ROWNUM") {
            out += dialect.rowNumber();
        } else if (name == "AND_FIRST_ROW") {
            if (const auto condition = dialect.firstRowCondition(); !condition.empty())
                out += " AND " + condition;
            else
                out += " " + dialect.firstRowSuffix();
        } else if (name.starts_with(kNextValue)) {
            out += dialect.nextValue(name.substr(kNextValue.size()));
        } else if (const std::size_t width = keyWidth(name); width > 0) {
            // keyCount defaults to 0, so a caller that renders key placeholders must pass the
            // number of keys.
            if (keyCount == 0) throw std::logic_error("{" + std::string(name) + "} needs at least one key");
            const bool rows = name.starts_with("KEY_ROWS");
            for (std::size_t k = 0; k < keyCount; ++k) {
                if (rows) {
                    // Example, 2 keys of width 2: "SELECT ? K1, ? K2 FROM DUAL UNION ALL SELECT ?,
                    // ? FROM DUAL". Only the first row names the columns, because a UNION takes
                    // its column names from its first branch.
                    out += k ? " UNION ALL SELECT " : "SELECT ";
                    for (std::size_t v = 0; v < width; ++v) {
                        out += v ? ", ?" : "?";
                        if (k == 0) out += " K" + std::to_string(v + 1);
                    }
                    out += " FROM DUAL";
                } else if (width == 1) {
                    out += k ? ", ?" : "?";
                } else {
                    out += k ? ", (" : "(";
                    for (std::size_t v = 0; v < width; ++v) out += v ? ", ?" : "?";
                    out += ')';
                }
            }
        } else {
            // Reached by names that pass isPlaceholderName but match no branch above, such as
            // "{ORDER}".
            throw std::logic_error("unknown SQL placeholder {" + std::string(name) + "}");
        }
        i = close + 1;
    }
    out.append(text.substr(i));
    return out;
}

KeyUse keyUse(std::string_view text) {
    KeyUse use;
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::size_t width = keyWidth(text.substr(open + 1, close - open - 1));
        if (width == 0) continue;
        // Example: {KEYS:2} named twice gives {2, 2}; {KEYS} together with {KEYS:2} throws.
        if (use.width != 0 && use.width != width) throw std::logic_error("a statement's keys of different widths");
        use.width = width;
        ++use.times;
    }
    return use;
}

std::string nextValueSelect(const db::Dialect& dialect, std::string_view sequence) {
    return "SELECT " + dialect.nextValue(sequence) + " QTD FROM DUAL";
}

}  // namespace syncservice::server
