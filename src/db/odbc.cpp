/*
 * Executes SQL over ODBC and turns the results into Values. run() checks the connection, then
 * runOn() sends input-only statements through the connection's kept prepared handles and all
 * others through a one-off handle. Both paths bind the caller's ParamSlots, whose buffers the
 * driver reads at execution, and register the handle in the running set that cancelRunning()
 * walks. collect() then describes the columns, reads cells through Fetcher into the Result or a
 * row sink, and finally copies output parameters back into the slots. Text crosses the driver as
 * UTF-16, converted here to and from UTF-8, and driver failures become Error through
 * diagnostics().
 */
#include "db/odbc.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "common/regional.h"
#include "common/text.h"

namespace syncservice::db::detail {

// --- UTF-8 / UTF-16 --------------------------------------------------------------------------

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Code points above U+FFFF become a surrogate pair. For U+1F600, cp - 0x10000 is 0xF600, giving
// 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
void pushWide(WString& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<SQLWCHAR>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<SQLWCHAR>(cp));
    }
}
}  // namespace

// ASCII bytes take a fast path. When decodeUtf8 reports length 0, one U+FFFD is written and a
// single byte is skipped, so each bad byte becomes one replacement. The reserve suffices because
// UTF-16 never needs more units than UTF-8 bytes.
WString toWide(std::string_view s) {
    WString out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t len = decodeUtf8(s, i, cp);
        pushWide(out, len == 0 ? kReplacement : cp);
        i += len == 0 ? 1 : len;
    }
    return out;
}

// A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600. A lone low surrogate, or a high one with no low after it (even one cut off at
// the end of n), becomes U+FFFD.
void appendUtf8(std::string& out, const SQLWCHAR* w, std::size_t n) {
    out.reserve(out.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = w[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        syncservice::appendUtf8(out, c);
    }
}

// --- environment and diagnostics ------------------------------------------------------------

SQLHENV environment() {
    // Created once on first call. If allocation throws, the static stays uninitialised and the
    // next call tries again. ODBC requires the version attribute on the environment before any
    // connection handle is allocated from it.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw Error("HY001", "cannot create the ODBC environment");
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

namespace {
// A driver's text on one line: drivers break theirs into lines (psqlODBC puts DETAIL and its own
// note on lines of their own, Oracle a line per ORA- record), and an error message ends up in a
// log line. Each line break, with the blanks around it, becomes one blank.
std::string oneLine(std::string_view text) {
    // "ERROR: x \n  DETAIL: y\n" becomes "ERROR: x DETAIL: y". Blanks before a break are trimmed,
    // blanks after it are skipped, and a break at the very start or end adds nothing.
    std::string out;
    out.reserve(text.size());
    bool pendingBreak = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
            pendingBreak = true;
            continue;
        }
        if (pendingBreak) {
            if (c == ' ' || c == '\t') continue;
            if (!out.empty()) out += ' ';
            pendingBreak = false;
        }
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return out;
}
}  // namespace

// Reads up to 20 records, stopping at the first one the driver does not return. The first record's
// SQLSTATE becomes the error's state, and each message is prefixed "[state]" and joined with "; ".
// Without any record, the state is HY000 and the message names the context.
Error diagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string_view context) {
    std::string firstState;
    std::string message;
    for (SQLSMALLINT rec = 1; rec <= 20; ++rec) {
        // Five state characters plus the terminator.
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[1024];
        SQLSMALLINT len = 0;
        SQLRETURN r = SQLGetDiagRecW(handleType, handle, rec, state, &native, text,
                                     static_cast<SQLSMALLINT>(sizeof text / sizeof text[0]), &len);
        if (!succeeded(r)) break;
        std::string st = toUtf8(state, 5);
        if (firstState.empty()) firstState = st;
        // len is the message's full length even when it was truncated, so it is clamped to the
        // 1023 units that fit; a negative len counts as 0.
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(len, 0)),
                                              sizeof text / sizeof text[0] - 1);
        if (!message.empty()) message += "; ";
        message += "[" + st + "] " + oneLine(toUtf8(text, n));
    }
    if (firstState.empty()) {
        firstState = "HY000";
        message = std::string(context) + " failed without a diagnostic";
    }
    return Error(firstState, message);
}

