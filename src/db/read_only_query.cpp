// Queries that a device wrote or completed: one read-only statement, held to it by the database.
#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/odbc.h"

namespace syncservice::db {
namespace {

// The cursor the server opens over the device's statement, and the transaction-local setting its
// text travels in. The text reaches the server only as a bound value: the driver never scans it
// for statement separators, and the server opens it as one cursor or refuses it ("cannot open
// multi-query plan as cursor", "cannot open INSERT query as cursor").
constexpr std::string_view kTextSetting = "SELECT set_config('syncservice.device_query', ?, true)";
constexpr std::string_view kOpenCursor =
    "DO $syncservice$ DECLARE c refcursor := 'syncservice_q'; "
    "BEGIN OPEN c NO SCROLL FOR EXECUTE current_setting('syncservice.device_query'); END $syncservice$";
constexpr std::string_view kFetch = "FETCH FORWARD 1000 FROM syncservice_q";

// The text the server's count fails with when the rows pass their limit.
constexpr std::string_view kOverLimit = "syncservice: the rows pass their limit";

[[noreturn]] void tooLarge(std::size_t maxBytes) {
    throw ResultTooLarge("54000", "the query's rows exceed the limit of " + std::to_string(maxBytes) +
                                      " bytes for one answer (setting dataset-max-bytes)");
}

// What a held value costs: the value itself and its text's bytes.
std::size_t heldBytes(const Value& v) { return sizeof(Value) + v.raw().size(); }

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

// The session settings of a PostgreSQL connection that differ from its defaults because a
// statement set them (the driver's own DateStyle or statement time limit, for instance).
std::vector<std::pair<std::string, std::string>> sessionSettings(Connection& conn) {
    Query q(conn);
    q.setSql("SELECT name, setting FROM pg_settings WHERE source = 'session'");
    q.open();
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t r = 0; r < q.rowCount(); ++r) out.emplace_back(q.value(r, 0).raw(), q.value(r, 1).raw());
    return out;
}

// Puts a PostgreSQL session back as it was: what DISCARD ALL undoes except the prepared
// statements the connection keeps (they stay valid), then the session's own settings again.
void restoreSession(Connection& conn, const std::vector<std::pair<std::string, std::string>>& settings) {
    for (std::string_view sql : {"CLOSE ALL", "UNLISTEN *", "SELECT pg_advisory_unlock_all()",
                                 "SET SESSION AUTHORIZATION DEFAULT", "RESET ALL"})
        conn.execute(sql);
    for (const auto& [name, value] : settings)
        conn.execute("SELECT set_config(?, ?, false)", {Value::text(name), Value::text(value)});
}

class Collector {
public:
    explicit Collector(const ReadOnlyLimits& limits) : limits_(limits) {}
    // The last column of each row is the layer's own and is not kept.
    void dropLastColumn() { dropLast_ = true; }
    void add(std::span<const Value> row) {
        if (dropLast_ && !row.empty()) row = row.first(row.size() - 1);
        for (const Value& v : row) {
            bytes_ += heldBytes(v);
            cells_.push_back(v);
        }
        if (limits_.maxBytes > 0 && bytes_ > limits_.maxBytes) tooLarge(limits_.maxBytes);
        if (limits_.hold && bytes_ >= nextHold_) {
            nextHold_ = (bytes_ / kStep + 1) * kStep;
            if (!limits_.hold(nextHold_))
                throw Error("53200", "the server is holding too many answers at once; try again later");
        }
    }
    std::vector<Value>& cells() { return cells_; }

private:
    static constexpr std::size_t kStep = 1u << 20;
    const ReadOnlyLimits& limits_;
    std::size_t bytes_ = 0;
    std::size_t nextHold_ = 0;
    bool dropLast_ = false;
    std::vector<Value> cells_;
};

Query runPostgreSql(Connection& conn, std::string_view sql, const std::vector<Value>& params,
                    const ReadOnlyLimits& limits) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(limits.timeoutSeconds);
    // The literals written into the text are read with standard strings: a backslash is a
    // backslash, and only a doubled quote stays inside.
    conn.execute("SET LOCAL standard_conforming_strings = on");
    // Each statement runs under the time left: the query may change the setting while it runs,
    // but the next statement sets it again before it starts.
    auto limitNext = [&] {
        if (limits.timeoutSeconds == 0) {
            conn.execute("SET LOCAL statement_timeout = 0");
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) throw Error("57014", "canceling statement due to statement timeout");
        conn.execute("SET LOCAL statement_timeout = " + std::to_string(left));
    };
    limitNext();
    // With a limit on the rows' bytes the server counts them too, and fails the row that would
    // pass it before sending it: a row of one huge value never reaches this process. The
    // counting column comes last and is dropped here.
    std::string text = withLiteralParams(sql, params);
    if (limits.maxBytes > 0)
        text = "SELECT q.*, CASE WHEN SUM(pg_column_size(q.*)) OVER (ROWS UNBOUNDED PRECEDING) > " +
               std::to_string(limits.maxBytes) + " THEN CAST('" + std::string(kOverLimit) +
               " ' || SUM(pg_column_size(q.*)) OVER (ROWS UNBOUNDED PRECEDING) AS integer) END "
               "AS syncservice_guard FROM (\n" + text + "\n) q";
    conn.execute(kTextSetting, {Value::text(text)});
    conn.execute(kOpenCursor);
    Collector rows(limits);
    if (limits.maxBytes > 0) rows.dropLastColumn();
    Query shape(conn);
    bool first = true;
    std::size_t columns = 0;
    for (;;) {
        limitNext();
        Query chunk(conn);
        chunk.setSql(std::string(kFetch));
        const std::size_t n = chunk.openEach([&](std::span<const Value> row) { rows.add(row); });
        if (first) {
            columns = chunk.columnCount() - (limits.maxBytes > 0 && chunk.columnCount() > 0 ? 1 : 0);
            shape = std::move(chunk);
        }
        first = false;
        if (n == 0) break;
    }
    return Query::detached(shape, std::move(rows.cells()), columns);
}

