#pragma once
// The download frame: every list builder (GetLista + entity) runs through runDownload(). A builder
// supplies only what is its own, as data (DownloadPlan): its inner statement, the column of the
// outer filter, the mapping of columns to fields, its log texts and, optionally, its nested lists
// (NestedList by a parent key; ChosenNestedList with a statement chosen per row), each fetched
// for all the page's records at once. The frame does the rest the same way for every download:
//
//   - the statement by mode (vTipo): "T" counts, "I" returns the rows whose LINHA lies in
//     [vInicio, vFim], any other value returns all rows:
//         " SELECT COUNT(*) QTD " | " SELECT * "
//         " FROM (SELECT <row number> LINHA, X.* FROM (" <inner> " ) X "
//         " WHERE X.<filter> IS NOT NULL" [<extra filter>] ") Z" [" WHERE LINHA BETWEEN ? AND ?"]
//     the row number through the session's dialect, the page bounds bound as numbers;
//   - null when no row matches; otherwise one record per row in fetch order; in count mode one
//     record whose FQtd_Registro holds QTD;
//   - a log line per row ("Obtendo ..." or the count line), then the closing line and the hyphen
//     line;
//   - nothing is caught: a database error ends the call and reaches the device; the query and the
//     records made so far are released on the way out;
//   - paged downloads keep a snapshot of their list in the session (download_snapshot.h): the
//     first count or page runs the all-rows form once, the following pages are cut from it.
//
// Log texts are patterns: "{COLUMN}" stands for that column's text form in the current row, e.g.
// "Obtendo Cliente: {NOME_CLIENTE}". The wrappers (GetJSONLista + entity) turn the list into JSON
// with listJson().
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "db/db.h"
#include "server/download_snapshot.h"
#include "server/remote.h"
#include "server/call.h"