Statement::Statement(SQLHDBC dbc) {
    // No statement handle exists yet, so the failure is read from the connection handle.
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_))) {
        Error e = diagnostics(SQL_HANDLE_DBC, dbc, "allocating a statement");
        h_ = SQL_NULL_HSTMT;
        throw e;
    }
}

Statement::~Statement() {
    if (h_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h_);
}

// --- text helpers ------------------------------------------------------------------------------

std::string normaliseDecimal(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // Returns the digits with '.' as separator, or empty when t is not a plain decimal. A '+' is
    // dropped and a missing leading zero is added: " -,5 " gives "-0.5", "12." gives "12", and
    // "1.2.3", "1e5", "+" and "." give "".
    std::string out;
    out.reserve(t.size() + 1);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        if (t[i] == '-') out += '-';
        ++i;
    }
    bool digits = false, sep = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            out += c;
            digits = true;
        } else if ((c == '.' || c == ',') && !sep) {
            if (!digits) out += '0';  // Oracle writes ".5"
            out += '.';
            sep = true;
        } else {
            return {};
        }
    }
    if (!digits) return {};
    if (out.back() == '.') out.pop_back();
    return out;
}

// --- running statements --------------------------------------------------------------------------

namespace {

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The fraction stays zero.
SQL_TIMESTAMP_STRUCT toTimestamp(const regional::DateTime& dt) {
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(dt.year);
    ts.month = static_cast<SQLUSMALLINT>(dt.month);
    ts.day = static_cast<SQLUSMALLINT>(dt.day);
    ts.hour = static_cast<SQLUSMALLINT>(dt.hour);
    ts.minute = static_cast<SQLUSMALLINT>(dt.minute);
    ts.second = static_cast<SQLUSMALLINT>(dt.second);
    return ts;
}

regional::DateTime fromTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
    return regional::DateTime{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second};
}

constexpr SQLULEN kLongText = 4000;     // longer texts bind as LONG VARCHAR
constexpr std::size_t kOutChars = 4000; // Oracle's VARCHAR2 limit for output texts

// Throws the statement's own diagnostics, with what naming the failed step.
void check(const Statement& st, SQLRETURN r, std::string_view what) {
    if (!succeeded(r)) throw st.error(what);
}

}  // namespace

// The text a value is sent as when the server is to type it from its context.
std::string literalText(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Integer: return std::to_string(v.rawInteger());
    // to_chars writes the shortest text that reads back as the same double, always with '.',
    // whatever the locale.
    case Value::Kind::Float: {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v.rawDouble());
        return std::string(buf, res.ptr);
    }
    case Value::Kind::DateTime: {
        const auto& d = v.rawDateTime();
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                      d.minute, d.second);
        return buf;
    }
    // Text and Decimal values go as their stored text.
    default: return v.raw();
    }
}

