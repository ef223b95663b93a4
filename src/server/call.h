#pragma once
// The context of one remote call. Every remote method of a domain is a function whose first
// parameter is a Call; the catalogue makes one for each call from the session's module. It is the
// one way a method reaches the database, the ERP's parameters and folders, the log and the
// session's state:
//
//     bool SincronizarX(server::Call& call, const JsonValue& json);
//
//   query / execute   a named statement (a .sql file), its placeholders always rendered through
//                     the session's dialect, its values bound; a database error carries the
//                     statement's name (db::Error::statement()).
//   parameter         an ERP parameter (the module's own reader, Checa_Parametro's).
//   nextCode          the next value of a sequence.
//   executeForKeys    a named statement with a list of keys, run for every batch of keys.
//   inTransaction     work in one transaction of the call's connection.
//   erpFolder         a folder named by ERP text, through the one gate for files.
//   log               a line of the service's log.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.h"
#include "server/confine.h"
#include "server/server_methods.h"
#include "server/sql_text.h"

namespace syncservice::server {

// The most keys one statement's {KEYS} lists take: longer key lists run in batches of this size.
inline constexpr std::size_t kKeyBatch = 500;

// Runs `statement` for the keys in batches of at most kKeyBatch: `keys` holds `columns` values
// per key (row-major). The statement names the keys either whole, as {KEYS:n} / {KEY_ROWS:n}
// with n = `columns` (or {KEYS} for keys of one column), each naming taking all the batch's keys;
// or as one {KEYS} list per key column, in turn (with several rounds of lists, the columns repeat
// in the same order: column 1, 2, ..., 1, 2, ...), each list taking that column's values of the
// batch's keys. `before` is bound ahead of the keys and `after` behind them. `run` opens or
// executes each batch's query. A statement whose keys fit neither form is a std::logic_error.
void forEachKeyBatch(db::Connection& conn, std::string_view statement, std::span<const db::Value> keys,
                     std::size_t columns, std::span<const db::Value> before, std::span<const db::Value> after,
                     const std::function<void(db::Query&)>& run);

// Runs `work`; a database error it throws names `statement` (db::Error::statement()).
template <class Work>
decltype(auto) naming(const NamedStatement& statement, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (db::Error& e) {
        e.setStatement(statement.qualifiedName());
        throw;
    }
}

class Call {
public:
    using Module = TServerMethods1;
    explicit Call(TServerMethods1& module) : module_(module) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // The session's state kept between calls (snapshots, the order history's listed documents).
    TServerMethods1& module() { return module_; }
    const ModuleContext& context() const { return module_.context(); }
    const Settings& settings() const { return module_.context().settings; }
    // The call's connection (the session's own, or the one borrowed from the pool for this call).
    db::Connection& connection() { return module_.FDConnection(); }
    SessionSnapshots& snapshots() { return module_.downloadSnapshots(); }

    // Runs a named statement and fetches its rows. `keys`: the number of markers of its {KEYS}
    // list, if it has one.
    db::Query query(const NamedStatement& statement, std::vector<db::Value> values = {}, std::size_t keys = 0);
    // Runs a named statement without a result set; the rows it touched.
    std::int64_t execute(const NamedStatement& statement, std::vector<db::Value> values = {}, std::size_t keys = 0);
    // Runs a named statement whose {KEYS} list takes the keys, once for every batch of at most
    // kKeyBatch keys; `before` is bound ahead of the keys, `after` behind them. The rows it touched
    // in all.
    std::int64_t executeForKeys(const NamedStatement& statement, std::span<const db::Value> keys,
                                std::vector<db::Value> before = {}, std::vector<db::Value> after = {});
    // The first column of the first row as text; "" when there is no row.
    std::string firstText(const NamedStatement& statement, std::vector<db::Value> values = {});

    // An ERP parameter's value: VALOR_LONGO when not empty, else VALOR; "" (and a log line) when
    // the key, or with `old` the column of the old parameter table, does not exist. Appends a
    // row to `screen` when one is given.
    std::string parameter(std::string_view name, bool old = false, TParametroTela* screen = nullptr);
    // The next value of a database sequence as decimal text; the name must be a strict identifier
    // (std::invalid_argument).
    std::string nextCode(std::string_view sequence);

    // Runs `work` in a transaction of the call's connection: committed when it returns, rolled
    // back when it throws (the exception goes on). Inside a transaction already, `work` joins it.
    template <class Work>
    decltype(auto) inTransaction(Work&& work) {
        db::Connection& conn = connection();
        if (conn.inTransaction()) return std::forward<Work>(work)();
        conn.startTransaction();
        try {
            if constexpr (std::is_void_v<decltype(std::forward<Work>(work)())>) {
                std::forward<Work>(work)();
                conn.commit();
            } else {
                decltype(auto) result = std::forward<Work>(work)();
                conn.commit();
                return result;
            }
        } catch (...) {
            conn.rollback();
            throw;
        }
    }

    // The folder an ERP text names (a Windows path through path-map, a local absolute path as it
    // is), `below` it, confined to the allowed folders (confine.h). Throws PathRefused.
    WritePlace erpFolder(std::string_view folder, std::string_view below = {}) const {
        return context().confinement.place(folder, below);
    }
    // A folder of the service's own under its base folder.
    WritePlace baseFolder(std::string_view name) const { return context().confinement.baseFolder(name); }

    void log(const std::string& line) { module_.P_Gera_Log(line); }

private:
    db::Query prepared(const NamedStatement& statement, std::vector<db::Value>& values, std::size_t keys);

    TServerMethods1& module_;
};

}  // namespace syncservice::server