namespace syncservice::server {

// The mode a download runs in, from vTipo.
enum class DownloadMode {
    Count,  // "T"
    Page,   // "I"
    All,    // anything else, the empty text included
};
DownloadMode downloadMode(std::string_view vTipo);

enum class Framing {
    Paged,    // head by mode, row-number wrapping, paging clause in page mode
    Unpaged,  // head by mode and wrapping; page mode returns all rows like any non-count mode
    Plain,    // the statement as it stands: no count mode, no paging (one-statement downloads)
};

// One text field of a record and the column it is copied from: the column's text form (NULL
// gives ""), or the text `format` makes of the value when given (money, for one).
template <class Record>
struct FieldColumn {
    std::string Record::*field;
    std::string_view column;
    std::string (*format)(const db::Value&) = nullptr;
};

// A nested list of the page's records (the addresses of customers, the items of inventories),
// fetched for the whole page with one statement per kKeyBatch records instead of one per
// record; when the list is kept in a snapshot, fetched once for the whole list instead (every
// parent key of the list in one statement, as far as the dialect's key lists reach) and kept with
// it. `statement` selects the nested rows of the parents whose key is in "({KEYS})"; the rows of
// one parent keep the order the statement gives them.
//
// A key may be made of several columns, named separated by commas ("CD_CLIENTE,CD_COTACAO", the
// same number in parentKey and childKey, in the same order). The statement then takes the keys
// whole, as the tuples of "(A, B) IN ({KEYS:2})" or the rows of "{KEY_ROWS:2}" (sql_text.h), or
// holds one {KEYS} list per key column, in that order, each taking that column's values of the
// page's keys (the rows it gives for combinations no parent has belong to no record); see
// forEachKeyBatch. Values in `after` are bound behind the keys (the operator whose rows the
// statement selects). Only lists with a key of one column and nothing in `after` are kept in
// snapshots; the others are fetched for every page.
template <class Record, class Child>
struct NestedList {
    std::string_view statement;
    std::string_view parentKey;  // key column(s) in the page's rows
    std::string_view childKey;   // the same key in the nested rows
    std::vector<Child> Record::*list;
    std::span<const FieldColumn<Child>> fields;
    std::span<const db::Value> after = {};
};

// A lookup of one row per record (the equipment of a service order): `statement` selects the
// rows of the page's keys as NestedList's does (keys of several columns, `after` values), and the
// first row of each key fills its records through `fill`. Fetched for every page, in batches.
template <class Record>
struct NestedRow {
    std::string_view statement;
    std::string_view parentKey;
    std::string_view childKey;
    void (*fill)(Record& record, const db::Query& rows, std::size_t row);
    std::span<const db::Value> after = {};
};

// What the frame needs of a nested list to fetch it for a whole list.
struct NestedSource {
    std::string_view statement;
    std::string_view parentKey;
    std::string_view childKey;
};

template <class Record>
struct NestedFill;

template <class Record, class Child>
void fillNested(db::Connection& conn, std::span<Record> page, const db::Query& rows,
                const NestedList<Record, Child>& plan, const NestedSnapshot* kept = nullptr,
                std::span<const NestedFill<Child>> inner = {});
template <class Record>
void fillFirstRows(db::Connection& conn, std::span<Record> page, const db::Query& rows, const NestedRow<Record>& plan);

// One statement of a ChosenNestedList: it selects the nested rows of the parents whose keys it is
// given, as a NestedList's statement does (a key of one or several columns, values in `after`
// bound behind the keys).
struct ChosenStatement {
    std::string_view statement;
    std::string_view parentKey;  // key column(s) in the page's rows
    std::string_view childKey;   // the same key in the nested rows
    std::span<const db::Value> after = {};
};

// A nested list whose statement depends on the parent row (the items of a document, read from
// the invoice or from the document by its state): `choose` names, for a row of the page, the
// index of its statement in `statements`, or nothing (no nested rows). The rows of each statement
// are filled as a NestedList of that statement (fillNested, `inner` lists included), so a page
// costs one run of each statement it uses per kKeyBatch keys, whatever the number of rows.
// Fetched for every page (not kept in the snapshots). It fills the records of a plan's own rows
// (`choose` reads them): it is not an inner list of another nested list.
template <class Record, class Child>
struct ChosenNestedList {
    std::span<const ChosenStatement> statements;
    std::function<std::optional<std::size_t>(const db::Query& rows, std::size_t row)> choose;
    std::vector<Child> Record::*list;
    std::span<const FieldColumn<Child>> fields;
};

template <class Record, class Child>
void fillChosen(db::Connection& conn, std::span<Record> page, const db::Query& rows,
                const ChosenNestedList<Record, Child>& plan, std::span<const NestedFill<Child>> inner = {});

// A NestedList, NestedRow or ChosenNestedList of a plan, whatever its nested record type. A
// nested list may hold nested lists of its own (the contents of a delivery's volumes): `inner`
// fills the nested records from their own rows' keys, one batch of statements per level for the
// whole page.
template <class Record>
struct NestedFill {
    template <class Child>
    NestedFill(const NestedList<Record, Child>& list,  // NOLINT: a plan lists NestedLists as they are
               std::vector<NestedFill<Child>> inner = {})
        : source{list.statement, list.parentKey, list.childKey},
          keep(list.after.empty() && list.parentKey.find(',') == std::string_view::npos),
          fill([list, inner = std::move(inner)](db::Connection& conn, std::span<Record> page, const db::Query& rows,
                                                const NestedSnapshot* kept) {
              fillNested(conn, page, rows, list, kept, std::span<const NestedFill<Child>>(inner));
          }) {}
    template <class Child>
    NestedFill(const ChosenNestedList<Record, Child>& list,  // NOLINT: as above
               std::vector<NestedFill<Child>> inner = {})
        : keep(false),
          fill([list, inner = std::move(inner)](db::Connection& conn, std::span<Record> page, const db::Query& rows,
                                                const NestedSnapshot*) {
              fillChosen(conn, page, rows, list, std::span<const NestedFill<Child>>(inner));
          }) {}
    NestedFill(const NestedRow<Record>& row)  // NOLINT: as above
        : source{row.statement, row.parentKey, row.childKey},
          keep(false),
          fill([row](db::Connection& conn, std::span<Record> page, const db::Query& rows, const NestedSnapshot*) {
              fillFirstRows(conn, page, rows, row);
          }) {}

