// The binary dataset storage writer, read back by an independent reader of the published layout.
#include "server/dataset_storage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dataset_reader.h"

namespace {

using syncservice::db::Value;
using namespace syncservice::server::dataset;

// Rows over in-memory column definitions and row vectors. value(r, c) indexes without bounds
// checks, so r must be below rowCount() and c below the column count.
class VectorRows : public Rows {
public:
    VectorRows(std::vector<ColumnDef> cols, std::vector<std::vector<Value>> rows) : cols_(std::move(cols)), rows_(std::move(rows)) {}
    const std::vector<ColumnDef>& columns() const override { return cols_; }
    std::size_t rowCount() const override { return rows_.size(); }
    const Value& value(std::size_t r, std::size_t c) const override { return rows_[r][c]; }

private:
    std::vector<ColumnDef> cols_;
    std::vector<std::vector<Value>> rows_;
};

// Reads n bytes starting at "at" as a little-endian unsigned number; for example, bytes 0F 00 give
// 15. Each byte is cast to unsigned char first so that bytes from 0x80 up do not sign-extend into
// higher bits.
std::uint64_t le(const std::string& b, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t(static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)])) << (8 * i);
    return v;
}

// Three rows covering every column type. Row 2 is mostly nulls (default Value()), and row 3 holds
// small and edge values. FOTO's first value contains a NUL and an 0xFF byte, so it only survives
// if blobs are stored with their length rather than as C strings.
VectorRows sample() {
    return VectorRows(
        {{"NOME", DataType::WideString}, {"QTD", DataType::Int32}, {"CODIGO", DataType::Int64},
         {"VALOR", DataType::FmtBCD, 15, 2}, {"TAXA", DataType::Double}, {"DATA", DataType::DateTime},
         {"FOTO", DataType::Blob}, {"HORA", DataType::Time}},
        {{Value::text("Ação ✓ 😀"), Value::integer(-7), Value::integer(9007199254740993LL), Value::decimal("-1234.50"),
          Value::floating(0.1), Value::dateTime({2026, 3, 5, 14, 30, 15}), Value::text(std::string("\x00\xFFpng", 5)),
          Value::text("08:09:10")},
         {Value(), Value::integer(0), Value(), Value::decimal("0.05"), Value(), Value::dateTime({1899, 12, 30, 0, 0, 0}),
          Value(), Value()},
         {Value::text("x"), Value(), Value::integer(1), Value::decimal("100"), Value::floating(-2.5e-3),
          Value::dateTime({1, 1, 1, 0, 0, 1}), Value::text("b"), Value()}});
}

TEST(DatasetStorage, RowsReadBackWithTheirTypesAndNullsLeftOut) {
    const auto t = datasetreader::readImage(storageImage(sample(), "QSQL"));
    EXPECT_EQ(t.name, "QSQL");
    ASSERT_EQ(t.columns.size(), 8u);
    const char* types[] = {"dtWideString", "dtInt32", "dtInt64", "dtFmtBCD", "dtDouble", "dtDateTime", "dtBlob", "dtTime"};
    for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ(t.columns[c].dataType, types[c]) << c;
    EXPECT_EQ(t.columns[0].properties.at("Size"), "9");  // "Ação ✓ " + a surrogate pair: 9 UTF-16 units
    EXPECT_EQ(t.columns[3].properties.at("Precision"), "15");
    EXPECT_EQ(t.columns[3].properties.at("Scale"), "2");
    using O = std::optional<std::string>;
    // What the reader returns for each cell. The decimal "-1234.50" reads back as -1234.5, and the
    // doubles come back at 17 significant digits, so 0.1 reads back as "0.10000000000000001".
    const std::vector<std::vector<O>> want = {
        {"Ação ✓ 😀", "-7", "9007199254740993", "-1234.5", "0.10000000000000001", "2026-03-05 14:30:15",
         std::string("\x00\xFFpng", 5), "08:09:10"},
        {std::nullopt, "0", std::nullopt, "0.05", std::nullopt, "1899-12-30 00:00:00", std::nullopt, std::nullopt},
        {"x", std::nullopt, "1", "100", "-0.0025000000000000001", "0001-01-01 00:00:01", "b", std::nullopt},
    };
    EXPECT_EQ(t.rows, want);
}