namespace {

// The buffer lives in the slot because the driver reads it at execution, after this returns.
// Lengths are in UTF-16 units: "ação" has 4 units, indicator 8 bytes, bound as SQL_WVARCHAR(4). An
// empty text still declares one character, and more than 4000 units binds as long text.
void bindText(const Statement& st, SQLUSMALLINT pos, ParamSlot& s, std::string_view text) {
    s.wide = toWide(text);
    SQLULEN chars = std::max<SQLULEN>(1, s.wide.size());
    s.indicator = static_cast<SQLLEN>(s.wide.size() * sizeof(SQLWCHAR));
    check(st,
          SQLBindParameter(st.get(), pos, SQL_PARAM_INPUT, SQL_C_WCHAR,
                           chars > kLongText ? SQL_WLONGVARCHAR : SQL_WVARCHAR, chars, 0, s.wide.data(),
                           s.indicator, &s.indicator),
          "binding a parameter");
}

// untyped: every value goes as text of unknown type and the server types it from its place in
// the statement, exactly as it would a quoted literal (PostgreSQL: psqlODBC sends character
// parameters untyped). Oracle converts between text, numbers and dates by itself and gets
// typed values.
void bindInput(const Statement& st, SQLUSMALLINT pos, ParamSlot& s, bool untyped) {
    SQLRETURN r = SQL_ERROR;
    const Value& v = s.value;
    // NULLs skip the untyped path and bind as a typed NULL below.
    if (untyped && !v.isNull()) return bindText(st, pos, s, literalText(v));
    switch (v.kind()) {
    // A one-unit buffer with SQL_NULL_DATA gives the driver something to point at while sending
    // NULL.
    case Value::Kind::Null:
        s.wide.assign(1, 0);
        s.indicator = SQL_NULL_DATA;
        r = SQLBindParameter(st.get(), pos, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0,
                             s.wide.data(), 0, &s.indicator);
        break;
    case Value::Kind::Text:
        return bindText(st, pos, s, v.raw());
    case Value::Kind::Integer:
        s.integer = v.rawInteger();
        s.indicator = 0;
        r = SQLBindParameter(st.get(), pos, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0,
                             &s.integer, 0, &s.indicator);
        break;
    case Value::Kind::Float:
        s.floating = v.rawDouble();
        s.indicator = 0;
        r = SQLBindParameter(st.get(), pos, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0,
                             &s.floating, 0, &s.indicator);
        break;
    // Precision counts the digits and scale counts the characters after the first '.': "-12.345"
    // binds as DECIMAL(5,3), "7" as DECIMAL(1,0). Any kind without a case leaves r as SQL_ERROR,
    // so check throws.
    case Value::Kind::Decimal: {
        s.narrow = v.raw();
        auto dot = s.narrow.find('.');
        SQLSMALLINT scale = dot == std::string::npos ? 0 : static_cast<SQLSMALLINT>(s.narrow.size() - dot - 1);
        SQLULEN precision = 0;
        for (char c : s.narrow) precision += (c >= '0' && c <= '9');
        s.indicator = static_cast<SQLLEN>(s.narrow.size());
        r = SQLBindParameter(st.get(), pos, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL,
                             std::max<SQLULEN>(precision, 1), scale, s.narrow.data(),
                             s.indicator, &s.indicator);
        break;
    }
    case Value::Kind::DateTime:
        s.timestamp = toTimestamp(v.rawDateTime());
        s.indicator = 0;
        r = SQLBindParameter(st.get(), pos, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                             SQL_TYPE_TIMESTAMP, 19, 0, &s.timestamp, 0, &s.indicator);
        break;
    }
    check(st, r, "binding a parameter");
}

// Output and in/out parameters (Oracle's procedure calls), buffered by the declared type.
void bindOutput(const Statement& st, SQLUSMALLINT pos, ParamSlot& s) {
    // The buffer is chosen by substring of the upper-cased declared type. DATE or TIMESTAMP gives
    // a timestamp, then NUMBER, INT, FLOAT, DEC or NUMERIC give a number, and anything else gives
    // text: "PLS_INTEGER" is a number, "VARCHAR2" is text. Out parameters, and InOut ones holding
    // NULL, start as NULL.
    const SQLSMALLINT io = s.direction == ParamDirection::Out ? SQL_PARAM_OUTPUT : SQL_PARAM_INPUT_OUTPUT;
    const bool in = s.direction == ParamDirection::InOut && !s.value.isNull();
    const std::string type = upperAscii(s.declaredType);
    SQLRETURN r;
    if (type.find("DATE") != std::string::npos || type.find("TIMESTAMP") != std::string::npos) {
        s.outKind = ParamSlot::OutKind::DateTime;
        if (in) s.timestamp = toTimestamp(*s.value.asDateTime());
        s.indicator = in ? 0 : SQL_NULL_DATA;
        r = SQLBindParameter(st.get(), pos, io, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0,
                             &s.timestamp, 0, &s.indicator);
    } else if (type.find("NUMBER") != std::string::npos || type.find("INT") != std::string::npos ||
               type.find("FLOAT") != std::string::npos || type.find("DEC") != std::string::npos ||
               type.find("NUMERIC") != std::string::npos) {
        s.outKind = ParamSlot::OutKind::Number;
        s.narrow.assign(128, '\0');
        // The number travels as text in a 128-byte buffer, bound as DECIMAL(38,10). Commas become
        // dots, and at most 127 bytes are copied, so a terminator always remains for SQL_NTS.
        if (in) {
            std::string t = s.value.kind() == Value::Kind::Decimal ? s.value.raw() : s.value.asText();
            for (auto& c : t)
                if (c == ',') c = '.';
            std::memcpy(s.narrow.data(), t.data(), std::min<std::size_t>(t.size(), 127));
        }
        s.indicator = in ? SQL_NTS : SQL_NULL_DATA;
        r = SQLBindParameter(st.get(), pos, io, SQL_C_CHAR, SQL_DECIMAL, 38, 10, s.narrow.data(),
                             static_cast<SQLLEN>(s.narrow.size()), &s.indicator);
    } else {
        s.outKind = ParamSlot::OutKind::Text;
        s.wideOut.assign(kOutChars + 1, 0);
        // Input text is cut to 4000 units; the buffer has one unit more.
        if (in) {
            WString w = toWide(s.value.asText());
            w.resize(std::min(w.size(), kOutChars));
            std::copy(w.begin(), w.end(), s.wideOut.begin());
            s.indicator = static_cast<SQLLEN>(w.size() * sizeof(SQLWCHAR));
        } else {
            s.indicator = SQL_NULL_DATA;
        }
        r = SQLBindParameter(st.get(), pos, io, SQL_C_WCHAR, SQL_WVARCHAR, kOutChars, 0,
                             s.wideOut.data(), static_cast<SQLLEN>(s.wideOut.size() * sizeof(SQLWCHAR)),
                             &s.indicator);
    }
    check(st, r, "binding an output parameter");
}

// Runs after execution. A NULL indicator gives a NULL value whatever the buffer holds.
void readOutput(ParamSlot& s) {
    if (s.indicator == SQL_NULL_DATA) {
        s.value = Value();
        return;
    }
    switch (s.outKind) {
    case ParamSlot::OutKind::DateTime:
        s.value = Value::dateTime(fromTimestamp(s.timestamp));
        break;
    case ParamSlot::OutKind::Number: {
        std::string t = normaliseDecimal(s.narrow.c_str());
        // Number text that normaliseDecimal rejects is kept as text rather than lost.
        s.value = t.empty() ? Value::text(s.narrow.c_str()) : Value::decimal(t);
        break;
    }
    case ParamSlot::OutKind::Text: {
        // The driver may report the full length even when it truncated, so the count is clamped to
        // the 4000 units the buffer holds.
        std::size_t n = s.indicator == SQL_NO_TOTAL ? kOutChars
                                                   : std::min<std::size_t>(static_cast<std::size_t>(s.indicator) / sizeof(SQLWCHAR), kOutChars);
        s.value = Value::text(toUtf8(s.wideOut.data(), n));
        break;
    }
    }
}

// DECIMAL and NUMERIC with scale 0 and 1 to 18 digits always fit a signed 64-bit integer:
// NUMBER(10) reads as Integer, while NUMBER(10,2), NUMBER(20) and a size of 0 read as Decimal.
Column::Fetch classify(SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits, DialectKind dialect) {
    switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return Column::Fetch::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return digits == 0 && size > 0 && size <= 18 ? Column::Fetch::Integer : Column::Fetch::Decimal;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        // Oracle's driver reports NUMBER without precision as a floating type: read its digits
        // exactly instead of through a double.
        return dialect == DialectKind::Oracle ? Column::Fetch::Decimal : Column::Fetch::Float;
    case SQL_TYPE_DATE:
    case SQL_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return Column::Fetch::DateTime;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return Column::Fetch::Time;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return Column::Fetch::Binary;
    default:
        return Column::Fetch::Text;
    }
}

