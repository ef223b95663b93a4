/*
 * Turns a set of rows into the binary dataset image, and that image into zlib-compressed Base64
 * reply text. writeImage runs writeTree twice through Emitters that share one Dictionary. The
 * first pass drops its bytes and only counts them while collecting names, which gives the
 * dictionary's offset for the header. The second pass writes the header, the tree again and then
 * the dictionary. Each cell goes through writeValue, which picks its encoding by the column's
 * DataType; QueryRows derives that type from the query's column description. appendEncoded streams
 * the second pass into zlib and turns the compressed blocks into Base64, either as a whole text or
 * inside a one-entry JSON object.
 */
#include "server/dataset_storage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "common/json_string.h"
#include "server/pictures.h"

namespace syncservice::server::dataset {

namespace {

constexpr std::uint16_t kVersion = 15;
constexpr std::uint8_t kObjectStart = 0xFF;
constexpr std::uint8_t kObjectEnd = 0xFE;
constexpr std::uint32_t kLocale = 0x0400;
constexpr double kMsPerDay = 86400000.0;

// UTF-8 to UTF-16 code units; ill-formed bytes become U+FFFD.
std::u16string utf16(std::string_view s) {
    std::u16string out;
    // UTF-16 never needs more units than the input has bytes: a 1–3 byte sequence gives one unit,
    // a 4-byte one two units, and each bad byte one unit.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Starts as U+FFFD with length 1, so a byte that is not part of a valid sequence is
        // replaced on its own and decoding resumes at the next byte; a sequence cut off at the end
        // gives one U+FFFD per remaining byte.
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4; a stray
            // continuation byte or 0xF8 and above gives 0 and is replaced.
            std::size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            if (need && i + need <= s.size()) {
                // Keeps the lead byte's payload bits, with mask 0x1F for two bytes, 0x0F for three
                // and 0x07 for four. Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9,
                // "é".
                char32_t v = c & (0xFF >> (need + 1));
                bool ok = true;
                for (std::size_t k = 1; k < need; ++k) {
                    const auto cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (cc & 0x3F);
                }
                const char32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
                // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80),
                // values past U+10FFFF and encoded surrogates; in each case only the lead byte is
                // consumed.
                if (ok && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    cp = v;
                    len = need;
                }
            }
        }
        i += len;
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Days from 0001-01-01 (day 1) of a civil date.
std::int64_t dayNumber(int y, int m, int d) {
    // Days from 1970-01-01 (Howard Hinnant's algorithm), then shifted.
    y -= m <= 2;
    // January and February were moved into the previous year above, so each shifted year ends with
    // February and its leap day; era is a floored division, so negative years land in the right
    // 400-year cycle.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the shifted year, with March 1 as 0: January (m + 9 = 10) gives (153 × 10 + 2) / 5 =
    // 306.
    const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Trace for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 +
    // 135080 − 719468 = 0; the result is then 719163, and 0001-01-01 gives −719162 + 719163 = 1.
    const std::int64_t unixDays = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return unixDays + 719163;  // 0001-01-01 is day 1
}

// A decimal's digits: "-12.345" gives negative, "12345", scale 3.
struct Bcd {
    bool negative = false;
    std::string digits;
    // Digits after the decimal point, counted from the end of digits; toBcd never leaves it larger
    // than the length of digits.
    int scale = 0;
};

// Takes decimal text from the value's own form: the raw text of a Decimal, the decimal form of an
// Integer, and for any other kind the double printed with 15 significant digits, or with six fixed
// decimals when that form would use an exponent (1e-07 becomes "0.000000"). A value with no double
// reading prints as 0.
Bcd toBcd(const db::Value& v) {
    std::string text;
    switch (v.kind()) {
    case db::Value::Kind::Decimal:
        text = v.raw();
        break;
    case db::Value::Kind::Integer:
        text = std::to_string(v.rawInteger());
        break;
    default: {
        auto d = v.asDouble();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", d.value_or(0));
        text = buf;
        if (text.find_first_of("eE") != std::string::npos) {
            std::snprintf(buf, sizeof buf, "%.6f", d.value_or(0));
            text = buf;
        }
    }
    }
    Bcd b;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) b.negative = text[i++] == '-';
    bool fraction = false;
    for (; i < text.size(); ++i) {
        // Both '.' and ',' start the fraction, and any character that is not a digit is skipped
        // without ending the number.
        if (text[i] == '.' || text[i] == ',') {
            fraction = true;
        } else if (text[i] >= '0' && text[i] <= '9') {
            b.digits += text[i];
            if (fraction) ++b.scale;
        }
    }
    // Trailing fraction zeros and leading integer zeros carry nothing.
    while (b.scale > 0 && !b.digits.empty() && b.digits.back() == '0') {
        b.digits.pop_back();
        --b.scale;
    }
    // Leading zeros carry nothing either, as long as the fraction keeps its digits.
    std::size_t lead = 0;
    while (b.digits.size() - lead > static_cast<std::size_t>(std::max(b.scale, 1)) && b.digits[lead] == '0') ++lead;
    b.digits.erase(0, lead);
    if (b.digits.empty()) b.digits = "0", b.scale = 0;
    if (b.digits.size() > 64) {  // beyond the format's 64 digits: keep the most significant ones
        const auto drop = b.digits.size() - 64;
        b.digits.resize(64);
        b.scale = std::max(0, b.scale - static_cast<int>(drop));
    }
    // A value whose digits are all zero, such as "-0.00", which reduces to "0", is written without
    // a sign.
    if (b.digits.find_first_not_of('0') == std::string::npos) b.negative = false;
    return b;
}

// The dictionary: names in order of first use.
class Dictionary {
public:
    // Returns the existing index for a name seen before, and otherwise appends the name. Indexes
    // start at 0 in order of first use and stay below 253, so a class index fits the single byte
    // that begin writes.
    std::uint16_t index(std::string_view name) {
        auto it = index_.find(std::string(name));
        if (it != index_.end()) return it->second;
        if (names_.size() >= 253) throw std::length_error("dataset dictionary full");
        const auto i = static_cast<std::uint16_t>(names_.size());
        names_.emplace_back(name);
        index_.emplace(names_.back(), i);
        return i;
    }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<std::string> names_;
    // Keys are copies of the names, for lookup; names_ keeps the order that writeDictionary emits.
    std::unordered_map<std::string, std::uint16_t> index_;
};

// Writes the tree to a byte sink; the same code measures (pass one) and writes (pass two).
class Emitter {
public:
    using Sink = std::function<void(const char*, std::size_t)>;
    // The Dictionary is shared by reference between the measuring and writing Emitters, so the
    // second pass finds every name already present and gets the same indexes.
    Emitter(Dictionary& dict, Sink sink) : dict_(dict), sink_(std::move(sink)) {}