    // The statement and key of a NestedList or NestedRow; empty for a ChosenNestedList.
    NestedSource source;
    bool keep;  // whether a snapshot of the list may keep its rows
    std::function<void(db::Connection&, std::span<Record>, const db::Query&, const NestedSnapshot*)> fill;
};

// A statement run for the keys of a list's rows (KEYS: the distinct non-null values of keyColumn).
struct KeyedStatement {
    NamedStatement statement;
    std::string_view keyColumn;
};

template <class Record>
struct DownloadPlan {
    Framing framing = Framing::Paged;
    // The builder's own statement (for Plain the whole statement); may hold the placeholders of
    // sql_text.h and '?' markers for `params`.
    std::string_view statement;
    std::vector<db::Value> params;
    // Plain only, instead of `statement`: the rows the list is made of when they come from
    // elsewhere (the session's state), e.g. db::Query::detached().
    std::function<db::Query(db::Connection&)> rows;
    // The outer filter " WHERE X.<filterColumn> IS NOT NULL" + extraFilter + ") Z" (not used by
    // Plain); extraFilter adds conditions on X's columns (" AND X.VALOR > 0").
    std::string_view filterColumn;
    std::string_view extraFilter;
    // The row-number column that paging reads; another name where the builder's own rows carry a
    // LINHA of their own.
    std::string_view rowColumn = "LINHA";
    std::span<const FieldColumn<Record>> fields;
    std::string_view rowLog;     // logged for every row in row modes
    std::string_view countLog;   // logged for the count row
    std::string_view closingLog; // "<Entity> - Processo Finalizado."
    std::size_t hyphens = 28;    // length of the line logged after the closing line
    std::string_view openingLog; // logged before the query is made, when not empty
    std::string_view openedLog;  // logged once the statement has run, when not empty
    // Row modes only, after the page's records are filled: the nested lists that fillNested()
    // fills, in this order. A paged list kept in a snapshot fetches each of them once for the
    // whole list when the snapshot is made, and its pages take their rows from there.
    std::vector<NestedFill<Record>> nestedLists;
    // Row modes only, after the page's records and nestedLists are filled: fills what else the
    // page's records take from elsewhere (nested records, values of a preliminary query).
    std::function<void(db::Connection&, std::span<Record> page, const db::Query& rows)> nested;
    // Once the statement has returned at least one row, in every mode, before any record is
    // filled (e.g. preparing the folder the records' files go to).
    std::function<void()> whenRows;
    // Row modes only, right after each row's log line and fields: what a record takes from
    // outside the database (a picture); lines it logs follow the row's own line.
    std::function<void(Record&, const db::Query& rows, std::size_t row)> perRow;
    // The field that takes QTD in count mode; FQtd_Registro when not given.
    std::string Record::*countField = nullptr;
    // Row modes only, once the list is made and its closing lines logged: a statement run for the
    // keys of the list's rows (in batches), in a transaction of its own committed before the call
    // answers (marking the records as sent). A download that fails before it changes nothing; its
    // own failure is rolled back and ends the call.
    std::optional<KeyedStatement> afterDownload;
};

namespace detail {

// The whole statement of a download (placeholders of the inner statement rendered).
std::string framedStatement(const db::Dialect& dialect, Framing framing, DownloadMode mode,
                            std::string_view inner, std::string_view filterColumn,
                            std::string_view extraFilter = {}, std::string_view rowColumn = "LINHA");
// `pattern` with every "{COLUMN}" replaced by that column's text form in `row`.
std::string expandLog(std::string_view pattern, const db::Query& q, std::size_t row);
std::vector<std::size_t> resolveColumns(const db::Query& q, std::span<const std::string_view> names);
std::string hyphenLine(std::size_t n);

// Calls f(array) with the one array field of a list class (TListaX::FListaX), found through the
// class's description.
template <class List, class F>
struct ArrayVisitor {
    List* object;
    F* f;
    template <auto Member>
    void list(std::string_view) { (*f)(object->*Member); }
    template <auto Member>
    void text(std::string_view) {}
};
template <class List, class F>
void withArray(List& list, F&& f) {
    ArrayVisitor<List, std::remove_reference_t<F>> visitor{&list, &f};
    List::describe(visitor);
}
template <class Record, class List>
std::vector<Record>& arrayOf(List& list) {
    std::vector<Record>* found = nullptr;
    withArray(list, [&](std::vector<Record>& array) { found = &array; });
    return *found;
}

template <class Record>
std::vector<std::size_t> fieldColumns(const db::Query& q, std::span<const FieldColumn<Record>> fields) {
    std::vector<std::string_view> names;
    names.reserve(fields.size());
    for (const auto& f : fields) names.push_back(f.column);
    return resolveColumns(q, names);
}

template <class Record>
void copyFields(Record& record, const db::Query& q, std::size_t row,
                std::span<const FieldColumn<Record>> fields, const std::vector<std::size_t>& columns) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const db::Value& v = q.value(row, columns[i]);
        record.*(fields[i].field) = fields[i].format ? fields[i].format(v) : v.asText();
    }
}

