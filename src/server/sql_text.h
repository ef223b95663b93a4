#pragma once
// Named SQL statements are written once for Oracle and PostgreSQL (+orafce). The few constructs the
// two do not share stand in the text as placeholders that renderSql() replaces through the
// session's dialect:
//
//   {SYSDATE}        the database's current date-time (Dialect::now()).
//   {ROWNUM}         the row-number column of the rows as they come (Dialect::rowNumber()).
//   {AND_FIRST_ROW}  ends the WHERE clause of a select that must yield its first row only:
//                    " AND ROWNUM = 1" on Oracle, " LIMIT 1" on PostgreSQL. Nothing may follow it
//                    in that select.
//   {NEXTVAL:SEQ}    the next value of sequence SEQ (Dialect::nextValue(): "SEQ.NEXTVAL" /
//                    "nextval('SEQ')"), e.g. for a key inside an INSERT.
//   {KEYS}           the marker list of an IN (...) list: "?, ?, ?" with `keyCount` markers.
//   {KEYS:n}         the same for keys of n values each, one "(?, ?)" per key:
//                    "(A, B) IN ({KEYS:2})".
//   {KEY_ROWS:n}     the keys as rows, one per key, with columns K1 ... Kn:
//                    "SELECT ? K1, ? K2 FROM DUAL UNION ALL SELECT ?, ? FROM DUAL"; for a statement
//                    that needs a key's values beside the rows it returns ("WITH K AS
//                    ({KEY_ROWS:2})" joined to the rest).
//   A statement may name its keys more than once (both members of a UNION): they are bound for
//   each, in order.
//
// Values never go into the text: every value is a '?' marker bound as a parameter.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace syncservice::db {
class Dialect;
}

namespace syncservice::server {

// Throws std::logic_error for a placeholder it does not know ("{" + upper-case name + "}"), or
// for keys with a key count of 0.
std::string renderSql(std::string_view text, const db::Dialect& dialect, std::size_t keyCount = 0);

// How the keys of a statement are bound: the values of one key (n of {KEYS:n} / {KEY_ROWS:n}, 1
// for {KEYS}) and how many times the statement names them; {0, 0} for a statement without keys.
// Throws std::logic_error when the statement names keys of different widths.
struct KeyUse {
    std::size_t width = 0;
    std::size_t times = 0;
};
KeyUse keyUse(std::string_view text);

// ProximoCodigo's statement: the next value of `sequence` (checked by db::isIdentifier) as QTD.
std::string nextValueSelect(const db::Dialect& dialect, std::string_view sequence);

// A statement of a .sql file (cmake/NamedStatements.cmake): src/server/<name>.sql is domain
// "server", src/methods/<domain>/<name>.sql is <domain>.
struct NamedStatement {
    std::string_view domain;
    std::string_view name;
    std::string_view text;
    // Where only the text matters (a frame's plan, renderSql).
    constexpr operator std::string_view() const { return text; }
    // "domain.name", as errors name the statement.
    std::string qualifiedName() const { return std::string(domain) + "." + std::string(name); }
};
// Every named statement of the service, generated from the .sql files (defined in ss_methods).
std::span<const NamedStatement> namedStatements();

}  // namespace syncservice::server
