#pragma once
// The service's database layer over ODBC. One code path for Oracle (Oracle's ODBC driver) and
// PostgreSQL (psqlODBC, the stand-in ERP); the few constructs that differ go through Dialect.
// Values from outside are always bound as parameters ('?' markers), never spliced into SQL.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/regional.h"

namespace syncservice {
class Settings;
}

namespace syncservice::db {

// A database error: the driver's diagnostic text (SQLSTATE and message).
class Error : public std::runtime_error {
public:
    Error(std::string sqlState, const std::string& message)
        : std::runtime_error(message), sqlState_(std::move(sqlState)) {}
    const std::string& sqlState() const { return sqlState_; }
    // The named statement that failed ("domain.name"), when a call context ran it; not part of the
    // message, which logs and devices see as the driver gave it.
    const std::string& statement() const { return statement_; }
    void setStatement(std::string name) { statement_ = std::move(name); }

private:
    std::string sqlState_;
    std::string statement_;
};

enum class DialectKind { Oracle, PostgreSQL };

// A bound parameter or a fetched column value.
class Value {
public:
    using DateTime = regional::DateTime;
    enum class Kind { Null, Text, Integer, Float, Decimal, DateTime };

    Value() = default;  // NULL
    static Value null() { return {}; }
    static Value text(std::string s);          // empty text binds as NULL (Oracle's rule)
    static Value integer(std::int64_t v);
    static Value floating(double v);
    static Value decimal(std::string plain);   // exact decimal as '.'-text ("12.50")
    static Value dateTime(const DateTime& dt);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }

    // The column's text form with the service's regional settings: integers plain, decimals with
    // a comma and the shortest round-trip digits, dates dd/mm/yyyy, date-times
    // dd/mm/yyyy hh:nn:ss (date alone at midnight), NULL as "".
    std::string asText() const;
    std::optional<std::int64_t> asInteger() const;  // nullopt for NULL; throws if not numeric
    std::optional<double> asDouble() const;
    std::optional<DateTime> asDateTime() const;

    // Raw payload for the layer's own use.
    const std::string& raw() const { return text_; }
    std::int64_t rawInteger() const { return int_; }
    double rawDouble() const { return dbl_; }
    const DateTime& rawDateTime() const { return dt_; }

private:
    Kind kind_ = Kind::Null;
    std::string text_;
    std::int64_t int_ = 0;
    double dbl_ = 0;
    DateTime dt_{};
};

struct ConnectionParams {
    std::string database;   // "Database": Oracle TNS alias / PostgreSQL database name
    std::string userName;   // "User_Name"
    std::string password;   // "Password"; never logged
    std::string driver;     // ODBC driver name, e.g. "PostgreSQL Unicode" or "Oracle 21 ODBC driver"
    std::string extra;      // further connection string attributes, e.g. "Server=127.0.0.1;Port=54329"
    DialectKind dialect = DialectKind::PostgreSQL;
    // Oracle only: the folder holding tnsnames.ora (the base folder); exported as TNS_ADMIN
    // before the first Oracle connection when the environment does not set it already.
    std::string tnsAdmin;
    // Statements kept prepared per connection for reuse (setting "statement-cache", 0: none).
    std::size_t statementCache = 64;

    // driver, dialect and extra from settings ("odbc-driver", "db-dialect", "odbc-extra",
    // "statement-cache");
    // tnsAdmin from the settings' base folder. Throws std::invalid_argument for an unknown
    // dialect name (known: "oracle", "postgresql").
    static ConnectionParams fromSettings(const Settings& s, std::string database, std::string user,
                                         std::string password);
    // The ODBC connection string. The password is always braced ('}' doubled); other values are
    // written plain, braced (Oracle) or refused (PostgreSQL) when they hold ';', '{' or '}', so
    // that no value can add attributes.
    // Oracle: DRIVER, DBQ (the TNS alias), UID, PWD. PostgreSQL: DRIVER, Database, UID, PWD and
    // statement-level rollback inside transactions, as Oracle behaves.
    std::string connectionString() const;
};

class Dialect;
class Query;

class Connection {
public:
    explicit Connection(ConnectionParams params);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open();           // throws Error; no-op when connected
    void close() noexcept;
    bool connected() const;
    // Reconnects after a failed or lost connection. When the connection was lost inside a
    // transaction, throws until rollback() acknowledges the loss, so that the rest of the
    // transaction never runs in autocommit on a new connection.
    void ensureOpen();

    // Autocommit unless a transaction is open.
    void startTransaction();
    void commit();              // throws when the transaction was lost with its connection
    void rollback() noexcept;
    bool inTransaction() const;

    const Dialect& dialect() const;
    const ConnectionParams& params() const;