// The distinct non-null values of `column` over all rows, and each row's value as text.
struct PageKeys {
    std::vector<db::Value> distinct;
    std::vector<std::string> perRow;
};
PageKeys pageKeys(const db::Query& rows, std::string_view column);

// Count and page modes of a paged download through the session's snapshots
// (download_snapshot.h): the result set the frame reads instead of running its own statement
// (count mode: one row with QTD; page mode: the window's rows) and the snapshot it came from, with
// the rows of the `nested` lists for the whole list; or nothing when the frame is to run its
// statement as it stands (snapshots off, or the list did not fit the budget).
struct SnapshotRows {
    db::Query rows;
    std::shared_ptr<const RowSnapshot> kept;
};
std::optional<SnapshotRows> snapshotRows(Call& call, db::Connection& conn, DownloadMode mode, int vInicio,
                                         int vFim, std::string_view statement, const std::vector<db::Value>& params,
                                         std::string_view filterColumn, std::string_view extraFilter,
                                         std::string_view rowColumn, std::span<const NestedSource> nested);

// The key of a nested list in a set of rows: its column(s) ("A,B") and each row's key text (the
// columns' texts, joined by '\x1f' when there are several).
class KeyOf {
public:
    KeyOf(const db::Query& rows, std::string_view key);
    std::size_t columns() const { return columns_.size(); }
    std::string text(const db::Query& rows, std::size_t row) const;
    // The row's key values, in column order, after `out`; false (nothing added) when one is null.
    bool values(const db::Query& rows, std::size_t row, std::vector<db::Value>& out) const;

private:
    std::vector<std::size_t> columns_;
};

// The keys of a set of rows: the distinct keys without nulls (row-major, KeyOf::columns() values
// each) and each row's key text.
struct RowKeys {
    std::vector<db::Value> distinct;
    std::size_t columns = 1;
    std::vector<std::string> perRow;
    bool empty() const { return distinct.empty(); }
};
RowKeys rowKeys(const db::Query& rows, std::string_view key);

// The columns of a nested list's own rows that its inner lists read their keys from, kept while
// the batches' rows go by, as one result set in the order the rows were taken.
class KeptColumns {
public:
    explicit KeptColumns(std::vector<std::string> names) : names_(std::move(names)) {}
    bool empty() const { return names_.empty(); }
    void resolve(const db::Query& rows);  // the columns of the next batch's rows
    void add(const db::Query& rows, std::size_t row);
    db::Query rows(db::Connection& conn);

private:
    std::vector<std::string> names_;
    std::vector<std::size_t> at_;
    std::vector<db::Value> cells_;
};
// The key columns every fill of `inner` reads (each once, in first-use order).
std::vector<std::string> innerKeyColumns(std::span<const NestedSource* const> inner);

// Runs a nested statement for the keys, in batches (forEachKeyBatch), and hands every result set
// to `each`.
void forEachNestedBatch(db::Connection& conn, std::string_view statement, const RowKeys& keys,
                        std::span<const db::Value> after, const std::function<void(const db::Query&)>& each);

// The `key` columns of the given rows of `rows`, in that order, as a result set of their own.
db::Query keyRows(db::Connection& conn, const db::Query& rows, std::string_view key,
                  std::span<const std::size_t> only);

}  // namespace detail

// Every statement the frame sends for a plan's statement `inner` in any framing and mode (the
// Plain framing sends `inner` itself): the test command parses these, framed around every named
// query, with Oracle's grammar. A new statement of the frame adds its forms here.
std::vector<db::StatementForm> framedStatements(const db::Dialect& dialect, std::string_view inner,
                                                std::string_view filterColumn);