    // Bytes handed to the sink so far, counted even when the sink discards them; after the
    // measuring pass this is the tree's length.
    std::uint64_t written() const { return written_; }

    void bytes(const void* p, std::size_t n) {
        sink_(static_cast<const char*>(p), n);
        written_ += n;
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    // Integers are split byte by byte, lowest first, so the output is little-endian whatever the
    // host's byte order.
    void u16(std::uint16_t v) {
        const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        bytes(b, 2);
    }
    void u32(std::uint32_t v) {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
        bytes(b, 4);
    }
    void u64(std::uint64_t v) {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
        bytes(b, 8);
    }
    void f64(double v) {
        std::uint64_t bits;
        // Copies the double's bytes into an integer and stores them little-endian like any 64-bit
        // value.
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    // A 32-bit byte length (two per UTF-16 unit), then the units: "é" gives 02 00 00 00 E9 00.
    void wide(std::string_view utf8) {
        const std::u16string w = utf16(utf8);
        u32(static_cast<std::uint32_t>(w.size() * 2));
        for (char16_t c : w) u16(static_cast<std::uint16_t>(c));
    }

    void begin(std::string_view cls) {
        u8(kObjectStart);
        // The class index is narrowed to one byte; Dictionary::index keeps it below 253.
        u8(static_cast<std::uint8_t>(dict_.index(cls)));
    }
    void end() { u8(kObjectEnd); }
    void name(std::string_view prop) { u16(dict_.index(prop)); }
    void boolean(std::string_view prop, bool v) {
        name(prop);
        u8(v ? 1 : 0);
    }
    void integer(std::string_view prop, std::int32_t v) {
        name(prop);
        u32(static_cast<std::uint32_t>(v));
    }
    void longWord(std::string_view prop, std::uint32_t v) {
        name(prop);
        u32(v);
    }
    void string(std::string_view prop, std::string_view v) {
        name(prop);
        wide(v);
    }
    void enumeration(std::string_view prop, std::string_view value) {
        name(prop);
        // An enumeration value is stored as the dictionary index of its name, such as "dtInt32",
        // not as text.
        u16(dict_.index(value));
    }

private:
    Dictionary& dict_;
    Sink sink_;
    std::uint64_t written_ = 0;
};

bool isBlob(DataType t) { return t == DataType::Blob; }

// UTF-16 length of the longest text of a column (at least 1).
std::uint32_t textSize(const Rows& rows, std::size_t col) {
    // Counts UTF-16 units, not bytes, so a character above U+FFFF counts two; null cells are
    // skipped, and a column of only nulls or empty texts still gets size 1.
    std::size_t longest = 1;
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        const auto& v = rows.value(r, col);
        if (!v.isNull()) longest = std::max(longest, utf16(v.asText()).size());
    }
    return static_cast<std::uint32_t>(longest);
}

// Encodes one non-null value by its column's type, not by the value's own kind; a value that
// cannot be read as the needed integer or double is written as zero.
void writeValue(Emitter& e, const ColumnDef& c, const db::Value& v) {
    switch (c.type) {
    case DataType::WideString:
        e.wide(v.asText());
        break;
    case DataType::Int32:
        // The integer is narrowed to 32 bits, so −1 is written FF FF FF FF.
        e.u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v.asInteger().value_or(0))));
        break;
    case DataType::Int64:
        e.u64(static_cast<std::uint64_t>(v.asInteger().value_or(0)));
        break;
    case DataType::Double:
        e.f64(v.asDouble().value_or(0));
        break;
    case DataType::FmtBCD: {
        const Bcd b = toBcd(v);
        // Example "-12.345": five digits, scale 3 and three packed bytes give 05 05 83 12 34 50.
        // The first byte counts the bytes after it, and an odd digit count leaves a 0 in the last
        // low nibble.
        const std::size_t packed = (b.digits.size() + 1) / 2;
        e.u8(static_cast<std::uint8_t>(2 + packed));
        e.u8(static_cast<std::uint8_t>(b.digits.size()));
        // Sign in the top bit, scale in the low six bits.
        e.u8(static_cast<std::uint8_t>((b.negative ? 0x80 : 0) | (b.scale & 0x3F)));
        for (std::size_t i = 0; i < packed; ++i) {
            const int hi = b.digits[2 * i] - '0';
            const int lo = 2 * i + 1 < b.digits.size() ? b.digits[2 * i + 1] - '0' : 0;
            e.u8(static_cast<std::uint8_t>((hi << 4) | lo));
        }
        break;
    }
    case DataType::DateTime: {
        const auto dt = v.asDateTime().value_or(db::Value::DateTime{});
        // Milliseconds from the dayNumber origin, so 1970-01-01 00:00:00 is 719163 × 86400000 =
        // 62135683200000.
        const double ms = static_cast<double>(dayNumber(dt.year, dt.month, dt.day)) * kMsPerDay +
                          ((dt.hour * 60.0 + dt.minute) * 60.0 + dt.second) * 1000.0;
        e.f64(ms);
        break;
    }
    case DataType::Time: {
        // Times come back as their "hh:nn:ss" text form.
        const std::string t = v.asText();
        int h = 0, m = 0, s = 0;
        std::sscanf(t.c_str(), "%d:%d:%d", &h, &m, &s);
        // Example "08:30:15": ((8 × 60 + 30) × 60 + 15) × 1000 = 30615000; fields that sscanf
        // cannot read stay 0.
        e.u32(static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000));
        break;
    }
    case DataType::Blob: {
        const std::string& raw = v.raw();
        e.u32(static_cast<std::uint32_t>(raw.size()));
        e.bytes(raw.data(), raw.size());
        break;
    }
    }
}

