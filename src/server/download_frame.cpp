#include "server/download_frame.h"

#include <algorithm>
#include <unordered_set>

#include "server/sql_text.h"

namespace syncservice::server {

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
    if (framing == Framing::Plain) return innerSql;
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
    sql += extraFilter;
    sql += ") Z";
    if (framing == Framing::Paged && mode == DownloadMode::Page) {
        sql += " WHERE ";
        sql += rowColumn;
        sql += " BETWEEN ? AND ?";
    }
    return sql;
}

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

void forEachNestedBatch(db::Connection& conn, std::string_view statement,
                        const std::vector<db::Value>& keys,
                        const std::function<void(const db::Query&)>& each) {
    for (std::size_t first = 0; first < keys.size(); first += kNestedBatch) {
        const std::size_t n = std::min(kNestedBatch, keys.size() - first);
        db::Query q(conn);
        q.setSql(renderSql(statement, conn.dialect(), n));
        for (std::size_t k = first; k < first + n; ++k) q.bind(keys[k]);
        q.open();
        each(q);
    }
}

}  // namespace detail

std::vector<db::StatementForm> framedStatements(const db::Dialect& dialect, std::string_view inner,
                                                std::string_view filterColumn) {
    std::vector<db::StatementForm> out;
    for (auto [name, mode] : {std::pair{"count", DownloadMode::Count}, std::pair{"page", DownloadMode::Page},
                              std::pair{"all", DownloadMode::All}})
        out.push_back({name, detail::framedStatement(dialect, Framing::Paged, mode, inner, filterColumn)});
    return out;
}

}  // namespace syncservice::server
