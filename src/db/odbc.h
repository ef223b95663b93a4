#pragma once
// ODBC plumbing shared by the database layer's parts; not for use outside src/db.
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/db.h"
#include "platform/odbc.h"

namespace syncservice::db::detail {

using WString = std::basic_string<SQLWCHAR>;

// UTF-8 <-> UTF-16 (SQLWCHAR). Invalid input becomes U+FFFD; nothing throws.
WString toWide(std::string_view utf8);
void appendUtf8(std::string& out, const SQLWCHAR* w, std::size_t n);
inline std::string toUtf8(const SQLWCHAR* w, std::size_t n) {
    std::string out;
    appendUtf8(out, w, n);
    return out;
}

inline bool succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// The process-wide ODBC environment (ODBC 3, created once, never freed).
SQLHENV environment();

// An Error carrying every diagnostic record of the handle: "[SQLSTATE] message".
Error diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view context);

// A statement handle that frees itself.
class Statement {
public:
    explicit Statement(SQLHDBC dbc);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return h_; }
    Error error(std::string_view context) const { return diagnostics(SQL_HANDLE_STMT, h_, context); }

private:
    SQLHSTMT h_ = SQL_NULL_HSTMT;
};

// One parameter's binding and the buffers that must live until execution ends.
struct ParamSlot {
    ParamDirection direction = ParamDirection::In;
    std::string declaredType;  // from the procedure's parameter list, for output buffers
    Value value;
    WString wide;
    std::string narrow;
    std::vector<SQLWCHAR> wideOut;
    std::int64_t integer = 0;
    double floating = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQLLEN indicator = 0;
    enum class OutKind { Text, Number, DateTime } outKind = OutKind::Text;
};

struct Column {
    std::string name;  // as the driver gives it (compared case-insensitively)
    enum class Fetch { Integer, Decimal, Float, DateTime, Time, Binary, Text } fetch = Fetch::Text;
    SQLSMALLINT sqlType = 0;  // as SQLDescribeCol reports it
    SQLULEN size = 0;         // characters, or digits of a number
    SQLSMALLINT digits = 0;   // scale of a number
};

// What a statement run gives back.
struct Result {
    std::vector<Column> columns;
    std::vector<Value> cells;  // row-major
    std::size_t rows = 0;
    std::int64_t affected = -1;
};

// Takes a result's rows one at a time instead of keeping them in Result::cells: `columns` once,
// before the first row, then `row` for every row (the vector is reused for the next row).
struct RowSink {
    std::function<void(const std::vector<Column>&)> columns;
    std::function<void(std::vector<Value>&)> row;
};

// Runs one statement on the connection: binds the slots (inputs, and outputs for Oracle's
// procedure calls), executes, fetches every row when wantRows (into Result::cells, or handed to
// `sink` when given), and reads output slots back into slot.value. Marks the connection lost when
// the driver says so.
Result run(Connection& conn, std::string_view sql, std::vector<ParamSlot>& slots, bool wantRows,
           const RowSink* sink = nullptr);

// Cancels every statement executing or fetching now, on any connection; returns how many.
std::size_t cancelRunning() noexcept;

// The text a value is sent as when the server is to type it from its context (no quotes).
std::string literalText(const Value& v);

// A decimal written by a driver ("12,50", ".5", "-3") as '.'-text ("12.50", "0.5", "-3"), or
// empty when the text is not a plain decimal.
std::string normaliseDecimal(std::string_view driverText);

}  // namespace syncservice::db::detail

namespace syncservice::db {

struct Connection::Impl {
    ConnectionParams params;
    const Dialect* dialect = nullptr;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    bool inTransaction = false;
    // The connection went while a transaction was open: its statements are gone, and nothing
    // may run (on a new connection, in autocommit) until the caller has rolled back.
    bool transactionLost = false;
    // Seconds a statement may run before the driver cancels it; 0: no limit.
    unsigned queryTimeoutSeconds = 0;

    // Statements prepared on this connection for reuse, by text, most recently used first; at
    // most `preparedCapacity` (0: none kept). Freed when the connection closes.
    struct Prepared {
        std::string sql;
        std::unique_ptr<detail::Statement> statement;
        unsigned timeout = 0;  // the time limit set on the handle
    };
    std::list<Prepared> prepared;
    std::unordered_map<std::string_view, std::list<Prepared>::iterator> preparedByText;
    std::size_t preparedCapacity = 0;
    // The prepared handle of `sql`, prepared now when not kept yet; throws Error when the
    // driver refuses it (nothing is kept then).
    Prepared& preparedFor(std::string_view sql);
    void forgetPrepared(std::string_view sql) noexcept;
    void clearPrepared() noexcept;

    void open();
    void close() noexcept;
    // After a failed call: drops the handle when the driver reports the connection as gone, so
    // that the next use reconnects. Returns true when it did.
    bool dropIfLost(const Error& e) noexcept;
};

}  // namespace syncservice::db
