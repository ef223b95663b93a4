/*
 * Builds the SQL that wraps a stored statement in a row-numbered frame and runs device downloads
 * in three modes: a count, one page by row number, or all rows. framedStatement builds the frame.
 * snapshotRows runs the all-rows form once and keeps its rows, plus the rows of its nested
 * statements, in the session's snapshot store within the room the store allows; later pages are
 * served from that copy. The other helpers turn a result's key columns into texts and values,
 * collect distinct keys for batched nested statements and build detached queries from kept cells.
 */
#include "server/download_frame.h"

#include <algorithm>
#include <unordered_set>

#include "server/sql_text.h"

namespace syncservice::server {

// Any other code, the empty one included, means all rows.
DownloadMode downloadMode(std::string_view vTipo) {
    if (vTipo == "T") return DownloadMode::Count;
    if (vTipo == "I") return DownloadMode::Page;
    return DownloadMode::All;
}

namespace detail {

std::string framedStatement(const db::Dialect& dialect, Framing framing, DownloadMode mode,
                            std::string_view inner, std::string_view filterColumn,
                            std::string_view extraFilter, std::string_view rowColumn) {
    std::string innerSql = renderSql(inner, dialect);
    // Plain framing returns the rendered statement without checking the column names.
    if (framing == Framing::Plain) return innerSql;
    // Both names are spliced into the SQL text, so only plain identifiers are accepted.
    if (!db::isIdentifier(filterColumn))
        throw std::logic_error("invalid filter column \"" + std::string(filterColumn) + "\"");
    if (!db::isIdentifier(rowColumn))
        throw std::logic_error("invalid row-number column \"" + std::string(rowColumn) + "\"");
    std::string sql = mode == DownloadMode::Count ? " SELECT COUNT(*) QTD " : " SELECT * ";
    sql += " FROM (SELECT " + dialect.rowNumber() + " ";
    sql += rowColumn;
    sql += ", X.* FROM (";
    sql += innerSql;
    sql += " ) X ";
    sql += " WHERE X.";
    sql += filterColumn;
    sql += " IS NOT NULL";
    // extraFilter is appended as given, right after IS NOT NULL, so it has to bring its own
    // leading space and connective.
    sql += extraFilter;
    sql += ") Z";
    // Page mode with row column RN and filter ID gives " SELECT *  FROM (SELECT <row number> RN,
    // X.* FROM (<inner> ) X  WHERE X.ID IS NOT NULL<extra>) Z WHERE RN BETWEEN ? AND ?"; its two
    // placeholders come after the inner statement's own.
    if (framing == Framing::Paged && mode == DownloadMode::Page) {
        sql += " WHERE ";
        sql += rowColumn;
        sql += " BETWEEN ? AND ?";
    }
    return sql;
}

// Replaces each {name} with that column's text in the row, so "id={ID}" with ID 7 gives "id=7".
// Text from a '{' that has no later '}' is copied as it stands, and a name runs to the first '}',
// so "{a{b}" looks up "a{b".
std::string expandLog(std::string_view pattern, const db::Query& q, std::size_t row) {
    std::string out;
    out.reserve(pattern.size() + 32);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::size_t open = pattern.find('{', i);
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) break;
        out.append(pattern.substr(i, open - i));
        out += q.value(row, pattern.substr(open + 1, close - open - 1)).asText();
        i = close + 1;
    }
    out.append(pattern.substr(std::min(i, pattern.size())));
    return out;
}

std::vector<std::size_t> resolveColumns(const db::Query& q, std::span<const std::string_view> names) {
    std::vector<std::size_t> out;
    out.reserve(names.size());
    for (auto name : names) out.push_back(q.column(name));
    return out;
}

std::string hyphenLine(std::size_t n) { return std::string(n, '-'); }