// Writes the same bytes each time it runs on the same rows, name and sizes; writeImage needs that,
// because the measured length must equal the written one.
void writeTree(Emitter& e, const Rows& rows, std::string_view tableName, const std::vector<std::uint32_t>& sizes) {
    const auto& cols = rows.columns();
    e.begin("Manager");
    e.boolean("CaseSensitive", true);
    e.boolean("EnforceConstraints", true);
    e.longWord("Locale", kLocale);
    e.boolean("UpdatesRegistry", false);
    e.boolean("CheckNotNull", true);
    e.boolean("CheckReadOnly", true);
    e.begin("TableList");
    e.begin("Table");
    e.string("Name", tableName);
    e.string("SourceName", tableName);
    e.integer("SourceID", 1);
    e.integer("TabID", 0);
    e.boolean("CaseSensitive", true);
    e.boolean("EnforceConstraints", true);
    e.longWord("Locale", kLocale);
    e.boolean("CheckNotNull", true);
    e.boolean("CheckReadOnly", true);

    e.begin("ColumnList");
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const ColumnDef& d = cols[c];
        e.begin("Column");
        e.string("Name", d.name);
        e.string("SourceName", d.name);
        e.integer("SourceID", static_cast<std::int32_t>(c + 1));
        e.enumeration("DataType", dataTypeName(d.type));
        // Precision and Scale are written only for FmtBCD columns, Size only for WideString and
        // BlobData only for Blob.
        if (d.type == DataType::FmtBCD) {
            e.integer("Precision", d.precision);
            e.integer("Scale", d.scale);
        }
        if (d.type == DataType::WideString) e.longWord("Size", sizes[c]);
        e.boolean("Searchable", true);
        e.boolean("AllowNull", true);
        if (isBlob(d.type)) e.boolean("BlobData", true);
        e.boolean("Base", true);
        e.boolean("OAllowNull", true);
        e.boolean("OInUpdate", true);
        e.boolean("OInWhere", true);
        e.string("OriginColName", d.name);
        e.end();
    }
    e.end();
    e.begin("ConstraintList");
    e.end();
    e.begin("ViewList");
    e.end();
    e.begin("RowList");
    // Values in ascending column order, blob columns last.
    std::vector<std::size_t> order;
    // Example: columns Text, Blob, Int32 give the order 0, 2, 1.
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (!isBlob(cols[c].type)) order.push_back(c);
    for (std::size_t c = 0; c < cols.size(); ++c)
        if (isBlob(cols[c].type)) order.push_back(c);
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        e.begin("Row");
        // RowID is the row's zero-based position.
        e.longWord("RowID", static_cast<std::uint32_t>(r));
        e.begin("Original");
        for (std::size_t c : order) {
            const db::Value& v = rows.value(r, c);
            // A null cell is left out entirely, column number included, so a row holds only its
            // non-null cells.
            if (v.isNull()) continue;
            // The 16-bit index points into ColumnList's order, even though blob cells come last.
            e.u16(static_cast<std::uint16_t>(c));
            writeValue(e, cols[c], v);
        }
        e.end();
        e.end();
    }
    e.end();  // RowList
    e.end();  // Table
    e.end();  // TableList
    e.begin("RelationList");
    e.end();
    e.end();  // Manager
}