    // Statements run from now on are cancelled by the driver after `seconds` (0: no limit).
    void setQueryTimeout(unsigned seconds);
    unsigned queryTimeout() const;

    // Shorthands: run one statement with parameters.
    std::int64_t execute(std::string_view sql, const std::vector<Value>& params = {});

    struct Impl;
    Impl& impl();

private:
    std::unique_ptr<Impl> impl_;
};

// A result set fetched completely into memory.
class Query {
public:
    explicit Query(Connection& conn);
    explicit Query(Connection* conn);  // null: attached later
    ~Query();
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;

    // Runs later statements on `conn`; null leaves the query without one (running it then
    // throws). Rows already fetched stay.
    void attach(Connection* conn);

    void setSql(std::string sql);
    const std::string& sql() const;
    void clearParams();
    Query& bind(Value v);                 // next '?' position
    Query& bind(std::string_view text) { return bind(Value::text(std::string(text))); }

    void open();                          // runs the statement and fetches every row
    // Runs the statement and hands each row to `each` as it is fetched, keeping none: the
    // columns (column(), columnName()) are known from the first row on, and stay afterwards with
    // no rows. Returns the number of rows.
    std::size_t openEach(const std::function<void(std::span<const Value> row)>& each);
    // A result set of `cells` (row-major) with the columns of `shape`, on shape's connection;
    // nothing runs. For rows kept elsewhere and read through a Query.
    static Query detached(const Query& shape, std::vector<Value> cells);
    // The same with only shape's first `columns` columns (cells hold that many per row).
    static Query detached(const Query& shape, std::vector<Value> cells, std::size_t columns);
    // The same with columns given by name (described as texts).
    static Query detached(Connection& conn, const std::vector<std::string>& names, std::vector<Value> cells);
    std::int64_t execute();               // runs a statement without a result set; rows affected
    void close() noexcept;

    std::size_t rowCount() const;
    bool empty() const { return rowCount() == 0; }
    std::size_t columnCount() const;
    const std::string& columnName(std::size_t i) const;
    // A column's type as the result set describes it.
    struct ColumnType {
        enum class Kind { Integer, Decimal, Float, DateTime, Time, Binary, Text } kind = Kind::Text;
        std::size_t size = 0;  // characters of a text, digits of a number (0: unknown)
        int scale = 0;         // decimals of a number
    };
    ColumnType columnType(std::size_t i) const;
    // Column index by name, compared case-insensitively; throws Error when missing.
    std::size_t column(std::string_view name) const;
    std::optional<std::size_t> findColumn(std::string_view name) const;