template <class List, class Record>
std::unique_ptr<List> runDownload(Call& call, std::string_view vTipo, int vInicio, int vFim,
                                  const DownloadPlan<Record>& plan) {
    const DownloadMode mode = plan.framing == Framing::Plain ? DownloadMode::All : downloadMode(vTipo);
    if (!plan.openingLog.empty()) call.log(std::string(plan.openingLog));

    db::Connection& conn = call.connection();
    std::optional<detail::SnapshotRows> kept;
    if (plan.framing == Framing::Paged && mode != DownloadMode::All) {
        std::vector<NestedSource> nested;
        nested.reserve(plan.nestedLists.size());
        for (const auto& n : plan.nestedLists)
            if (n.keep) nested.push_back(n.source);
        kept = detail::snapshotRows(call, conn, mode, vInicio, vFim, plan.statement, plan.params, plan.filterColumn,
                                    plan.extraFilter, plan.rowColumn, nested);
    }
    db::Query q = kept ? std::move(kept->rows) : db::Query(conn);
    if (!kept && plan.rows) {
        if (plan.framing != Framing::Plain) throw std::logic_error("rows of a download's own are framed Plain");
        q = plan.rows(conn);
    } else if (!kept) {
        q.setSql(detail::framedStatement(conn.dialect(), plan.framing, mode, plan.statement, plan.filterColumn,
                                         plan.extraFilter, plan.rowColumn));
        for (const auto& v : plan.params) q.bind(v);
        if (plan.framing == Framing::Paged && mode == DownloadMode::Page) {
            q.bind(db::Value::integer(vInicio));
            q.bind(db::Value::integer(vFim));
        }
        q.open();
    }
    if (!plan.openedLog.empty()) call.log(std::string(plan.openedLog));

    std::unique_ptr<List> list;
    if (!q.empty()) {
        list = std::make_unique<List>();
        auto& records = detail::arrayOf<Record>(*list);
        records.resize(q.rowCount());
        if (plan.whenRows) plan.whenRows();
        if (mode == DownloadMode::Count) {
            std::string Record::*count = plan.countField;
            if constexpr (requires { &Record::FQtd_Registro; }) {
                if (!count) count = &Record::FQtd_Registro;
            }
            if (!count) throw std::logic_error("count mode on a record without a count field");
            const std::size_t qtd = q.column("QTD");
            for (std::size_t row = 0; row < records.size(); ++row) {
                call.log(detail::expandLog(plan.countLog, q, row));
                records[row].*count = q.value(row, qtd).asText();
            }
        } else {
            const auto columns = detail::fieldColumns(q, plan.fields);
            const bool rowLines = !call.context().downloadLogQuiet;
            for (std::size_t row = 0; row < records.size(); ++row) {
                if (rowLines) call.log(detail::expandLog(plan.rowLog, q, row));
                detail::copyFields(records[row], q, row, plan.fields, columns);
                if (plan.perRow) plan.perRow(records[row], q, row);
            }
            for (const auto& n : plan.nestedLists)
                n.fill(conn, std::span<Record>(records), q,
                       kept && kept->kept && n.keep ? kept->kept->nested(n.source.statement) : nullptr);
            if (plan.nested) plan.nested(conn, std::span<Record>(records), q);
        }
    }
    call.log(std::string(plan.closingLog));
    call.log(detail::hyphenLine(plan.hyphens));
    if (plan.afterDownload && list && mode != DownloadMode::Count) {
        const auto keys = detail::pageKeys(q, plan.afterDownload->keyColumn);
        if (!keys.distinct.empty())
            call.inTransaction([&] { call.executeForKeys(plan.afterDownload->statement, keys.distinct); });
    }
    return list;
}