// Entries follow the order of first use, matching the indexes written in the tree; unlike wide,
// each length is 16 bits, so "Row" gives 06 00 and then three units.
void writeDictionary(Emitter& e, const Dictionary& dict) {
    for (const auto& n : dict.names()) {
        const std::u16string w = utf16(n);
        e.u16(static_cast<std::uint16_t>(w.size() * 2));
        for (char16_t c : w) e.u16(static_cast<std::uint16_t>(c));
    }
}

// Two passes: measure (fills the dictionary and gives the offset), then write.
void writeImage(const Rows& rows, std::string_view tableName, const Emitter::Sink& sink) {
    // Text sizes are computed once before both passes, because each one scans every row and both
    // passes must write the same Size values.
    std::vector<std::uint32_t> sizes(rows.columns().size(), 0);
    for (std::size_t c = 0; c < sizes.size(); ++c)
        if (rows.columns()[c].type == DataType::WideString) sizes[c] = textSize(rows, c);
    Dictionary dict;
    // This sink drops everything; only the byte count and the names added to dict remain.
    Emitter measure(dict, [](const char*, std::size_t) {});
    writeTree(measure, rows, tableName, sizes);
    // The 12 header bytes are "ADBS", the 16-bit version, two zero bytes and this 32-bit offset
    // itself, so the dictionary begins right after the tree.
    const std::uint64_t offset = 12 + measure.written();
    if (offset > 0xFFFFFFFFu) throw std::length_error("dataset too large for the storage format");

    Emitter out(dict, sink);
    out.bytes("ADBS", 4);
    out.u16(kVersion);
    out.u16(0);
    out.u32(static_cast<std::uint32_t>(offset));
    writeTree(out, rows, tableName, sizes);
    writeDictionary(out, dict);
}

}  // namespace

