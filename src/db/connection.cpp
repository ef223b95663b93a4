/*
 * Builds ODBC connections from settings and runs statements over them. ConnectionParams turns
 * settings into a connection string. Connection::Impl owns the handle, the transaction flags and a
 * most-recently-used cache of prepared statements keyed by SQL text. Connection layers the
 * transaction rules on top, including a lost-in-transaction state that blocks reconnection until
 * rollback(). Query and StoredProc keep their SQL and bound values and pass them to detail::run;
 * Query holds the fetched cells row-major, and StoredProc first reads the procedure's parameter
 * list from the catalogue, then maps outputs back by position.
 */
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "common/settings.h"
#include "common/text.h"
#include "db/db.h"
#include "db/odbc.h"
#include "platform/process.h"

namespace syncservice::db {
namespace {

// Each '}' is doubled so the driver reads it as a literal brace, not the end of the value: a}b
// becomes {a}}b}.
std::string braced(std::string_view v) {
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

// Matches the two known names without regard to case; anything else, empty included, throws with
// the name as given.
DialectKind parseDialect(const std::string& name) {
    std::string n = lowerAscii(name);
    if (n == "oracle") return DialectKind::Oracle;
    if (n == "postgresql") return DialectKind::PostgreSQL;
    throw std::invalid_argument("setting db-dialect must be \"oracle\" or \"postgresql\", not \"" + name + "\"");
}

// Oracle's client reads TNS_ADMIN and NLS_LANG from the environment. They are set once, before
// the first Oracle connection (at start-up, before any session thread exists), and only when
// the environment does not name them already.
void prepareOracleClient(const std::string& tnsAdmin) {
    // call_once makes the change at most once per process; a later call with a different tnsAdmin
    // is ignored.
    static std::once_flag once;
    std::call_once(once, [&] {
        if (!tnsAdmin.empty()) platform::setEnvironmentDefault("TNS_ADMIN", tnsAdmin);
        platform::setEnvironmentDefault("NLS_LANG", "BRAZILIAN PORTUGUESE_BRAZIL.AL32UTF8");
    });
}

}  // namespace

// --- ConnectionParams -------------------------------------------------------------------------

ConnectionParams ConnectionParams::fromSettings(const Settings& s, std::string database,
                                                std::string user, std::string password) {
    // The credentials are taken as given; an unknown dialect throws before the driver default is
    // chosen.
    ConnectionParams p;
    p.database = std::move(database);
    p.userName = std::move(user);
    p.password = std::move(password);
    p.dialect = parseDialect(s.get("db-dialect", "oracle"));
    p.driver = s.get("odbc-driver");
    // An absent or empty odbc-driver falls back to a default per dialect.
    if (p.driver.empty())
        p.driver = p.dialect == DialectKind::Oracle ? "Oracle 21 ODBC driver" : "PostgreSQL Unicode";
    p.extra = s.get("odbc-extra");
    // The clamp is done in int64 before the cast, so a negative setting becomes 0 instead of
    // wrapping to a huge size_t.
    p.statementCache = static_cast<std::size_t>(std::max<std::int64_t>(s.getInt("statement-cache", 64), 0));
    // Recorded for both dialects; open() uses it for Oracle only.
    p.tnsAdmin = s.baseDir().string();
    return p;
}

std::string ConnectionParams::connectionString() const {
    // A value is written plain when it cannot end the attribute early; otherwise braced, with
    // '}' doubled. psqlODBC reads braces only in PWD, so there an unsafe user or database name
    // is refused rather than passed on in a form that could add attributes.
    auto attr = [&](std::string_view key, std::string_view value, bool alwaysBrace) {
        // Unsafe means a ';', '{' or '}' anywhere, or a leading or trailing blank. Example: user
        // a;b becomes UID={a;b}; on Oracle and throws 08001 on PostgreSQL.
        bool unsafe = value.find_first_of(";{}") != std::string_view::npos ||
                      (!value.empty() && (value.front() == ' ' || value.back() == ' '));
        if (!unsafe && !alwaysBrace) return std::string(key) + "=" + std::string(value) + ";";
        if (unsafe && !alwaysBrace && dialect == DialectKind::PostgreSQL)
            throw Error("08001", "the connection attribute " + std::string(key) +
                                     " cannot hold ';', '{', '}' or surrounding blanks");
        return std::string(key) + "=" + braced(value) + ";";
    };
    // DRIVER and PWD are braced even when plain. The order is DRIVER, database, UID, PWD, then the
    // dialect's extras, then extra.
    std::string cs = attr("DRIVER", driver, true);
    cs += attr(dialect == DialectKind::Oracle ? "DBQ" : "Database", database, false);
    cs += attr("UID", userName, false);
    cs += attr("PWD", password, true);
    if (dialect == DialectKind::PostgreSQL) {
        // Statement-level rollback: a failed statement inside a transaction undoes itself only
        // and the transaction goes on, as on Oracle (psqlODBC's default would end it).
        cs += "Protocol=7.4-2;";
    }
    // extra goes in as written, last, and is given a closing ';' when it lacks one.
    if (!extra.empty()) {
        cs += extra;
        if (cs.back() != ';') cs += ';';
    }
    return cs;
}

// --- Connection::Impl ---------------------------------------------------------------------------

void Connection::Impl::open() {
    // Returns at once when connected, so ensureOpen() can call it before every use.
    if (connected) return;
    // The Oracle environment must be set before the first Oracle handle is allocated.
    if (params.dialect == DialectKind::Oracle) prepareOracleClient(params.tnsAdmin);
    // The handle stays in a local until the connect succeeds; dbc is assigned only after success.
    SQLHDBC h = SQL_NULL_HDBC;
    if (!detail::succeeded(SQLAllocHandle(SQL_HANDLE_DBC, detail::environment(), &h)))
        throw detail::diagnostics(SQL_HANDLE_ENV, detail::environment(), "allocating a connection");
    // The 30-second login timeout travels in the pointer argument, as ODBC passes integer
    // attributes.
    SQLSetConnectAttr(h, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    detail::WString cs = detail::toWide(params.connectionString());
    SQLSMALLINT outLen = 0;
    // SQL_DRIVER_NOPROMPT keeps the driver from prompting; no completed connection string is asked
    // for.
    SQLRETURN r = SQLDriverConnectW(h, nullptr, cs.data(), static_cast<SQLSMALLINT>(cs.size()), nullptr,
                                    0, &outLen, SQL_DRIVER_NOPROMPT);
    // The wide copy held the password: wipe it.
    std::fill(cs.begin(), cs.end(), SQLWCHAR{0});
    if (!detail::succeeded(r)) {
        // Diagnostics are read before the handle is freed, because freeing it discards them.
        Error e = detail::diagnostics(SQL_HANDLE_DBC, h, "connecting");
        SQLFreeHandle(SQL_HANDLE_DBC, h);
        throw e;
    }
    dbc = h;
    connected = true;
    // A fresh connection is in autocommit, so no transaction can be open.
    inTransaction = false;
}

// Prepared statements go first, as they hang off the handle; an open transaction is rolled back
// before disconnecting. transactionLost is left alone, so a loss that dropIfLost recorded survives
// the close it causes. Calling it again only resets the flags.
void Connection::Impl::close() noexcept {
    clearPrepared();
    if (dbc != SQL_NULL_HDBC) {
        if (inTransaction) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    dbc = SQL_NULL_HDBC;
    connected = false;
    inTransaction = false;
}

// A hit moves the node to the front with splice, which keeps list iterators, and so the map's
// entries, valid. A miss prepares first and evicts only after preparing succeeded, so a bad
// statement leaves the cache unchanged. The map is keyed by the node's own copy of the text.
Connection::Impl::Prepared& Connection::Impl::preparedFor(std::string_view sql) {
    if (auto it = preparedByText.find(sql); it != preparedByText.end()) {
        prepared.splice(prepared.begin(), prepared, it->second);
        return prepared.front();
    }
    Prepared p;
    p.sql.assign(sql);
    p.statement = std::make_unique<detail::Statement>(dbc);
    const detail::WString wsql = detail::toWide(sql);
    if (!detail::succeeded(SQLPrepareW(p.statement->get(), const_cast<SQLWCHAR*>(wsql.data()),
                                       static_cast<SQLINTEGER>(wsql.size()))))
        throw p.statement->error("preparing a statement");
    // Evicts from the least recently used end. Example: with capacity 2 and two cached, a third
    // evicts one. With capacity 0 the loop empties the list, so only the newest statement is kept.
    while (!prepared.empty() && prepared.size() >= preparedCapacity) {
        preparedByText.erase(prepared.back().sql);
        prepared.pop_back();
    }
    prepared.push_front(std::move(p));
    preparedByText.emplace(prepared.front().sql, prepared.begin());
    return prepared.front();
}

// Unknown text is ignored; the map entry is erased before the node it points to.
void Connection::Impl::forgetPrepared(std::string_view sql) noexcept {
    auto it = preparedByText.find(sql);
    if (it == preparedByText.end()) return;
    auto node = it->second;
    preparedByText.erase(it);
    prepared.erase(node);
}

void Connection::Impl::clearPrepared() noexcept {
    preparedByText.clear();
    prepared.clear();
}

// Treats the connection as gone for SQLSTATE class 08, or else when the driver reports the
// connection dead. A loss inside a transaction sets transactionLost, which ensureOpen() and
// commit() check, so the rest of the work cannot run on a fresh autocommit connection. Returns
// false when already disconnected.
bool Connection::Impl::dropIfLost(const Error& e) noexcept {
    if (!connected) return false;
    // rfind at position 0 is a prefix test: 08S01 matches, 42000 does not.
    bool lost = e.sqlState().rfind("08", 0) == 0;
    if (!lost) {
        // If the attribute cannot be read, dead stays false and the connection is kept.
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (detail::succeeded(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
            lost = dead == SQL_CD_TRUE;
    }
    if (lost) {
        if (inTransaction) transactionLost = true;
        close();
    }
    return lost;
}

// --- Connection -------------------------------------------------------------------------------

Connection::Connection(ConnectionParams params) : impl_(std::make_unique<Impl>()) {
    // The cache capacity comes from params here and is what preparedFor enforces.
    impl_->params = std::move(params);
    impl_->dialect = &dialectFor(impl_->params.dialect);
    impl_->preparedCapacity = impl_->params.statementCache;
}

// Closing rolls back any open transaction before the handle goes.
Connection::~Connection() { impl_->close(); }

void Connection::open() { impl_->open(); }
void Connection::close() noexcept { impl_->close(); }
bool Connection::connected() const { return impl_->connected; }
void Connection::ensureOpen() {
    // Checked before open(), which on its own would quietly reconnect after dropIfLost closed the
    // handle.
    if (impl_->transactionLost)
        throw Error("08003", "the connection was lost inside a transaction; roll it back first");
    impl_->open();
}
void Connection::setQueryTimeout(unsigned seconds) { impl_->queryTimeoutSeconds = seconds; }
unsigned Connection::queryTimeout() const { return impl_->queryTimeoutSeconds; }

// A lost transaction counts as open until rollback() clears it, so callers still treat the work as
// unfinished.
bool Connection::inTransaction() const { return impl_->inTransaction || impl_->transactionLost; }
const Dialect& Connection::dialect() const { return *impl_->dialect; }
const ConnectionParams& Connection::params() const { return impl_->params; }
Connection::Impl& Connection::impl() { return *impl_; }

void Connection::startTransaction() {
    // Checked before ensureOpen(), so a second start neither reconnects nor touches autocommit.
    if (impl_->inTransaction) throw Error("25000", "a transaction is already open");
    ensureOpen();
    // A transaction here is autocommit switched off; the server begins it with the next statement.
    SQLRETURN r = SQLSetConnectAttr(impl_->dbc, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!detail::succeeded(r)) {
        Error e = detail::diagnostics(SQL_HANDLE_DBC, impl_->dbc, "starting a transaction");
        // inTransaction is still false, so a lost connection is closed without recording a lost
        // transaction.
        impl_->dropIfLost(e);
        throw e;
    }
    impl_->inTransaction = true;
}

void Connection::commit() {
    // The loss is reported once: the flag is cleared before throwing, so the next ensureOpen() may
    // reconnect.
    if (impl_->transactionLost) {
        impl_->transactionLost = false;
        throw Error("08003", "the connection was lost inside the transaction: nothing was committed");
    }
    if (!impl_->inTransaction) throw Error("25000", "no transaction is open");
    SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, impl_->dbc, SQL_COMMIT);
    std::optional<Error> failure;
    // Captured before the autocommit call below, which would reset the handle's diagnostics.
    if (!detail::succeeded(r)) failure = detail::diagnostics(SQL_HANDLE_DBC, impl_->dbc, "committing");
    impl_->inTransaction = false;
    SQLSetConnectAttr(impl_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (failure) {
        // A failed commit leaves nothing committed; the transaction is over either way.
        SQLEndTran(SQL_HANDLE_DBC, impl_->dbc, SQL_ROLLBACK);
        // Runs with inTransaction already false, so a lost commit closes the connection without
        // setting transactionLost.
        impl_->dropIfLost(*failure);
        throw *failure;
    }
}

void Connection::rollback() noexcept {
    // Clearing the flag is the acknowledgement ensureOpen() waits for after a lost transaction.
    // Without an open transaction or connection only the flags are reset.
    impl_->transactionLost = false;
    if (!impl_->inTransaction || !impl_->connected) {
        impl_->inTransaction = false;
        return;
    }
    SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, impl_->dbc, SQL_ROLLBACK);
    impl_->inTransaction = false;
    if (!detail::succeeded(r)) {
        // The server ends the transaction when the connection goes; start afresh next time.
        impl_->close();
        return;
    }
    SQLSetConnectAttr(impl_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

// A throwaway Query runs the statement; the count comes from Query::execute, so a negative count
// is 0.
std::int64_t Connection::execute(std::string_view sql, const std::vector<Value>& params) {
    Query q(*this);
    q.setSql(std::string(sql));
    for (const auto& v : params) q.bind(v);
    return q.execute();
}

// --- Query ------------------------------------------------------------------------------------

struct Query::Impl {
    // May be null; running then throws 08003 through attached().
    Connection* conn = nullptr;
    std::string sql;
    std::vector<Value> params;
    // Columns, row count and row-major cells of the last run; emptied before every run.
    detail::Result result;
};

Query::Query(Connection& conn) : impl_(std::make_unique<Impl>()) { impl_->conn = &conn; }
Query::Query(Connection* conn) : impl_(std::make_unique<Impl>()) { impl_->conn = conn; }
Query::~Query() = default;
Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;

void Query::attach(Connection* conn) { impl_->conn = conn; }

namespace {
Connection& attached(Connection* conn) {
    if (!conn) throw Error("08003", "the query has no database connection");
    return *conn;
}
}  // namespace

// Bindings are dropped with the old text, so bind after setSql; bindings made earlier are lost.
void Query::setSql(std::string sql) {
    impl_->sql = std::move(sql);
    impl_->params.clear();
    impl_->result = {};
}
const std::string& Query::sql() const { return impl_->sql; }
void Query::clearParams() { impl_->params.clear(); }

Query& Query::bind(Value v) {
    impl_->params.push_back(std::move(v));
    return *this;
}

namespace {
// One slot per bound value, in binding order; the bindings stay in the query, so a reopen reruns
// them.
std::vector<detail::ParamSlot> inputSlots(const std::vector<Value>& params) {
    std::vector<detail::ParamSlot> slots(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) slots[i].value = params[i];
    return slots;
}
}  // namespace

void Query::open() {
    // Cleared first, so a failing run leaves the query empty rather than holding the previous
    // rows.
    impl_->result = {};
    auto slots = inputSlots(impl_->params);
    impl_->result = detail::run(attached(impl_->conn), impl_->sql, slots, true);
}

std::size_t Query::openEach(const std::function<void(std::span<const Value> row)>& each) {
    impl_->result = {};
    auto slots = inputSlots(impl_->params);
    detail::RowSink sink;
    // The sink stores columns when they arrive, so column() and findColumn() work inside `each`;
    // rows are passed on and not kept.
    sink.columns = [this](const std::vector<detail::Column>& columns) { impl_->result.columns = columns; };
    sink.row = [&each](std::vector<Value>& row) { each(std::span<const Value>(row)); };
    auto res = detail::run(attached(impl_->conn), impl_->sql, slots, true, &sink);
    impl_->result.columns = std::move(res.columns);
    // No cells are kept, so rowCount() is 0 afterwards even though the return value counts the
    // rows.
    impl_->result.rows = 0;
    return res.rows;
}

Query Query::detached(const Query& shape, std::vector<Value> cells) {
    return detached(shape, std::move(cells), shape.impl_->result.columns.size());
}

Query Query::detached(const Query& shape, std::vector<Value> cells, std::size_t columns) {
    // The rows are read only: the connection pointer is carried, never used (with a pool it may
    // be lent to another session by the time a kept snapshot is read).
    Query q(shape.impl_->conn);
    const auto& all = shape.impl_->result.columns;
    // Takes the first `columns` columns, capped at the number the shape has.
    q.impl_->result.columns.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(columns, all.size())));
    const std::size_t n = q.impl_->result.columns.size();
    // Cells must fill whole rows: 3 columns and 7 cells throws, 6 cells makes 2 rows. With no
    // columns only an empty list is accepted.
    if (n == 0 ? !cells.empty() : cells.size() % n != 0)
        throw std::invalid_argument("detached rows do not fill whole rows of the columns");
    q.impl_->result.rows = n == 0 ? 0 : cells.size() / n;
    q.impl_->result.cells = std::move(cells);
    return q;
}

Query Query::detached(Connection& conn, const std::vector<std::string>& names, std::vector<Value> cells) {
    Query shape(conn);
    // Columns carry only a name; the other Column fields keep their defaults.
    for (const auto& name : names) shape.impl_->result.columns.push_back(detail::Column{name});
    return detached(shape, std::move(cells));
}

std::int64_t Query::execute() {
    impl_->result = {};
    auto slots = inputSlots(impl_->params);
    auto res = detail::run(attached(impl_->conn), impl_->sql, slots, false);
    // A negative count from run comes back as 0.
    return res.affected < 0 ? 0 : res.affected;
}

void Query::close() noexcept { impl_->result = {}; }

std::size_t Query::rowCount() const { return impl_->result.rows; }
std::size_t Query::columnCount() const { return impl_->result.columns.size(); }

Query::ColumnType Query::columnType(std::size_t i) const {
    // at() throws std::out_of_range for a bad index.
    const auto& c = impl_->result.columns.at(i);
    ColumnType t;
    using F = detail::Column::Fetch;
    using K = ColumnType::Kind;
    switch (c.fetch) {
    case F::Integer: t.kind = K::Integer; break;
    case F::Decimal: t.kind = K::Decimal; break;
    case F::Float: t.kind = K::Float; break;
    case F::DateTime: t.kind = K::DateTime; break;
    case F::Time: t.kind = K::Time; break;
    case F::Binary: t.kind = K::Binary; break;
    case F::Text: t.kind = K::Text; break;
    }
    t.size = static_cast<std::size_t>(c.size);
    t.scale = c.digits;
    return t;
}

const std::string& Query::columnName(std::size_t i) const {
    if (i >= impl_->result.columns.size()) throw std::out_of_range("column index out of range");
    return impl_->result.columns[i].name;
}

// A linear scan; with duplicate names the first match wins.
std::optional<std::size_t> Query::findColumn(std::string_view name) const {
    const auto& cols = impl_->result.columns;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (equalsNoCase(cols[i].name, name)) return i;
    }
    return std::nullopt;
}

std::size_t Query::column(std::string_view name) const {
    if (auto i = findColumn(name)) return *i;
    throw Error("42S22", "column \"" + std::string(name) + "\" not found");
}

const Value& Query::value(std::size_t row, std::size_t col) const {
    const auto& r = impl_->result;
    if (row >= r.rows || col >= r.columns.size()) throw std::out_of_range("row or column out of range");
    // Row-major: with 3 columns, row 2 column 1 is cell 7.
    return r.cells[row * r.columns.size() + col];
}

const Value& Query::value(std::size_t row, std::string_view colName) const {
    return value(row, column(colName));
}

// --- StoredProc -------------------------------------------------------------------------------

struct StoredProc::Impl {
    Connection* conn = nullptr;
    std::string package, procedure;
    // Set by prepare(); set() and execute() prepare on first use.
    bool prepared = false;
    std::vector<ProcParam> params;
    // One per parameter: inputs before a run, the OUT and IN/OUT results after it.
    std::vector<Value> values;
};

StoredProc::StoredProc(Connection& conn, std::string package, std::string procedure)
    : impl_(std::make_unique<Impl>()) {
    impl_->conn = &conn;
    impl_->package = std::move(package);
    impl_->procedure = std::move(procedure);
}

StoredProc::~StoredProc() = default;

void StoredProc::prepare() {
    const Dialect& d = impl_->conn->dialect();
    // Rendering the call checks both names before anything reaches the database.
    (void)d.callProcedure(impl_->package, impl_->procedure, 0);
    Query q(*impl_->conn);
    q.setSql(d.procedureParameters());
    q.bind(Value::text(impl_->package)).bind(Value::text(impl_->procedure));
    // The rows list parameters in order; columns 0, 1 and 2 are name, direction and type.
    q.open();
    std::vector<ProcParam> params;
    for (std::size_t r = 0; r < q.rowCount(); ++r) {
        ProcParam p;
        p.name = q.value(r, 0).asText();
        std::string dir = q.value(r, 1).asText();
        // Any direction other than OUT or IN/OUT counts as IN.
        p.direction = dir == "OUT" ? ParamDirection::Out
                      : dir == "IN/OUT" ? ParamDirection::InOut
                                        : ParamDirection::In;
        p.type = q.value(r, 2).asText();
        params.push_back(std::move(p));
    }
    if (params.empty()) {
        // A procedure without parameters is listed with none; a missing one is an error.
        Query exists(*impl_->conn);
        std::string name = impl_->package.empty() ? impl_->procedure : impl_->package + "." + impl_->procedure;
        // Only PostgreSQL checks; on Oracle an empty list is accepted as it stands.
        if (d.kind() == DialectKind::PostgreSQL) {
            // to_regprocedure yields NULL instead of failing when no procedure of that name
            // without arguments exists.
            exists.setSql("SELECT CAST(to_regprocedure(CAST(? AS text) || '()') AS text)");
            exists.bind(Value::text(name));
            exists.open();
            if (exists.value(0, 0).isNull())
                throw Error("42883", "procedure " + name + " does not exist");
        }
    }
    impl_->params = std::move(params);
    // Every position starts as NULL; a second prepare() discards the values set earlier.
    impl_->values.assign(impl_->params.size(), Value());
    impl_->prepared = true;
}

const std::vector<ProcParam>& StoredProc::params() const { return impl_->params; }

void StoredProc::set(std::size_t position, Value v) {
    if (!impl_->prepared) prepare();
    if (position >= impl_->values.size())
        throw std::out_of_range("parameter position " + std::to_string(position) + " of " + impl_->procedure +
                                " out of range");
    impl_->values[position] = std::move(v);
}

void StoredProc::execute() {
    if (!impl_->prepared) prepare();
    const Dialect& d = impl_->conn->dialect();
    std::string sql = d.callProcedure(impl_->package, impl_->procedure, impl_->params);
    std::vector<detail::ParamSlot> slots(impl_->params.size());
    const bool asRow = d.procedureOutputsAsRow();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto& p = impl_->params[i];
        // OUT positions are bound as NULL, never what an earlier run read back.
        slots[i].value = p.direction == ParamDirection::Out ? Value() : impl_->values[i];
        slots[i].declaredType = p.type;
        // With CALL every position is an input (OUT positions get NULL); the outputs come back
        // as the one result row.
        slots[i].direction = asRow ? ParamDirection::In : p.direction;
    }
    // Queries for a result row only when outputs come back as a row.
    auto res = detail::run(*impl_->conn, sql, slots, asRow);
    if (asRow) {
        std::size_t col = 0;
        for (std::size_t i = 0; i < impl_->params.size(); ++i) {
            if (impl_->params[i].direction == ParamDirection::In) continue;
            // Outputs fill the row's columns in parameter order, skipping IN positions: for IN,
            // OUT, IN/OUT, values[1] takes column 0 and values[2] column 1. No row, or too few
            // columns, gives NULL.
            if (res.rows > 0 && col < res.columns.size()) impl_->values[i] = res.cells[col];
            else impl_->values[i] = Value();
            ++col;
        }
    } else {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (impl_->params[i].direction != ParamDirection::In) impl_->values[i] = std::move(slots[i].value);
    }
}

void StoredProc::execute(std::initializer_list<std::pair<std::size_t, Value>> values) {
    if (!impl_->prepared) prepare();
    // Every position is reset to NULL so nothing from an earlier run carries over.
    for (auto& v : impl_->values) v = Value::null();
    for (const auto& [position, v] : values) set(position, v);
    execute();
}

const Value& StoredProc::get(std::size_t position) const {
    // Does not prepare: before prepare() the list is empty and every position throws.
    if (position >= impl_->values.size())
        throw std::out_of_range("parameter position " + std::to_string(position) + " of " + impl_->procedure +
                                " out of range");
    return impl_->values[position];
}

}  // namespace syncservice::db