    const Value& value(std::size_t row, std::size_t col) const;
    const Value& value(std::size_t row, std::string_view colName) const;
    std::string text(std::size_t row, std::string_view colName) const {
        return value(row, colName).asText();
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

enum class ParamDirection { In, Out, InOut };

struct ProcParam {
    std::string name;
    ParamDirection direction = ParamDirection::In;
    std::string type;  // database type name as reported by the catalogue
};

// A stored procedure addressed by position: prepare() reads the ordered parameter list from the
// database; unset IN positions are NULL; OUT and IN/OUT values are read back by position.
class StoredProc {
public:
    StoredProc(Connection& conn, std::string package, std::string procedure);
    ~StoredProc();

    void prepare();
    const std::vector<ProcParam>& params() const;
    void set(std::size_t position, Value v);  // 0-based
    void execute();
    // Runs with the given positions set and every other position without a value (NULL), whatever
    // an earlier run set there.
    void execute(std::initializer_list<std::pair<std::size_t, Value>> values);
    const Value& get(std::size_t position) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The constructs that Oracle and PostgreSQL(+orafce) do not share.
class Dialect {
public:
    virtual ~Dialect() = default;
    virtual DialectKind kind() const = 0;
    // Row-number column of the paging frame: "ROWNUM" / "ROW_NUMBER() OVER ()".
    virtual std::string rowNumber() const = 0;
    // "First row only": a WHERE condition (Oracle "ROWNUM = 1") or a trailing clause ("LIMIT 1").
    virtual std::string firstRowCondition() const = 0;   // "" when the dialect uses a suffix
    virtual std::string firstRowSuffix() const = 0;      // "" when the dialect uses a condition
    // Next value of a sequence whose name was checked by isIdentifier().
    virtual std::string nextValue(std::string_view sequence) const = 0;
    // The database's current date-time.
    virtual std::string now() const = 0;
    // First statement of a transaction that may only read: nothing it runs can write.
    virtual std::string readOnlyTransaction() const { return "SET TRANSACTION READ ONLY"; }
    // A statement that only proves the connection still answers (pooled connections left idle).
    std::string aliveCheck() const { return "SELECT 1 FROM DUAL"; }
    // The most markers one "IN (...)" list may hold: Oracle refuses more than 1,000 expressions
    // in a list; PostgreSQL takes any number, and this bounds the parameters of one statement.
    virtual std::size_t maxListKeys() const = 0;
    // Wraps a whole SELECT so that it yields its first row only.
    virtual std::string firstRowOnly(std::string_view select) const;
    // Statement that calls pkg.proc with n parameter markers (an empty package: a stand-alone
    // procedure). Throws Error for names that are not identifiers.
    virtual std::string callProcedure(std::string_view package, std::string_view procedure,
                                      std::size_t nparams) const = 0;
    // The same with the parameter list read by StoredProc::prepare(); PostgreSQL casts each
    // marker to the declared type.
    virtual std::string callProcedure(std::string_view package, std::string_view procedure,
                                      const std::vector<ProcParam>& params) const;
    // True when the OUT and IN/OUT values come back as one result row (PostgreSQL's CALL),
    // false when they come back through output parameters (Oracle's anonymous block).
    virtual bool procedureOutputsAsRow() const = 0;
    // Statement that lists a procedure's parameters (name, direction "IN" / "OUT" / "IN/OUT",
    // type) in order; binds the package (empty: none) and procedure names as two parameters.
    virtual std::string procedureParameters() const = 0;
    // Savepoints inside a transaction, for a name that passes isIdentifier(): "SAVEPOINT x",
    // "ROLLBACK TO SAVEPOINT x" on both; releasing one is "RELEASE SAVEPOINT x" on PostgreSQL
    // and "" on Oracle, which has no such statement (its savepoints end with the transaction).
    std::string savepoint(std::string_view name) const;
    std::string rollbackToSavepoint(std::string_view name) const;
    virtual std::string releaseSavepoint(std::string_view name) const = 0;
};

// A query that a device wrote or completed (a search of its own, conditions appended to a stored
// statement), run so that the database itself holds it to one read-only statement:
//  - inside a read-only transaction that is always rolled back;
//  - PostgreSQL: the text (values written into it as quoted literals, which the server types from
//    their place exactly as it types the untyped values the layer binds) travels as a bound value
//    and is opened as a cursor by the server, which refuses more than one statement and anything
//    that returns no rows; the rows are fetched in chunks, each under a statement time limit set
//    by the service (SET LOCAL) right before it, so nothing the query changes can lift it;
//  - Oracle: the driver runs one statement per call, with the driver's query time limit;
//  - afterwards the database session is put back as it was before the query (PostgreSQL: cursors,
//    LISTEN, advisory locks, role and settings; Oracle: the rollback ends all it can change).
struct ReadOnlyLimits {
    unsigned timeoutSeconds = 0;  // the whole query, 0: none
    std::size_t maxBytes = 0;     // bytes of the rows held (values and their texts), 0: none
    // Asked for the bytes held in all, each time they pass another MiB: false refuses the query
    // (the process's memory budget has no room left).
    std::function<bool(std::size_t bytes)> hold;
};
// The rows went past ReadOnlyLimits::maxBytes. SQLSTATE 54000 (program limit exceeded).
class ResultTooLarge : public Error {
public:
    using Error::Error;
};
// The rows of `sql` (its '?' markers take `params` in order), detached from the connection.
Query runReadOnlyQuery(Connection& conn, std::string_view sql, const std::vector<Value>& params,
                       const ReadOnlyLimits& limits);
// `sql` with its '?' markers outside literals, quoted names and comments replaced by `params` as
// PostgreSQL literals ('text' with quotes doubled, NULL). Throws Error when the counts differ.
std::string withLiteralParams(std::string_view sql, const std::vector<Value>& params);

// Asks the driver to cancel every statement running now, on any connection (the process is
// stopping and its calls are past their grace): the database stops working for them, and the
// calls fail. Returns how many statements were running.
std::size_t cancelRunningStatements() noexcept;

// Statements this process has sent to the database to run (each execution of a prepared
// statement counts once), on every connection; /metrics shows it.
std::uint64_t statementsRun() noexcept;

const Dialect& dialectFor(DialectKind kind);

// One statement the dialect writes, with sample names and parameter counts.
struct StatementForm {
    std::string name;
    std::string sql;
};
// Every kind of statement the dialect writes by itself (procedure calls and their parameter
// lists, sequences, the current date-time, "first row only"): the test command parses the Oracle
// ones with Oracle's grammar. A new construct of the dialect adds its forms here.
std::vector<StatementForm> statementForms(const Dialect& dialect);
// A strict identifier: letters, digits, '_', '$', '#', optionally one "schema." prefix, starting
// with a letter, at most 128 characters.
bool isIdentifier(std::string_view name);

}  // namespace syncservice::db
