#include "server/read_only_sql.h"

#include <cctype>

namespace syncservice::server {

namespace {

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }

}  // namespace

std::string readOnlyQueryProblem(std::string_view sql) {
    std::string firstWord;
    bool sawWord = false;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {  // a literal or a quoted name; a doubled quote stays inside
            const char q = c;
            ++i;
            for (;;) {
                if (i >= n) return "unterminated quoted text";
                if (sql[i] == q) {
                    if (i + 1 < n && sql[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            sawWord = true;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const auto end = sql.find("*/", i + 2);
            if (end == std::string_view::npos) return "unterminated comment";
            i = end + 2;
            continue;
        }
        if (c == ';') return "more than one statement (a ';' outside quoted text)";
        if (c == '\0') return "a NUL character";
        if (!sawWord && isWordChar(c)) {
            while (i < n && isWordChar(sql[i])) firstWord += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
            sawWord = true;
            continue;
        }
        if (!sawWord && !(std::isspace(static_cast<unsigned char>(c)) || c == '(')) sawWord = true;
        ++i;
    }
    if (firstWord.empty() && !sawWord) return "no statement";
    if (firstWord != "SELECT" && firstWord != "WITH") return "only a SELECT or WITH query may run here";
    return {};
}

}  // namespace syncservice::server