// perRow has an entry for every row, nulls included, so it lines up with row positions; distinct
// keeps the first value of each non-null text, in order of first appearance.
PageKeys pageKeys(const db::Query& rows, std::string_view column) {
    PageKeys keys;
    const std::size_t col = rows.column(column);
    std::unordered_set<std::string> seen;
    keys.perRow.reserve(rows.rowCount());
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        const db::Value& v = rows.value(row, col);
        keys.perRow.push_back(v.asText());
        if (!v.isNull() && seen.insert(keys.perRow.back()).second) keys.distinct.push_back(v);
    }
    return keys;
}

namespace {

// "a, b" gives "a" and "b"; only spaces are trimmed and empty names are kept, so "a,,b" gives
// three names. The result always holds at least one name.
std::vector<std::string_view> keyColumnNames(std::string_view key) {
    std::vector<std::string_view> names;
    for (std::size_t from = 0;;) {
        const std::size_t comma = key.find(',', from);
        std::string_view name = key.substr(from, comma == std::string_view::npos ? comma : comma - from);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        names.push_back(name);
        if (comma == std::string_view::npos) return names;
        from = comma + 1;
    }
}

}  // namespace

KeyOf::KeyOf(const db::Query& rows, std::string_view key) {
    for (const auto name : keyColumnNames(key)) columns_.push_back(rows.column(name));
}

// Joins the columns' texts with the byte 0x1F, so ("a", "bc") and ("ab", "c") give different keys.
std::string KeyOf::text(const db::Query& rows, std::size_t row) const {
    std::string out = rows.value(row, columns_[0]).asText();
    for (std::size_t i = 1; i < columns_.size(); ++i) {
        out += '\x1f';
        out += rows.value(row, columns_[i]).asText();
    }
    return out;
}

// All or nothing: when any key column is null, out is left unchanged and false is returned.
bool KeyOf::values(const db::Query& rows, std::size_t row, std::vector<db::Value>& out) const {
    for (const std::size_t c : columns_)
        if (rows.value(row, c).isNull()) return false;
    for (const std::size_t c : columns_) out.push_back(rows.value(row, c));
    return true;
}

RowKeys rowKeys(const db::Query& rows, std::string_view key) {
    RowKeys keys;
    // An empty result returns before any key column is looked up.
    if (rows.empty()) return keys;
    const KeyOf of(rows, key);
    keys.columns = of.columns();
    std::unordered_set<std::string> seen;
    keys.perRow.reserve(rows.rowCount());
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        keys.perRow.push_back(of.text(rows, row));
        // A new key whose values include a null is removed from seen again, so it never enters
        // distinct; distinct stays flat, with columns.size() values per key.
        if (seen.insert(keys.perRow.back()).second && !of.values(rows, row, keys.distinct))
            seen.erase(keys.perRow.back());
    }
    return keys;
}

// resolve must run before add, against rows that have the named columns.
void KeptColumns::resolve(const db::Query& rows) {
    at_.clear();
    for (const auto& name : names_) at_.push_back(rows.column(name));
}

// Cells are appended one row after another, in names_ order.
void KeptColumns::add(const db::Query& rows, std::size_t row) {
    for (const std::size_t c : at_) cells_.push_back(rows.value(row, c));
}

// Moves the cells into the detached query, so cells_ is consumed.
db::Query KeptColumns::rows(db::Connection& conn) { return db::Query::detached(conn, names_, std::move(cells_)); }

// The union of every parent key's column names, in order of first appearance, each name once.
std::vector<std::string> innerKeyColumns(std::span<const NestedSource* const> inner) {
    std::vector<std::string> names;
    for (const NestedSource* source : inner)
        for (const auto name : keyColumnNames(source->parentKey))
            if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    return names;
}

void forEachNestedBatch(db::Connection& conn, std::string_view statement, const RowKeys& keys,
                        std::span<const db::Value> after, const std::function<void(const db::Query&)>& each) {
    // Each batch's query is opened before each sees it.
    forEachKeyBatch(conn, statement, keys.distinct, keys.columns, {}, after, [&](db::Query& q) {
        q.open();
        each(q);
    });
}

