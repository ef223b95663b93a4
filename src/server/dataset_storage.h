#pragma once
// A result set in the binary dataset storage format that the devices' dataset reader opens, and
// the reply of the generic query method: {"QSQL": Base64(zlib(binary))}.
//
// Layout (little-endian): "ADBS", version 15 (16 bits), two zero bytes, the 32-bit offset of the
// name dictionary; the object tree Manager > TableList > Table > ColumnList / ConstraintList /
// ViewList / RowList > Row > Original, then RelationList; the dictionary last (16-bit byte length
// + UTF-16LE per entry, in order of first use). An object is 0xFF, its class name's dictionary
// index (one byte), its properties (16-bit name index + value), its children, 0xFE.
//
// The dictionary's offset comes first and each text column's size before the rows, so the writer
// makes two passes over rows that are already in memory (the query's own buffer): the first
// measures, the second streams straight into zlib. The uncompressed image is never held whole;
// what stays besides the rows is the compressed stream and its Base64 text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"

namespace syncservice::server::dataset {

// Data types of the format (enumeration value names as the dictionary holds them).
enum class DataType { WideString, Int32, Int64, Double, FmtBCD, DateTime, Time, Blob };
std::string_view dataTypeName(DataType t);  // "dtWideString", ...

struct ColumnDef {
    std::string name;
    DataType type = DataType::WideString;
    int precision = 0;  // FmtBCD
    int scale = 0;      // FmtBCD
};

// What the writer reads: column definitions and the rows' values (row-major access).
class Rows {
public:
    virtual ~Rows() = default;
    virtual const std::vector<ColumnDef>& columns() const = 0;
    virtual std::size_t rowCount() const = 0;
    virtual const db::Value& value(std::size_t row, std::size_t col) const = 0;
};

// The rows of an opened query, with column types from the result set's own description.
class QueryRows : public Rows {
public:
    explicit QueryRows(const db::Query& q);
    const std::vector<ColumnDef>& columns() const override { return columns_; }
    std::size_t rowCount() const override { return q_.rowCount(); }
    const db::Value& value(std::size_t row, std::size_t col) const override { return q_.value(row, col); }

private:
    const db::Query& q_;
    std::vector<ColumnDef> columns_;
};

// The binary image of one table named `tableName` (uncompressed).
std::string storageImage(const Rows& rows, std::string_view tableName);

// The dataset as the reply carries it: zlib (default level) of the binary image, Base64 on one
// line. The binary image is streamed into zlib, never held whole.
std::string encodeDataset(const Rows& rows, std::string_view tableName);

// The reply's dataset list: {"<name>":"<encoded dataset>"}.
std::string datasetListJson(std::string_view name, const std::string& encoded);
// The same for the rows of one table named `name`, the dataset encoded straight into the reply
// text: besides the rows only the reply grows (no separate encoded copy).
std::string datasetListReply(std::string_view name, const Rows& rows);

}  // namespace syncservice::server::dataset
