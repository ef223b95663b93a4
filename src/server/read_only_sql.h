#pragma once
// SQL text that a device writes (a search of its own, extra conditions appended to a stored
// statement) is refused early, with a clear reason, unless it reads as one query: a single SELECT
// or WITH statement with no statement separator outside its literals and comments and with its
// parentheses balanced (so that it can stand inside parentheses of the service's), read the way
// the database reads them (PostgreSQL: E'...' strings with backslash escapes, $tag$...$tag$
// quoting, nested comments; Oracle: q'[...]' quoting, inline PL/SQL after WITH refused).
// This check is only the first wall: the query then runs as one read-only statement that the
// database itself holds it to (db::runReadOnlyQuery), with a time limit.
#include <string>
#include <string_view>

#include "db/db.h"

namespace syncservice::server {

// "" when `sql` is one SELECT/WITH query; otherwise why it is refused.
std::string readOnlyQueryProblem(std::string_view sql, db::DialectKind dialect = db::DialectKind::PostgreSQL);

}  // namespace syncservice::server
