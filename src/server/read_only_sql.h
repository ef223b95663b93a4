#pragma once
// SQL text that a device writes (a search of its own, extra conditions appended to a stored
// statement) runs only when it is one query: a single SELECT or WITH statement, with no statement
// separator outside its literals and comments. It then runs inside a read-only transaction with a
// time limit, so that even a query that passes this check can neither write nor run for ever.
#include <string>
#include <string_view>

namespace syncservice::server {

// "" when `sql` is one SELECT/WITH query; otherwise why it is refused.
std::string readOnlyQueryProblem(std::string_view sql);

}  // namespace syncservice::server
