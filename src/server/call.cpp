/*
 * Runs named SQL statements for remote methods through a Call. Each statement is rendered for the
 * connection's dialect, bound in order and run. A db::Error thrown on the way carries the
 * statement's name. Key lists run in batches of at most kKeyBatch, and parameter and nextCode read
 * ERP parameters and sequence values.
 */
#include "server/call.h"

#include <algorithm>
#include <stdexcept>

#include "server/sql.h"

namespace syncservice::server {
void forEachKeyBatch(db::Connection& conn, std::string_view statement, std::span<const db::Value> keys,
                     std::size_t columns, std::span<const db::Value> before, std::span<const db::Value> after,
                     const std::function<void(db::Query&)>& run) {
    // Zero columns would divide by zero below, and a remainder would leave a key with missing
    // columns.
    if (columns == 0 || keys.size() % columns != 0) throw std::logic_error("keys do not fill their columns");
    // Every key list of the statement takes the keys whole ({KEYS:n} / {KEY_ROWS:n} with n columns,
    // or {KEYS} for keys of one column) or, as {KEYS} lists one per key column in turn, one column
    // of them.
    const KeyUse use = keyUse(statement);
    const bool whole = use.width == columns;
    // Example: two key columns and a statement with {KEYS} twice gives width 1 and times 2. That
    // is not whole, but 2 % 2 == 0, so it passes. {KEYS} three times would throw.
    if (use.times == 0 || (!whole && (use.width != 1 || use.times % columns != 0)))
        throw std::logic_error("a keyed statement needs its keys whole ({KEYS:n}, {KEY_ROWS:n}) or one {KEYS} list "
                               "per key column");
    const std::size_t count = keys.size() / columns;
    // For 1200 keys this runs batches of 500, 500 and 200, each its own query rendered with n
    // markers per key list.
    for (std::size_t first = 0; first < count; first += kKeyBatch) {
        const std::size_t n = std::min(kKeyBatch, count - first);
        db::Query q(conn);
        q.setSql(renderSql(statement, conn.dialect(), n));
        for (const auto& v : before) q.bind(v);
        for (std::size_t list = 0; list < use.times; ++list)
            for (std::size_t k = first; k < first + n; ++k)
                for (std::size_t c = 0; c < use.width; ++c) q.bind(keys[k * columns + (whole ? c : list % columns)]);
        for (const auto& v : after) q.bind(v);
        run(q);
    }
}

db::Query Call::prepared(const NamedStatement& statement, std::vector<db::Value>& values, std::size_t keys) {
    db::Connection& conn = connection();
    db::Query q(conn);
    q.setSql(renderSql(statement.text, conn.dialect(), keys));
    // The values are moved out, which is why query and execute take them by value.
    for (auto& v : values) q.bind(std::move(v));
    return q;
}

db::Query Call::query(const NamedStatement& statement, std::vector<db::Value> values, std::size_t keys) {
    // Rendering and binding run inside naming too, so their db::Error also names the statement.
    return naming(statement, [&] {
        db::Query q = prepared(statement, values, keys);
        q.open();
        return q;
    });
}

std::int64_t Call::execute(const NamedStatement& statement, std::vector<db::Value> values, std::size_t keys) {
    return naming(statement, [&] { return prepared(statement, values, keys).execute(); });
}

std::int64_t Call::executeForKeys(const NamedStatement& statement, std::span<const db::Value> keys,
                                  std::vector<db::Value> before, std::vector<db::Value> after) {
    std::int64_t rows = 0;
    naming(statement, [&] {
        // With one column only whole key lists pass the check. A failing later batch leaves
        // earlier batches executed unless the caller runs this inside inTransaction.
        forEachKeyBatch(connection(), statement.text, keys, 1, before, after,
                        [&](db::Query& q) { rows += q.execute(); });
    });
    return rows;
}

std::string Call::firstText(const NamedStatement& statement, std::vector<db::Value> values) {
    const db::Query q = query(statement, std::move(values));
    return q.empty() ? std::string() : q.value(0, 0).asText();
}

std::string Call::parameter(std::string_view name, bool old, TParametroTela* screen) {
    const std::string Parametro(name);
    if (old) {
        const db::Query q = query(sql::parametros_antigos);
        const auto col = q.findColumn(Parametro);
        // Only a missing column is logged; a table with no rows returns "" without a log line.
        if (!col) {
            log("O parâmetro " + Parametro + " não existe!");
            return {};
        }
        std::string valor = q.empty() ? std::string() : q.value(0, *col).asText();
        if (screen) screen->rows.push_back({"Antigo", Parametro, Parametro, valor});
        return valor;
    }
    const db::Query q = query(sql::parametro, {db::Value::text(Parametro)});
    if (q.empty()) {
        log("Parâmetro não encontrado : \"" + Parametro + "\"");
        return {};
    }
    std::string valor = q.text(0, "VALOR_LONGO");
    if (valor.empty()) valor = q.text(0, "VALOR");
    if (screen) screen->rows.push_back({"Novo", Parametro, q.text(0, "DS_PARAMETRO"), valor});
    return valor;
}

std::string Call::nextCode(std::string_view sequence) {
    // The name goes into the SQL text rather than being bound, so it is checked first. The message
    // shows at most 64 characters of it.
    if (!db::isIdentifier(sequence))
        throw std::invalid_argument("invalid sequence name: \"" + std::string(sequence.substr(0, 64)) + "\"");
    db::Connection& conn = connection();
    db::Query q(conn);
    q.setSql(nextValueSelect(conn.dialect(), sequence));
    q.open();
    // Not run through naming, so a db::Error here carries no statement name.
    return q.text(0, "QTD");
}

}  // namespace syncservice::server
