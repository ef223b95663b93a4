/*
 * Checks SQL text, in one lexical pass, for being a single read-only query, and returns the first
 * problem found as a message, or an empty string when there is none. It skips whitespace, comments
 * and quoted text, using the forms of PostgreSQL or of the other dialect. It refuses a NUL, a ';',
 * unterminated text or comments, and unbalanced parentheses, and it requires the first word to be
 * SELECT or WITH. Scanner's helpers share the cursor i_, and each one moves it past the construct
 * it recognises. No grammar is parsed.
 */
#include "server/read_only_sql.h"

#include <cctype>
#include <vector>

namespace syncservice::server {

namespace {

// '$' and '#' keep words like A$B whole. The unsigned char casts keep <cctype> defined for bytes
// above 0x7F.
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; }
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Advances `i` past the word: for "select*" it returns "SELECT" and leaves `i` at '*'.
std::string upperWord(std::string_view sql, std::size_t& i) {
    std::string w;
    while (i < sql.size() && isWordChar(sql[i])) w += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return w;
}

class Scanner {
public:
    Scanner(std::string_view sql, db::DialectKind d) : s_(sql), pg_(d == db::DialectKind::PostgreSQL) {}

    std::string problem() {
        const std::size_t n = s_.size();
        std::vector<std::string> leadingWords;  // the first two words, for the statement's kind
        bool sawToken = false;
        int depth = 0;  // parentheses open outside quoted text and comments
        while (i_ < n) {
            const char c = s_[i_];
            if (c == '\0') return "a NUL character";
            if (isSpace(c)) {
                ++i_;
                continue;
            }
            // A line comment runs up to the newline, which the whitespace branch then skips.
            if (c == '-' && next() == '-') {
                while (i_ < n && s_[i_] != '\n') ++i_;
                continue;
            }
            if (c == '/' && next() == '*') {
                if (!comment()) return "unterminated comment";
                continue;
            }
            // Any ';' outside quoted text or comments is refused, a trailing one included.
            if (c == ';') return "more than one statement (a ';' outside quoted text)";
            if (c == '\'' || c == '"') {
                if (!quoted(c, false)) return "unterminated quoted text";
                sawToken = true;
                continue;
            }
            // Dollar quoting is only recognised on PostgreSQL; a '$' that starts no tag falls
            // through to the word branch.
            if (pg_ && c == '$' && dollarTag()) {
                if (!dollarQuoted()) return "unterminated quoted text";
                sawToken = true;
                continue;
            }
            if (isWordChar(c)) {
                std::string w = upperWord(s_, i_);
                // A prefix glued to a literal: E'...' (PostgreSQL), q'[...]' / nq'[...]' (Oracle).
                if (i_ < n && s_[i_] == '\'') {
                    if (pg_ && w == "E") {
                        if (!quoted('\'', true)) return "unterminated quoted text";
                        sawToken = true;
                        continue;
                    }
                    if (!pg_ && (w == "Q" || w == "NQ")) {
                        if (!oracleQuoted()) return "unterminated quoted text";
                        sawToken = true;
                        continue;
                    }
                }
                // A word is recorded as a leading word only if no other token came before the
                // first one. '(' does not set sawToken, so "(SELECT 1)" still starts with SELECT,
                // while "1 SELECT" or a leading string leaves leadingWords empty and is refused.
                if (leadingWords.size() < 2 && !(leadingWords.empty() && sawToken)) leadingWords.push_back(std::move(w));
                sawToken = true;
                continue;
            }
            if (c == '(') ++depth;
            // The post-decrement refuses a ')' that has no open '(' before it.
            if (c == ')' && depth-- == 0) return "unbalanced parentheses";
            if (c != '(') sawToken = true;
            ++i_;
        }
        if (depth != 0) return "unbalanced parentheses";
        if (leadingWords.empty() && !sawToken) return "no statement";
        const std::string first = leadingWords.empty() ? std::string() : leadingWords[0];
        if (first != "SELECT" && first != "WITH") return "only a SELECT or WITH query may run here";
        if (!pg_ && first == "WITH" && leadingWords.size() > 1 &&
            (leadingWords[1] == "FUNCTION" || leadingWords[1] == "PROCEDURE"))
            return "a query may not declare PL/SQL of its own";
        return {};
    }

private:
    // At the end of the text this returns '\0', so a final '-' or '/' starts no comment.
    char next() const { return i_ + 1 < s_.size() ? s_[i_ + 1] : '\0'; }

    // /* ... */, nested on PostgreSQL.
    bool comment() {
        int depth = 0;
        while (i_ < s_.size()) {
            if (s_[i_] == '/' && next() == '*') {
                ++depth;
                i_ += 2;
                if (!pg_ && depth > 1) depth = 1;
            } else if (s_[i_] == '*' && next() == '/') {
                i_ += 2;
                if (--depth == 0) return true;
            } else {
                ++i_;
            }
        }
        return false;
    }

    // '...' or "..." from the opening quote at i_; a doubled quote stays inside; with
    // `backslashes` (E'...') a backslash takes the next character with it.
    bool quoted(char q, bool backslashes) {
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (backslashes && c == '\\') {
                // A backslash as the last character moves i_ past the end, so the loop stops and
                // the text counts as unterminated.
                i_ += 2;
                continue;
            }
            if (c == q) {
                // A doubled quote stays inside, so 'it''s' is one literal.
                if (next() == q) {
                    i_ += 2;
                    continue;
                }
                ++i_;
                return true;
            }
            ++i_;
        }
        return false;
    }

    // At '$': true when a dollar-quote tag ($$ or $name$) starts here; the tag is kept.
    bool dollarTag() {
        std::size_t j = i_ + 1;
        // A digit after '$' is a positional parameter such as $1, not a tag.
        if (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) return false;  // $1
        while (j < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[j])) || s_[j] == '_' ||
                                 static_cast<unsigned char>(s_[j]) >= 0x80))
            ++j;
        if (j >= s_.size() || s_[j] != '$') return false;
        // The tag keeps both dollars, for example "$fn$", so the body ends only at that same tag.
        tag_ = std::string(s_.substr(i_, j - i_ + 1));
        return true;
    }

    bool dollarQuoted() {
        // The body is not scanned: semicolons or quotes inside it are ignored.
        const auto end = s_.find(tag_, i_ + tag_.size());
        if (end == std::string_view::npos) return false;
        i_ = end + tag_.size();
        return true;
    }

    // q'X...X' with X's closing partner for brackets, from the quote at i_.
    bool oracleQuoted() {
        if (i_ + 1 >= s_.size()) return false;
        char open = s_[i_ + 1];
        // For q'[it's]' the opening delimiter is '[' and the closing one ']', so the literal ends
        // at "]'" and the inner quote does not end it. Any other delimiter closes with itself.
        char close = open == '[' ? ']' : open == '{' ? '}' : open == '(' ? ')' : open == '<' ? '>' : open;
        std::size_t j = i_ + 2;
        while (j + 1 < s_.size() && !(s_[j] == close && s_[j + 1] == '\'')) ++j;
        // No closing delimiter followed by a quote before the end means the literal is
        // unterminated.
        if (j + 1 >= s_.size()) return false;
        i_ = j + 2;
        return true;
    }

    std::string_view s_;
    bool pg_;
    std::size_t i_ = 0;
    std::string tag_;
};

}  // namespace

// A fresh Scanner per call, so a check carries no state from one query to the next.
std::string readOnlyQueryProblem(std::string_view sql, db::DialectKind dialect) {
    return Scanner(sql, dialect).problem();
}

}  // namespace syncservice::server