TEST(DatasetStorage, ContainerLayout) {
    const std::string image = storageImage(sample(), "QSQL");
    ASSERT_GT(image.size(), 12u);
    EXPECT_EQ(image.substr(0, 4), "ADBS");
    // After the 4-byte magic, two 16-bit little-endian fields must hold 15 and 0.
    EXPECT_EQ(le(image, 4, 2), 15u);
    EXPECT_EQ(le(image, 6, 2), 0u);
    const auto t = datasetreader::readImage(image);
    // The tree in its order, the dictionary in order of first use, below the reserved markers.
    ASSERT_GE(t.classes.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(t.classes.begin(), t.classes.begin() + 4),
              (std::vector<std::string>{"Manager", "TableList", "Table", "ColumnList"}));
    EXPECT_EQ(t.classes.back(), "RelationList");
    EXPECT_EQ(t.dictionary.front(), "Manager");
    // The test requires the dictionary to stay below 253 entries.
    EXPECT_LT(t.dictionary.size(), 253u);
    for (const char* c : {"ConstraintList", "ViewList", "RowList", "Row", "Original", "dtWideString"})
        EXPECT_NE(std::find(t.dictionary.begin(), t.dictionary.end(), c), t.dictionary.end()) << c;
    // The 1899-12-30 epoch is day 693594 of the milliseconds' count.
    const std::string needle = [] {
        double ms = 693594.0 * 86400000.0;
        std::string s(8, '\0');
        // Copies the double's in-memory bytes, so the search only succeeds if the writer stores
        // doubles in the host's byte order.
        std::memcpy(s.data(), &ms, 8);
        return s;
    }();
    EXPECT_NE(image.find(needle), std::string::npos);
}

TEST(DatasetStorage, EnvelopeIsZlibThenOneLineOfBase64) {
    const VectorRows none({{"A", DataType::WideString}}, {});
    // A null pointer here selects the sample, so the envelope is checked both for an empty table
    // and for a filled one.
    for (const Rows* rows : {static_cast<const Rows*>(&none), static_cast<const Rows*>(nullptr)}) {
        const VectorRows s = sample();
        const Rows& r = rows ? *rows : s;
        const std::string encoded = encodeDataset(r, "QSQL");
        EXPECT_EQ(encoded.find('\n'), std::string::npos);
        const std::string z = datasetreader::unbase64(encoded);
        ASSERT_GE(z.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(z[1]), 0x9C);  // default level
        // Inflating the decoded text must give back exactly the bytes that storageImage produces,
        // so the envelope adds nothing beyond compression and encoding.
        EXPECT_EQ(datasetreader::inflate(z), storageImage(r, "QSQL"));
    }
    // The list JSON is one member that maps the dataset name to its encoded text, inserted as
    // given.
    EXPECT_EQ(datasetListJson("QSQL", "QUJD"), R"({"QSQL":"QUJD"})");
}

TEST(DatasetStorage, LargeResultStreamsThroughZlib) {
    std::vector<std::vector<Value>> rows;
    // 20000 rows make the compressed output span many zlib blocks. The last row, index 19999,
    // proves that nothing was cut off at the end.
    for (int i = 0; i < 20000; ++i) rows.push_back({Value::integer(i), Value::text("linha " + std::to_string(i))});
    const VectorRows big({{"N", DataType::Int32}, {"T", DataType::WideString}}, std::move(rows));
    const auto t = datasetreader::decode(encodeDataset(big, "QSQL"));
    ASSERT_EQ(t.rows.size(), 20000u);
    EXPECT_EQ(t.rows[19999][1], std::optional<std::string>("linha 19999"));
    // The reply encodes straight into its own text (Base64 written as the compressed bytes come,
    // across many zlib blocks): the same text as encoding first and wrapping after.
    EXPECT_EQ(datasetListReply("QSQL", big), datasetListJson("QSQL", encodeDataset(big, "QSQL")));
}

}  // namespace