Query runPostgreSqlCounted(Connection& conn, std::string_view sql, const std::vector<Value>& params,
                           const ReadOnlyLimits& limits) {
    try {
        return runPostgreSql(conn, sql, params, limits);
    } catch (const ResultTooLarge&) {
        throw;
    } catch (const Error& e) {
        // The server's count of the rows' bytes passed the limit.
        if (std::string_view(e.what()).find(kOverLimit) != std::string_view::npos) tooLarge(limits.maxBytes);
        throw;
    }
}

Query runOracle(Connection& conn, std::string_view sql, const std::vector<Value>& params,
                const ReadOnlyLimits& limits) {
    conn.setQueryTimeout(limits.timeoutSeconds);
    Collector rows(limits);
    Query q(conn);
    q.setSql(std::string(sql));
    for (const auto& p : params) q.bind(p);
    q.openEach([&](std::span<const Value> row) { rows.add(row); });
    return Query::detached(q, std::move(rows.cells()));
}

}  // namespace

std::size_t cancelRunningStatements() noexcept { return detail::cancelRunning(); }

std::string withLiteralParams(std::string_view sql, const std::vector<Value>& params) {
    std::string out;
    out.reserve(sql.size() + params.size() * 8);
    std::size_t next = 0;
    const std::size_t n = sql.size();
    std::size_t i = 0;
    auto copyUntil = [&](std::size_t end) {
        out.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;  // a doubled quote stays inside
            while (j < n) {
                if (sql[j] != c) {
                    ++j;
                } else if (j + 1 < n && sql[j + 1] == c) {
                    j += 2;
                } else {
                    break;
                }
            }
            copyUntil(std::min(n, j + 1));
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const auto end = sql.find('\n', i);
            copyUntil(end == std::string_view::npos ? n : end);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const auto end = sql.find("*/", i + 2);
            copyUntil(end == std::string_view::npos ? n : end + 2);
        } else if (c == '?') {
            if (next >= params.size())
                throw Error("07002", "the statement has more parameter markers than values");
            const Value& v = params[next++];
            out += v.isNull() ? std::string("NULL") : quoted(detail::literalText(v));
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    if (next != params.size()) throw Error("07002", "the statement has fewer parameter markers than values");
    return out;
}

Query runReadOnlyQuery(Connection& conn, std::string_view sql, const std::vector<Value>& params,
                       const ReadOnlyLimits& limits) {
    conn.ensureOpen();
    const bool postgres = conn.dialect().kind() == DialectKind::PostgreSQL;
    const auto settings = postgres ? sessionSettings(conn) : std::vector<std::pair<std::string, std::string>>{};
    conn.startTransaction();
    struct Undo {
        Connection& c;
        bool postgres;
        const std::vector<std::pair<std::string, std::string>>& settings;
        ~Undo() {
            c.setQueryTimeout(0);
            c.rollback();
            if (!postgres || !c.connected()) return;
            try {
                restoreSession(c, settings);
            } catch (...) {
                // A session that cannot be put back is not used again: the next use reconnects.
                c.close();
            }
        }
    } undo{conn, postgres, settings};
    conn.execute(conn.dialect().readOnlyTransaction());
    return postgres ? runPostgreSqlCounted(conn, sql, params, limits) : runOracle(conn, sql, params, limits);
}

}  // namespace syncservice::db