// Rows appear in the order given by only, and a row listed twice appears twice.
db::Query keyRows(db::Connection& conn, const db::Query& rows, std::string_view key,
                  std::span<const std::size_t> only) {
    std::vector<std::string> names;
    for (const auto name : keyColumnNames(key)) names.emplace_back(name);
    KeptColumns columns(std::move(names));
    columns.resolve(rows);
    for (const std::size_t row : only) columns.add(rows, row);
    return columns.rows(conn);
}

namespace {

// The distinct non-null values of one column over a list's rows, as they are fetched.
struct KeyCollector {
    std::size_t column = 0;
    std::unordered_set<std::string> seen;
    std::vector<db::Value> keys;

    void add(std::span<const db::Value> row) {
        const db::Value& v = row[column];
        if (!v.isNull() && seen.insert(v.asText()).second) keys.push_back(v);
    }
};

// Runs a nested statement for every key of the list, as few times as the dialect's key lists
// allow, and keeps its rows for the snapshot; null when they do not fit in `limit` bytes.
std::shared_ptr<NestedSnapshot> nestedForList(db::Connection& conn, const NestedSource& source,
                                              const std::vector<db::Value>& keys, std::size_t limit) {
    std::shared_ptr<NestedSnapshot> kept;
    bool fits = true;
    // At least one key per run, even when the dialect reports 0; 250 keys at 100 per list run as
    // 100, 100 and 50.
    const std::size_t batch = std::max<std::size_t>(conn.dialect().maxListKeys(), 1);
    for (std::size_t first = 0; first < keys.size() && fits; first += batch) {
        const std::size_t n = std::min(batch, keys.size() - first);
        db::Query q(conn);
        q.setSql(renderSql(source.statement, conn.dialect(), n));
        // A statement that uses its key list several times gets the batch's keys bound once per
        // use, in the same order.
        for (std::size_t times = keyUse(source.statement).times; times > 0; --times)
            for (std::size_t k = first; k < first + n; ++k) q.bind(keys[k]);
        q.openEach([&](std::span<const db::Value> row) {
            // Once a row does not fit, later rows are skipped and no further batch runs.
            if (!fits) return;
            // The snapshot takes its columns from the first query that returns a row.
            if (!kept) kept = std::make_shared<NestedSnapshot>(q, source.childKey);
            fits = kept->add(row, limit);
        });
        if (!kept && fits) kept = std::make_shared<NestedSnapshot>(q, source.childKey);  // no rows
    }
    // Rows already kept are discarded when the limit is passed.
    if (!fits) return nullptr;
    if (kept) kept->seal();
    return kept;
}

}  // namespace

