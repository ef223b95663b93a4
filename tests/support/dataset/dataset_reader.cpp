/*
 * Turns a Base64 text into a Table by decoding Base64, inflating zlib, then parsing the binary
 * dataset image. The image starts with a 12-byte header: the "ADBS" tag, version 15, a zero pad
 * and the dictionary's offset. The dictionary at that offset is a run of length-prefixed UTF-16
 * names, and the bytes between the header and it hold one root object. Cursor reads bounded
 * little-endian fields, and Parser walks the objects recursively, resolving class, property and
 * enum names through the dictionary and filling the columns, the rows and the list of classes met.
 */
#include "dataset_reader.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

namespace datasetreader {
namespace {

// The image stores only a property's name index, so these sets decide how its value is encoded:
// Booleans as one byte, 0 or 1; strings as a 4-byte byte count, then UTF-16; integers as signed
// and long words as unsigned 4 bytes; enums as a 2-byte dictionary index. A name in none of them
// stops the parse.
const std::set<std::string> kBoolean = {
    "CaseSensitive", "EnforceConstraints", "UpdatesRegistry", "Round2Scale", "CheckPrecision", "StrsTrim2Len",
    "CheckNotNull", "CheckReadOnly", "Nested", "Searchable", "AllowNull", "FixedLen", "BlobData", "ReadOnly",
    "AutoInc", "ROWID", "Default", "RowVersion", "Internal", "Calculated", "Volatile", "Unnamed", "Virtual",
    "Base", "Expr", "AutoIncrement", "OAllowNull", "OUnique", "OReadOnly", "OInUpdate", "OInWhere", "OInKey",
    "OAfterInsChanged", "OAfterUpdChanged"};
const std::set<std::string> kString = {"Name", "SourceName", "Caption", "Expression", "OriginTabName",
                                       "OriginColName", "SourceDataTypeName", "SourceDirectory", "SourceGenerator"};
const std::set<std::string> kInteger = {"SourceID", "TabID", "MinimumCapacity", "InlineDataSize", "Precision",
                                        "Scale", "AutoIncrementSeed", "AutoIncrementStep", "SourcePrecision",
                                        "SourceScale"};
const std::set<std::string> kLongWord = {"Locale", "Size", "RowID", "SourceSize"};
const std::set<std::string> kEnum = {"DataType", "SourceDataType", "RowState", "RowPriorState"};

// Reads forward through b_ from at_ and never past end_; every read checks its length first and
// throws instead of running over.
class Cursor {
public:
    Cursor(const std::string& b, std::size_t at, std::size_t end) : b_(b), at_(at), end_(end) {}
    std::size_t at() const { return at_; }
    bool done() const { return at_ >= end_; }
    std::uint8_t peek() const {
        need(1);
        return static_cast<std::uint8_t>(b_[at_]);
    }
    // Little-endian: bytes 0x34 0x12 with n = 2 give 0x1234.
    std::uint64_t le(int n) {
        need(static_cast<std::size_t>(n));
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t(static_cast<unsigned char>(b_[at_ + static_cast<std::size_t>(i)])) << (8 * i);
        at_ += static_cast<std::size_t>(n);
        return v;
    }
    std::string raw(std::size_t n) {
        need(n);
        std::string s = b_.substr(at_, n);
        at_ += n;
        return s;
    }
    // `bytes` counts bytes, not characters; each UTF-16 unit is re-encoded as UTF-8, so 0xE9
    // becomes the two bytes 0xC3 0xA9.
    std::string utf16(std::size_t bytes) {
        if (bytes % 2) throw std::runtime_error("odd UTF-16 length");
        std::string out;
        std::size_t end = at_ + bytes;
        need(bytes);
        while (at_ < end) {
            std::uint32_t u = static_cast<std::uint32_t>(le(2));
            // A high surrogate must be followed, within the same length, by a low one: 0xD83D then
            // 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
            if (u >= 0xD800 && u < 0xDC00) {
                if (at_ >= end) throw std::runtime_error("lone surrogate");
                std::uint32_t lo = static_cast<std::uint32_t>(le(2));
                if (lo < 0xDC00 || lo > 0xDFFF) throw std::runtime_error("bad surrogate pair");
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            }
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else if (u < 0x10000) {
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (u >> 18));
                out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return out;
    }

private:
    void need(std::size_t n) const {
        if (at_ + n > end_) throw std::runtime_error("dataset image ends too early");
    }
    const std::string& b_;
    std::size_t at_;
    std::size_t end_;
};

// Civil date of a day number where 0001-01-01 is 1.
void civil(std::int64_t dayNumber, int& y, int& m, int& d) {
    // Years that start in March put the leap day last, and eras are 400-year cycles of 146097
    // days. Day 1 gives z = 306, era 0, doe 306, yoe 0, doy 306 and mp 10, so d = 1, m = 1 and y =
    // 0 + 1 = 1: 0001-01-01.
    std::int64_t z = dayNumber - 719163 + 719468;  // days from 0000-03-01
    // Rounds toward negative infinity for negative z, so doe stays within 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Parsing state: the dictionary for names, the cursor over the object bytes and the table being
// filled, all owned by readImage.
struct Parser {
    const std::vector<std::string>& dict;
    Cursor& c;
    Table& table;

    // Indices are checked against the dictionary, which readImage reads before any object.
    std::string name(std::uint64_t i) const {
        if (i >= dict.size()) throw std::runtime_error("dictionary index out of range");
        return dict[static_cast<std::size_t>(i)];
    }

    std::string property(const std::string& prop) {
        if (kBoolean.count(prop)) {
            const auto v = c.le(1);
            if (v > 1) throw std::runtime_error("bad Boolean");
            return v ? "true" : "false";
        }
        if (kString.count(prop)) return c.utf16(static_cast<std::size_t>(c.le(4)));
        if (kInteger.count(prop)) return std::to_string(static_cast<std::int32_t>(c.le(4)));
        if (kLongWord.count(prop)) return std::to_string(static_cast<std::uint32_t>(c.le(4)));
        if (kEnum.count(prop)) return name(c.le(2));
        throw std::runtime_error("unknown property " + prop);
    }

    std::string value(const Column& col) {
        const std::string& t = col.dataType;
        // Dispatch is on the column's DataType name: wide strings as UTF-16 with a 4-byte byte
        // count, ANSI strings and blobs as that many raw bytes.
        if (t == "dtWideString" || t == "dtWideMemo") return c.utf16(static_cast<std::size_t>(c.le(4)));
        if (t == "dtAnsiString" || t == "dtBlob" || t == "dtMemo") return c.raw(static_cast<std::size_t>(c.le(4)));
        if (t == "dtInt32") return std::to_string(static_cast<std::int32_t>(c.le(4)));
        if (t == "dtInt64") return std::to_string(static_cast<std::int64_t>(c.le(8)));
        if (t == "dtDouble") {
            std::uint64_t bits = c.le(8);
            double d;
            std::memcpy(&d, &bits, 8);
            char buf[40];
            // %.17g prints enough digits to give back the same double.
            std::snprintf(buf, sizeof buf, "%.17g", d);
            return buf;
        }
        if (t == "dtFmtBCD") {
            const auto len = c.le(1);
            const auto precision = c.le(1);
            const auto signScale = c.le(1);
            // Layout: a length byte, precision, sign-and-scale, then the digits two per byte, high
            // nibble first. The length counts the precision and sign-scale bytes plus the digit
            // bytes. With precision 5, signScale 0x82 and bytes 0x12 0x34 0x50, the length must be
            // 5, the digits are 12345 and the result is -123.45.
            if (len != 2 + (precision + 1) / 2) throw std::runtime_error("bad BCD length");
            std::string digits;
            for (std::uint64_t i = 0; i < (precision + 1) / 2; ++i) {
                const auto b = c.le(1);
                digits += static_cast<char>('0' + (b >> 4));
                digits += static_cast<char>('0' + (b & 0xF));
            }
            // An odd precision drops the last, unused nibble.
            digits.resize(static_cast<std::size_t>(precision));
            const auto scale = static_cast<std::size_t>(signScale & 0x3F);
            if (scale > digits.size()) throw std::runtime_error("BCD scale beyond its digits");
            std::string out = (signScale & 0x80) ? "-" : "";
            std::string whole = digits.substr(0, digits.size() - scale);
            // A scale equal to the digit count writes 0 before the point.
            out += whole.empty() ? "0" : whole;
            if (scale) out += "." + digits.substr(digits.size() - scale);
            return out;
        }
        if (t == "dtDateTime") {
            std::uint64_t bits = c.le(8);
            double ms;
            std::memcpy(&ms, &bits, 8);
            // Whole days go to civil and the rest becomes hours, minutes and seconds, milliseconds
            // dropped: 86400000 + 3723000 ms gives day 1 and 3723 s, "0001-01-01 01:02:03".
            const auto total = static_cast<std::int64_t>(std::llround(ms));
            const std::int64_t days = total / 86400000;
            std::int64_t rest = total % 86400000 / 1000;
            int y, m, d;
            civil(days, y, m, d);
            char buf[40];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(rest / 3600),
                          static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
            return buf;
        }
        if (t == "dtTime") {
            // Milliseconds since midnight, cut to whole seconds: 3723000 gives "01:02:03".
            const auto ms = static_cast<std::uint32_t>(c.le(4)) / 1000;
            char buf[20];
            std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", ms / 3600, ms / 60 % 60, ms % 60);
            return buf;
        }
        throw std::runtime_error("unknown data type " + t);
    }

    // Reads one object (its 0xFF already peeked).
    void object(const std::string& parent) {
        // An object is 0xFF, a one-byte dictionary index of its class, then, until 0xFE, either
        // nested objects or a 2-byte property index followed by its value.
        if (c.le(1) != 0xFF) throw std::runtime_error("object expected");
        const std::string cls = name(c.le(1));
        // Every class met is recorded in reading order, Original included.
        table.classes.push_back(cls);
        // Original holds a row's values as pairs of a 2-byte column index and a value: non-blob
        // columns first in rising index order, then blob, memo and wide-memo columns, again
        // rising, with the order check restarting where the blobs begin. It fills the last row
        // read, so it must sit inside a Row.
        if (cls == "Original") {
            if (parent != "Row") throw std::runtime_error("Original outside a Row");
            auto& row = table.rows.back();
            int last = -1;
            bool blobs = false;
            while (c.peek() != 0xFE) {
                const auto idx = static_cast<int>(c.le(2));
                if (idx < 0 || static_cast<std::size_t>(idx) >= table.columns.size()) throw std::runtime_error("column index out of range");
                const Column& col = table.columns[static_cast<std::size_t>(idx)];
                const bool blob = col.dataType == "dtBlob" || col.dataType == "dtMemo" || col.dataType == "dtWideMemo";
                if (blobs && !blob) throw std::runtime_error("a value after the blob values");
                if (blob && !blobs) {
                    blobs = true;
                    last = -1;
                }
                if (idx <= last) throw std::runtime_error("values out of column order");
                last = idx;
                row[static_cast<std::size_t>(idx)] = value(col);
            }
            // Consumes the closing 0xFE.
            c.le(1);
            return;
        }
        // A row gets one slot per column read so far, so Column objects must come before the rows.
        if (cls == "Row") table.rows.emplace_back(table.columns.size());
        if (cls == "Column") table.columns.emplace_back();
        while (c.peek() != 0xFE) {
            if (c.peek() == 0xFF) {
                object(cls);
                continue;
            }
            const std::string prop = name(c.le(2));
            const std::string v = property(prop);
            // Column properties are all kept as text; Name and DataType are also copied out, and
            // DataType decides how Original reads that column's values.
            if (cls == "Column") {
                table.columns.back().properties[prop] = v;
                if (prop == "Name") table.columns.back().name = v;
                if (prop == "DataType") table.columns.back().dataType = v;
            } else if (cls == "Table" && prop == "Name") {
                table.name = v;
            }
        }
        c.le(1);
    }
};

}  // namespace

std::string unbase64(const std::string& text) {
    // EVP_DecodeBlock counts padding as zero bytes, so one byte is removed per trailing '=': four
    // characters ending in "==" decode to 3 bytes and keep 1. A length that is not a multiple of 4
    // is rejected.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || text.size() % 4) throw std::runtime_error("not Base64");
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=') ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

std::string inflate(const std::string& z) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) throw std::runtime_error("zlib init");
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = static_cast<uInt>(z.size());
    std::string out;
    char buf[65536];
    int rc;
    // Output comes in 64 KiB pieces until the end of the stream; input that stops before it makes
    // inflate report an error instead of looping, and that error throws.
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = ::inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&s);
            throw std::runtime_error("not a zlib stream");
        }
        out.append(buf, sizeof buf - s.avail_out);
    } while (rc != Z_STREAM_END);
    inflateEnd(&s);
    return out;
}

Table readImage(const std::string& image) {
    // Header: "ADBS", a 2-byte version that must be 15, 2 zero bytes, then the 4-byte offset of
    // the dictionary.
    if (image.size() < 12 || image.compare(0, 4, "ADBS") != 0) throw std::runtime_error("no ADBS header");
    Cursor head(image, 4, 12);
    if (head.le(2) != 15) throw std::runtime_error("version is not 15");
    if (head.le(2) != 0) throw std::runtime_error("padding is not zero");
    const auto offset = static_cast<std::size_t>(head.le(4));
    if (offset < 12 || offset > image.size()) throw std::runtime_error("dictionary offset out of range");
    Table t;
    Cursor dc(image, offset, image.size());
    while (!dc.done()) t.dictionary.push_back(dc.utf16(static_cast<std::size_t>(dc.le(2))));
    // The objects fill exactly the bytes from 12 up to the dictionary: one root object, with no
    // bytes left over.
    Cursor c(image, 12, offset);
    Parser p{t.dictionary, c, t};
    p.object("");
    if (!c.done()) throw std::runtime_error("bytes between the objects and the dictionary");
    return t;
}

Table decode(const std::string& base64Text) { return readImage(inflate(unbase64(base64Text))); }

}  // namespace datasetreader