// Reads one cell at a time with SQLGetData into buffers reused across cells. It holds a reference,
// so it must not outlive the statement, and collect asks for columns in ascending order.
class Fetcher {
public:
    Fetcher(const Statement& st) : st_(st) {}

    Value cell(SQLUSMALLINT col, Column::Fetch how) {
        switch (how) {
        case Column::Fetch::Integer: {
            SQLBIGINT v = 0;
            if (get(col, SQL_C_SBIGINT, &v, 0)) return Value::integer(v);
            return {};
        }
        case Column::Fetch::Float: {
            double v = 0;
            if (get(col, SQL_C_DOUBLE, &v, 0)) return Value::floating(v);
            return {};
        }
        case Column::Fetch::DateTime: {
            SQL_TIMESTAMP_STRUCT ts{};
            if (get(col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts)) return Value::dateTime(fromTimestamp(ts));
            return {};
        }
        // Only hour, minute and second come from the column; the time is written as text by
        // regional::formatTime.
        case Column::Fetch::Time: {
            SQL_TIME_STRUCT t{};
            if (!get(col, SQL_C_TYPE_TIME, &t, sizeof t)) return {};
            return Value::text(regional::formatTime(regional::DateTime{1899, 12, 30, t.hour, t.minute, t.second}));
        }
        // Exact decimal text is tried first. Text it rejects, such as "1,5E-3", is read as a
        // double after commas become dots (giving 0.0015), and anything else is kept as raw text.
        case Column::Fetch::Decimal: {
            std::string raw;
            if (!narrow(col, SQL_C_CHAR, raw)) return {};
            std::string d = normaliseDecimal(raw);
            if (!d.empty()) return Value::decimal(std::move(d));
            double v = 0;
            std::string dotted = raw;
            for (auto& c : dotted)
                if (c == ',') c = '.';
            auto res = std::from_chars(dotted.data(), dotted.data() + dotted.size(), v);
            if (res.ec == std::errc() && res.ptr == dotted.data() + dotted.size()) return Value::floating(v);
            return Value::text(std::move(raw));
        }
        case Column::Fetch::Binary: {
            std::string raw;
            if (!narrow(col, SQL_C_BINARY, raw)) return {};
            return Value::text(std::move(raw));
        }
        case Column::Fetch::Text:
            return text(col);
        }
        return {};
    }

private:
    // A fixed-size value; false for NULL.
    bool get(SQLUSMALLINT col, SQLSMALLINT ctype, void* buf, SQLLEN len) {
        SQLLEN ind = 0;
        SQLRETURN r = SQLGetData(st_.get(), col, ctype, buf, len, &ind);
        check(st_, r, "reading a column");
        return ind != SQL_NULL_DATA;
    }