std::optional<SnapshotRows> snapshotRows(Call& call, db::Connection& conn, DownloadMode mode, int vInicio,
                                         int vFim, std::string_view statement, const std::vector<db::Value>& params,
                                         std::string_view filterColumn, std::string_view extraFilter,
                                         std::string_view rowColumn, std::span<const NestedSource> nested) {
    SessionSnapshots& session = call.snapshots();
    SnapshotStore* store = session.store();
    // Without a store, or with a disabled one, nothing is returned and the caller runs the
    // download without a snapshot.
    if (!store || !store->settings().enabled) return std::nullopt;
    auto& counters = snapshotCounters();
    // The list is its all-rows statement; the values are the bound ones.
    std::string list = framedStatement(conn.dialect(), Framing::Paged, DownloadMode::All, statement, filterColumn,
                                       extraFilter, rowColumn);
    std::string values = snapshotValuesKey(params);
    if (mode == DownloadMode::Page) {
        // A page of a list kept earlier comes from its copy; a list marked as too large is not run
        // again here, so the caller falls back.
        auto found = store->find(session.id(), list, values);
        if (found.rows) {
            ++counters.hits;
            db::Query window = found.rows->window(vInicio, vFim);
            return SnapshotRows{std::move(window), std::move(found.rows)};
        }
        if (found.fallback) {
            ++counters.fallbacks;
            return std::nullopt;
        }
    } else {
        store->drop(session.id(), list);  // a count starts the list afresh
    }
    ++counters.misses;

    db::Query q(conn);
    q.setSql(list);
    for (const auto& v : params) q.bind(v);
    // limit is the session's remaining room; with none, fits starts false and the list gets marked
    // as a fallback.
    const std::size_t limit = store->room(session.id());
    std::shared_ptr<RowSnapshot> rows;
    bool fits = limit > 0;
    std::vector<db::Value> window;  // page mode: the page's rows, whether or not the list fits
    std::size_t numberColumn = 0;
    // The parent keys of every nested list (one collector per key column).
    std::vector<KeyCollector> keys;
    std::vector<std::size_t> keysOf(nested.size());
    bool first = true;
    // The whole list is read once: the run counts the rows, collects the page window and fills the
    // snapshot while it fits.
    const std::size_t count = q.openEach([&](std::span<const db::Value> row) {
        // Column positions are looked up at the first row, once the result's columns are known;
        // nested statements that share a parent key column share one collector through keysOf.
        if (first) {
            first = false;
            numberColumn = q.column(rowColumn);
            if (fits) rows = std::make_shared<RowSnapshot>(q, rowColumn);
            for (std::size_t i = 0; i < nested.size(); ++i) {
                const std::size_t column = q.column(nested[i].parentKey);
                auto same = std::find_if(keys.begin(), keys.end(), [&](const KeyCollector& k) { return k.column == column; });
                keysOf[i] = static_cast<std::size_t>(same - keys.begin());
                if (same == keys.end()) keys.push_back(KeyCollector{column, {}, {}});
            }
        }
        // Past the limit the snapshot and its collected keys are dropped, but reading goes on for
        // the count and the page.
        if (fits && !rows->add(row, limit)) {
            fits = false;
            rows.reset();
            keys.clear();
        }
        if (fits)
            for (auto& k : keys) k.add(row);
        if (mode == DownloadMode::Page) {
            const std::int64_t n = snapshotRowNumber(row[numberColumn]);
            // The window keeps rows whose row number lies in vInicio..vFim inclusive, their cells
            // flattened one row after another.
            if (n >= vInicio && n <= vFim) window.insert(window.end(), row.begin(), row.end());
        }
    });
    if (fits && !rows) rows = std::make_shared<RowSnapshot>(q, rowColumn);  // an empty list
    if (fits) {
        rows->seal();
        // The nested lists of the whole list, each in one run as far as the dialect allows; one
        // that does not fit beside the rows is left to the pages, which fetch it as without a
        // snapshot.
        for (std::size_t i = 0; i < nested.size() && !keys.empty(); ++i) {
            const auto& parents = keys[keysOf[i]].keys;
            if (parents.empty()) continue;
            const std::size_t used = rows->bytes();
            if (used >= limit) break;
            if (auto kept = nestedForList(conn, nested[i], parents, limit - used))
                rows->keepNested(std::string(nested[i].statement), std::move(kept));
        }
        store->keep(session.id(), list, values, rows);
    } else {
        store->markFallback(session.id(), list, values);
    }
    // A count reports the number of rows read instead of running COUNT(*), so the same run also
    // fills the snapshot.
    if (mode == DownloadMode::Count)
        return SnapshotRows{db::Query::detached(conn, {"QTD"}, {db::Value::integer(static_cast<std::int64_t>(count))}),
                            nullptr};
    return SnapshotRows{db::Query::detached(q, std::move(window)), fits ? std::move(rows) : nullptr};
}

}  // namespace detail

// Gives the count, page and all forms of the paged frame, under those names.
std::vector<db::StatementForm> framedStatements(const db::Dialect& dialect, std::string_view inner,
                                                std::string_view filterColumn) {
    std::vector<db::StatementForm> out;
    for (auto [name, mode] : {std::pair{"count", DownloadMode::Count}, std::pair{"page", DownloadMode::Page},
                              std::pair{"all", DownloadMode::All}})
        out.push_back({name, detail::framedStatement(dialect, Framing::Paged, mode, inner, filterColumn)});
    return out;
}

}  // namespace syncservice::server
