#include "server/sql_text.h"

#include <stdexcept>

#include "db/db.h"

namespace syncservice::server {
namespace {

constexpr std::string_view kNextValue = "NEXTVAL:";

// Upper-case letters and '_'; after "NEXTVAL:" a sequence name (digits allowed, checked by the
// dialect).
bool isPlaceholderName(std::string_view s) {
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
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(open + 1, close - open - 1);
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
        } else if (name == "KEYS") {
            if (keyCount == 0) throw std::logic_error("{KEYS} needs at least one key");
            for (std::size_t k = 0; k < keyCount; ++k) out += k ? ", ?" : "?";
        } else {
            throw std::logic_error("unknown SQL placeholder {" + std::string(name) + "}");
        }
        i = close + 1;
    }
    out.append(text.substr(i));
    return out;
}

std::string nextValueSelect(const db::Dialect& dialect, std::string_view sequence) {
    return "SELECT " + dialect.nextValue(sequence) + " QTD FROM DUAL";
}

}  // namespace syncservice::server