    // Character or binary data in pieces; false for NULL.
    bool narrow(SQLUSMALLINT col, SQLSMALLINT ctype, std::string& out) {
        const SQLLEN term = ctype == SQL_C_CHAR ? 1 : 0;
        for (;;) {
            SQLLEN ind = 0;
            SQLRETURN r = SQLGetData(st_.get(), col, ctype, nbuf_, sizeof nbuf_, &ind);
            if (r == SQL_NO_DATA) return true;
            check(st_, r, "reading a column");
            if (ind == SQL_NULL_DATA) return false;
            SQLLEN room = static_cast<SQLLEN>(sizeof nbuf_) - term;
            SQLLEN got = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
            out.append(nbuf_, static_cast<std::size_t>(got));
            if (r == SQL_SUCCESS) return true;
        }
    }

    // The buffer holds 512 units, 511 of text after the terminator. A value that fits is converted
    // at once. Otherwise the pieces are joined in UTF-16 first, because appendUtf8 would turn a
    // pair split across two pieces into two U+FFFD. SQL_NO_DATA on the first call yields NULL.
    Value text(SQLUSMALLINT col) {
        constexpr SQLLEN bytes = sizeof wbuf_;
        constexpr SQLLEN room = bytes - static_cast<SQLLEN>(sizeof(SQLWCHAR));
        SQLLEN ind = 0;
        SQLRETURN r = SQLGetData(st_.get(), col, SQL_C_WCHAR, wbuf_, bytes, &ind);
        if (r == SQL_NO_DATA) return {};
        check(st_, r, "reading a column");
        if (ind == SQL_NULL_DATA) return {};
        if (r == SQL_SUCCESS && ind != SQL_NO_TOTAL && ind <= room)
            return Value::text(toUtf8(wbuf_, static_cast<std::size_t>(ind) / sizeof(SQLWCHAR)));
        // A long text: gather every piece first so that no surrogate pair is split.
        WString all;
        for (;;) {
            SQLLEN got = (ind == SQL_NO_TOTAL || ind > room) ? room : ind;
            all.append(wbuf_, static_cast<std::size_t>(got) / sizeof(SQLWCHAR));
            if (r == SQL_SUCCESS) break;
            r = SQLGetData(st_.get(), col, SQL_C_WCHAR, wbuf_, bytes, &ind);
            if (r == SQL_NO_DATA) break;
            check(st_, r, "reading a column");
        }
        return Value::text(toUtf8(all.data(), all.size()));
    }