// Values outside the enumeration get "dtWideString".
std::string_view dataTypeName(DataType t) {
    switch (t) {
    case DataType::WideString: return "dtWideString";
    case DataType::Int32: return "dtInt32";
    case DataType::Int64: return "dtInt64";
    case DataType::Double: return "dtDouble";
    case DataType::FmtBCD: return "dtFmtBCD";
    case DataType::DateTime: return "dtDateTime";
    case DataType::Time: return "dtTime";
    case DataType::Blob: return "dtBlob";
    }
    return "dtWideString";
}

QueryRows::QueryRows(const db::Query& q) : q_(q) {
    using K = db::Query::ColumnType::Kind;
    for (std::size_t c = 0; c < q.columnCount(); ++c) {
        const auto t = q.columnType(c);
        ColumnDef d;
        d.name = q.columnName(c);
        // Integer with a size from 1 to 9 becomes Int32, and any other size, 0 included, becomes
        // Int64. Decimal takes its size as precision when it lies from 1 to 64, otherwise 64, and
        // clamps its scale to 0..precision: size 0 with scale 5 gives 64 and 5, size 3 with scale
        // 5 gives 3 and 3. A kind not listed keeps WideString.
        switch (t.kind) {
        case K::Integer: d.type = t.size > 0 && t.size <= 9 ? DataType::Int32 : DataType::Int64; break;
        case K::Decimal:
            d.type = DataType::FmtBCD;
            d.precision = t.size > 0 && t.size <= 64 ? static_cast<int>(t.size) : 64;
            d.scale = std::clamp(t.scale, 0, d.precision);
            break;
        case K::Float: d.type = DataType::Double; break;
        case K::DateTime: d.type = DataType::DateTime; break;
        case K::Time: d.type = DataType::Time; break;
        case K::Binary: d.type = DataType::Blob; break;
        case K::Text: d.type = DataType::WideString; break;
        }
        columns_.push_back(std::move(d));
    }
}