// Fills the page's records' nested list: from `kept` (the nested rows of the whole list) when
// given, otherwise from the database; then the nested records' own lists (`inner`).
template <class Record, class Child>
void fillNested(db::Connection& conn, std::span<Record> page, const db::Query& rows,
                const NestedList<Record, Child>& plan, const NestedSnapshot* kept,
                std::span<const NestedFill<Child>> inner) {
    const auto keys = detail::rowKeys(rows, plan.parentKey);
    if (keys.empty()) return;
    // The nested records in the order they come, with their parents' keys.
    std::vector<Child> children;
    std::vector<std::string> parentOf;
    std::vector<const NestedSource*> innerSources;
    for (const auto& n : inner) innerSources.push_back(&n.source);
    detail::KeptColumns innerKeys(detail::innerKeyColumns(innerSources));
    const auto take = [&](const db::Query& q) {
        if (q.empty()) return;
        const detail::KeyOf key(q, plan.childKey);
        const auto columns = detail::fieldColumns(q, plan.fields);
        if (!innerKeys.empty()) innerKeys.resolve(q);
        for (std::size_t row = 0; row < q.rowCount(); ++row) {
            detail::copyFields(children.emplace_back(), q, row, plan.fields, columns);
            parentOf.push_back(key.text(q, row));
            if (!innerKeys.empty()) innerKeys.add(q, row);
        }
    };
    if (kept) {
        if (kept->rows() > 0) take(kept->rowsOf(keys.distinct));
    } else {
        detail::forEachNestedBatch(conn, plan.statement, keys, plan.after, take);
    }
    if (children.empty()) return;
    if (!inner.empty()) {
        const db::Query childRows = innerKeys.rows(conn);
        for (const auto& n : inner) n.fill(conn, std::span<Child>(children), childRows, nullptr);
    }
    std::unordered_map<std::string, std::vector<Child>> byKey;
    for (std::size_t i = 0; i < children.size(); ++i) byKey[parentOf[i]].push_back(std::move(children[i]));
    // A parent key may stand on several rows of the page; the last of them takes the rows
    // without a copy.
    std::unordered_map<std::string_view, std::size_t> uses;
    for (const auto& key : keys.perRow) ++uses[key];
    for (std::size_t i = 0; i < page.size() && i < keys.perRow.size(); ++i) {
        auto it = byKey.find(keys.perRow[i]);
        if (it == byKey.end()) continue;
        if (--uses[keys.perRow[i]] == 0) page[i].*(plan.list) = std::move(it->second);
        else page[i].*(plan.list) = it->second;
    }
}

// Fills each record from the first row of its key.
template <class Record>
void fillFirstRows(db::Connection& conn, std::span<Record> page, const db::Query& rows, const NestedRow<Record>& plan) {
    const auto keys = detail::rowKeys(rows, plan.parentKey);
    if (keys.empty()) return;
    std::unordered_map<std::string_view, std::vector<std::size_t>> recordsOf;
    for (std::size_t i = 0; i < page.size() && i < keys.perRow.size(); ++i) recordsOf[keys.perRow[i]].push_back(i);
    detail::forEachNestedBatch(conn, plan.statement, keys, plan.after, [&](const db::Query& q) {
        if (q.empty()) return;
        const detail::KeyOf key(q, plan.childKey);
        for (std::size_t row = 0; row < q.rowCount(); ++row) {
            const auto it = recordsOf.find(key.text(q, row));
            if (it == recordsOf.end()) continue;
            for (const std::size_t i : it->second) plan.fill(page[i], q, row);
            recordsOf.erase(it);  // the first row only
        }
    });
}

// Fills the page's records' nested list statement by statement: the keys of the rows chosen for a
// statement, as rows of their own, filled like a NestedList of that statement (fillNested), and
// the lists made moved to their records.
template <class Record, class Child>
void fillChosen(db::Connection& conn, std::span<Record> page, const db::Query& rows,
                const ChosenNestedList<Record, Child>& plan, std::span<const NestedFill<Child>> inner) {
    std::vector<std::vector<std::size_t>> chosen(plan.statements.size());
    for (std::size_t row = 0; row < page.size() && row < rows.rowCount(); ++row)
        if (const auto s = plan.choose(rows, row)) chosen.at(*s).push_back(row);
    struct Parent {
        std::vector<Child> list;
    };
    for (std::size_t s = 0; s < plan.statements.size(); ++s) {
        if (chosen[s].empty()) continue;
        const ChosenStatement& statement = plan.statements[s];
        const db::Query keyRows = detail::keyRows(conn, rows, statement.parentKey, chosen[s]);
        std::vector<Parent> parents(chosen[s].size());
        fillNested(conn, std::span<Parent>(parents), keyRows,
                   NestedList<Parent, Child>{statement.statement, statement.parentKey, statement.childKey, &Parent::list,
                                             plan.fields, statement.after},
                   nullptr, inner);
        for (std::size_t i = 0; i < parents.size(); ++i) page[chosen[s][i]].*(plan.list) = std::move(parents[i].list);
    }
}

// The wrapper's part: the list as JSON with the unit's conversion (JSON null for no list). The
// list is released by the caller's unique_ptr on every path.
template <class List>
JsonValue listJson(const std::unique_ptr<List>& list, void (*toJson)(const List*, std::string&)) {
    JsonValue out;
    out.text.clear();
    toJson(list.get(), out.text);
    return out;
}

}  // namespace syncservice::server