    const Statement& st_;
    SQLWCHAR wbuf_[512];
    char nbuf_[256];
};

// SQL_ATTR_QUERY_TIMEOUT counts seconds, and 0 means no limit.
void setTimeLimit(const Statement& st, unsigned seconds) {
    check(st, SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), 0),
          "setting the statement's time limit");
}

// Binds every slot; true when there are output parameters.
bool bindAll(const Connection::Impl& ci, const Statement& st, std::vector<ParamSlot>& slots) {
    bool outputs = false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto pos = static_cast<SQLUSMALLINT>(i + 1);
        if (slots[i].direction == ParamDirection::In) {
            bindInput(st, pos, slots[i], ci.dialect->kind() == DialectKind::PostgreSQL);
        } else {
            bindOutput(st, pos, slots[i]);
            outputs = true;
        }
    }
    return outputs;
}

Result collect(const Connection::Impl& ci, const Statement& st, SQLRETURN r, std::vector<ParamSlot>& slots,
               bool outputs, bool wantRows, const RowSink* sink);

// Statements executing or fetching right now, so that a stopping process can cancel them. A
// handle leaves the set (under the lock) before it can be freed, so a cancel never reaches a
// freed handle.
std::mutex runningMutex;
std::unordered_set<SQLHSTMT> runningStatements;