std::string storageImage(const Rows& rows, std::string_view tableName) {
    std::string image;
    // Holds the whole uncompressed image in memory, unlike encodeDataset.
    writeImage(rows, tableName, [&](const char* p, std::size_t n) { image.append(p, n); });
    return image;
}

namespace {

// Appends the dataset to `out`: the binary image streamed into zlib (default level), the
// compressed bytes kept in the blocks zlib hands out, then written as Base64 into `out`, grown once
// to its final size, each block released as soon as it is written. The image is never held whole;
// at most the compressed bytes and the Base64 text are (about 1.75 times the Base64 text).
void appendEncoded(const Rows& rows, std::string_view tableName, std::string& out) {
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("zlib could not start");
    // Each deflate call writes into this 64 KiB buffer, which is copied into blocks right after.
    unsigned char chunk[64 * 1024];
    std::vector<std::string> blocks;
    std::size_t total = 0;
    // Feeds n bytes and drains the output. A full chunk means zlib may hold more, so the loop
    // repeats until a call leaves room: with Z_NO_FLUSH that means the input was taken, with
    // Z_FINISH that the stream is complete.
    auto pump = [&](const char* p, std::size_t n, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib failed");
            const std::size_t produced = sizeof chunk - z.avail_out;
            if (produced > 0) blocks.emplace_back(reinterpret_cast<char*>(chunk), produced);
            total += produced;
        } while (z.avail_out == 0);
    };
    try {
        // Small writes are gathered so that zlib sees blocks, not single bytes.
        std::string pending;
        writeImage(rows, tableName, [&](const char* p, std::size_t n) {
            pending.append(p, n);
            if (pending.size() >= 32 * 1024) {
                pump(pending.data(), pending.size(), Z_NO_FLUSH);
                pending.clear();
            }
        });
        // Z_FINISH is sent even when pending is empty, so the stream is always closed.
        pump(pending.data(), pending.size(), Z_FINISH);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
    // Base64 needs four characters per started group of three bytes: a total of 10 gives 16.
    out.reserve(out.size() + 4 * ((total + 2) / 3) + 2);  // + 2: room for a closing text
    std::string carry;  // compressed bytes not yet written, a whole number of groups of three
    for (auto& block : blocks) {
        carry += block;
        // Swapping with an empty string frees the block's memory as soon as its bytes have moved
        // to carry.
        std::string().swap(block);
        // 12288 bytes is a whole number of three-byte groups, so each slice's Base64 has no
        // padding and the slices' texts join into the text of the whole stream; a remainder under
        // 12288 bytes carries into the next block.
        constexpr std::size_t kSlice = 3 * 4096;
        std::size_t at = 0;
        for (; carry.size() - at >= kSlice; at += kSlice) out += EncodeBase64(std::string_view(carry).substr(at, kSlice));
        carry.erase(0, at);
    }
    // The last remainder, shorter than one slice, is the only part that can need padding.
    out += EncodeBase64(carry);
}

}  // namespace

std::string encodeDataset(const Rows& rows, std::string_view tableName) {
    std::string out;
    appendEncoded(rows, tableName, out);
    return out;
}

std::string datasetListReply(std::string_view name, const Rows& rows) {
    std::string out = "{";
    appendJsonString(out, name);
    out += ":\"";  // Base64 needs no escaping
    // The name serves both as the JSON key and as the table name inside the image.
    appendEncoded(rows, name, out);
    out += "\"}";
    return out;
}

std::string datasetListJson(std::string_view name, const std::string& encoded) {
    std::string out = "{";
    appendJsonString(out, name);
    out += ':';
    // Unlike datasetListReply, the encoded text goes through appendJsonString, the same as the
    // name.
    appendJsonString(out, encoded);
    out += '}';
    return out;
}

}  // namespace syncservice::server::dataset