// Keeps the handle in the running set for exactly its own lifetime. Copying is deleted so the
// handle is erased only once.
class Running {
public:
    explicit Running(SQLHSTMT h) : h_(h) {
        std::lock_guard lock(runningMutex);
        runningStatements.insert(h_);
    }
    ~Running() {
        std::lock_guard lock(runningMutex);
        runningStatements.erase(h_);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    SQLHSTMT h_;
};

// A statement run once (SQLExecDirect on a handle of its own): statements with output
// parameters, and every statement when no prepared ones are kept.
Result runDirect(Connection::Impl& ci, std::string_view sql, std::vector<ParamSlot>& slots, bool wantRows,
                 const RowSink* sink) {
    // A new handle for this call alone, freed when st goes out of scope. A fresh handle has no
    // time limit, so only a positive limit is set.
    Statement st(ci.dbc);
    if (ci.queryTimeoutSeconds > 0) setTimeLimit(st, ci.queryTimeoutSeconds);
    const bool outputs = bindAll(ci, st, slots);
    WString wsql = toWide(sql);
    // Declared after st, so it is destroyed first: the handle leaves the running set before
    // Statement's destructor frees it.
    const Running running(st.get());
    SQLRETURN r = SQLExecDirectW(st.get(), wsql.data(), static_cast<SQLINTEGER>(wsql.size()));
    // SQL_NO_DATA, such as an UPDATE matching no rows, is not an error.
    if (r != SQL_NO_DATA) check(st, r, "executing a statement");
    return collect(ci, st, r, slots, outputs, wantRows, sink);
}

// A statement through the connection's prepared handles: prepared (parsed and planned) the first
// time its text runs, then executed again with new values.
Result runPrepared(Connection::Impl& ci, std::string_view sql, std::vector<ParamSlot>& slots, bool wantRows,
                   const RowSink* sink) {
    // At most one retry, and only after the kept handle was dropped.
    for (int attempt = 0;; ++attempt) {
        auto& p = ci.preparedFor(sql);
        const Statement& st = *p.statement;
        try {
            // Closes any cursor left by an earlier run and drops bindings that point into an
            // earlier call's slots, whose buffers may be gone.
            SQLFreeStmt(st.get(), SQL_CLOSE);
            SQLFreeStmt(st.get(), SQL_RESET_PARAMS);
            // The limit is remembered per handle, so the attribute is set only when the
            // connection's value changed, including back to 0.
            if (p.timeout != ci.queryTimeoutSeconds) {
                setTimeLimit(st, ci.queryTimeoutSeconds);
                p.timeout = ci.queryTimeoutSeconds;
            }
            bindAll(ci, st, slots);
            // Lives inside the try block, so on a failure it is destroyed before forgetPrepared
            // can free the handle.
            const Running running(st.get());
            SQLRETURN r = SQLExecute(st.get());
            if (r != SQL_NO_DATA) check(st, r, "executing a statement");
            // Only input-only statements come here, so there are no outputs to read.
            Result res = collect(ci, st, r, slots, false, wantRows, sink);
            SQLFreeStmt(st.get(), SQL_CLOSE);
            return res;
        } catch (const Error& e) {
            ci.forgetPrepared(sql);
            // The server refuses a kept plan whose tables changed their columns under it
            // (PostgreSQL: "cached plan must not change result type"); nothing ran, so the
            // statement is prepared afresh and run once more.
            if (attempt == 0 && e.sqlState() == "0A000") continue;
            throw;
        }
    }
}

// Statements that steer the transaction (SAVEPOINT, ROLLBACK TO, RELEASE, SET TRANSACTION, ...):
// psqlODBC wraps each statement it runs inside a transaction in a savepoint of its own and
// recognises these only when they are sent directly; prepared, their savepoint would be released
// with the driver's. They are cheap to plan, so they always run directly. So do the statements
// about the session's own state (DO, FETCH and CLOSE of a cursor, RESET, UNLISTEN): a kept
// handle of "FETCH ..." would carry the columns of the cursor it first read.
bool steersTransaction(std::string_view sql) {
    // Leading whitespace is skipped and the first 12 characters upper-cased. A keyword must be
    // followed by the end, a blank, tab, newline or ';': "  set search_path ..." and "END;" match,
    // "SETTINGS" and "DOMAIN" do not.
    while (!sql.empty() && (sql.front() == ' ' || sql.front() == '\t' || sql.front() == '\n' || sql.front() == '\r'))
        sql.remove_prefix(1);
    const std::string head = upperAscii(sql.substr(0, 12));
    for (std::string_view word : {"SAVEPOINT", "ROLLBACK", "RELEASE", "COMMIT", "BEGIN", "START", "SET", "END",
                                   "DO", "FETCH", "CLOSE", "RESET", "UNLISTEN"})
        if (head.rfind(word, 0) == 0 && (head.size() == word.size() || head[word.size()] == ' ' ||
                                         head[word.size()] == '\t' || head[word.size()] == '\n' ||
                                         head[word.size()] == ';'))
            return true;
    return false;
}

// Counted relaxed because it is only a tally, read by statementsRun().
std::atomic<std::uint64_t> statementsRunCount{0};

Result runOn(Connection::Impl& ci, std::string_view sql, std::vector<ParamSlot>& slots, bool wantRows,
             const RowSink* sink) {
    statementsRunCount.fetch_add(1, std::memory_order_relaxed);
    // Statements with output parameters always run directly, because the prepared path reads no
    // outputs. Prepared handles are used only when the connection keeps some (capacity above 0).
    const bool inputsOnly = std::all_of(slots.begin(), slots.end(),
                                        [](const ParamSlot& s) { return s.direction == ParamDirection::In; });
    if (ci.preparedCapacity > 0 && inputsOnly && !steersTransaction(sql))
        return runPrepared(ci, sql, slots, wantRows, sink);
    return runDirect(ci, sql, slots, wantRows, sink);
}

Result collect(const Connection::Impl& ci, const Statement& st, SQLRETURN r, std::vector<ParamSlot>& slots,
               bool outputs, bool wantRows, const RowSink* sink) {
    Result res;
    // The count stays -1 when the driver reports none. After SQL_NO_DATA there is no result, so
    // ncols stays 0 and nothing is fetched.
    SQLLEN affected = -1;
    if (succeeded(SQLRowCount(st.get(), &affected))) res.affected = affected;
    SQLSMALLINT ncols = 0;
    if (r != SQL_NO_DATA) check(st, SQLNumResultCols(st.get(), &ncols), "describing the result");

    if (ncols > 0 && wantRows) {
        res.columns.resize(static_cast<std::size_t>(ncols));
        for (SQLSMALLINT c = 0; c < ncols; ++c) {
            SQLWCHAR name[256];
            SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            check(st,
                  SQLDescribeColW(st.get(), static_cast<SQLUSMALLINT>(c + 1), name,
                                  static_cast<SQLSMALLINT>(sizeof name / sizeof name[0]), &nameLen,
                                  &type, &size, &digits, &nullable),
                  "describing a column");
            auto& col = res.columns[static_cast<std::size_t>(c)];
            // nameLen is the full length even when truncated, so it is clamped to the 255 units
            // read.
            col.name = toUtf8(name, std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLen, 0)), 255));
            col.fetch = classify(type, size, digits, ci.dialect->kind());
            col.sqlType = type;
            col.size = size;
            col.digits = digits;
        }
        // psqlODBC knows the row count of a fetched result up front; Oracle's driver says -1.
        if (!sink && affected > 0 && affected < 1'000'000)
            res.cells.reserve(static_cast<std::size_t>(affected) * static_cast<std::size_t>(ncols));
        if (sink && sink->columns) sink->columns(res.columns);
        // With a sink, one row vector is refilled and handed over per row, and res.cells stays
        // empty. Without one, cells are row-major: row r, column c sits at r * ncols + c. res.rows
        // counts rows either way.
        std::vector<Value> one;
        std::vector<Value>& cells = sink ? one : res.cells;
        Fetcher fetch(st);
        for (;;) {
            r = SQLFetch(st.get());
            if (r == SQL_NO_DATA) break;
            check(st, r, "fetching a row");
            if (sink) one.clear();
            for (SQLSMALLINT c = 0; c < ncols; ++c)
                cells.push_back(fetch.cell(static_cast<SQLUSMALLINT>(c + 1),
                                           res.columns[static_cast<std::size_t>(c)].fetch));
            if (sink) sink->row(one);
            ++res.rows;
        }
    }
    if (outputs) {
        // Output parameters are filled once every result of the statement has been consumed.
        while (succeeded(SQLMoreResults(st.get()))) {
        }
        // In slots keep the values they were sent with.
        for (auto& s : slots)
            if (s.direction != ParamDirection::In) readOutput(s);
    }
    return res;
}

}  // namespace

// Cancels under the lock, so no handle can leave the set and be freed mid-call. Returns how many
// statements were sent a cancel.
std::size_t cancelRunning() noexcept {
    std::lock_guard lock(runningMutex);
    for (SQLHSTMT h : runningStatements) SQLCancel(h);
    return runningStatements.size();
}

// Output values are written back into the caller's slots. A failure is shown to dropIfLost and
// then rethrown unchanged.
Result run(Connection& conn, std::string_view sql, std::vector<ParamSlot>& slots, bool wantRows,
           const RowSink* sink) {
    conn.ensureOpen();
    auto& ci = conn.impl();
    try {
        return runOn(ci, sql, slots, wantRows, sink);
    } catch (const Error& e) {
        ci.dropIfLost(e);
        throw;
    }
}

}  // namespace syncservice::db::detail

namespace syncservice::db {

// Counts calls of runOn since the process started, failed ones included; a prepared retry counts
// once.
std::uint64_t statementsRun() noexcept { return detail::statementsRunCount.load(std::memory_order_relaxed); }

}  // namespace syncservice::db
