// The statements the frames send to Oracle: the stand-in runs the PostgreSQL renderings in the
// end-to-end tests, these check the Oracle ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "db/db.h"
#include "server/download_frame.h"
#include "server/sql_text.h"

namespace {

using namespace syncservice::server;
using syncservice::db::DialectKind;
using syncservice::db::dialectFor;

// Both dialects are looked up once and shared by every test. Oracle renders ROWNUM and DUAL;
// PostgreSQL is used only to compare placeholder output.
const auto& oracle = dialectFor(DialectKind::Oracle);
const auto& postgres = dialectFor(DialectKind::PostgreSQL);

// In the expected texts, both Paged and Unpaged wrap the query in a ROWNUM-numbered subquery
// filtered on the key column. Type "T" turns the head into COUNT(*) QTD, and only Paged with "I"
// adds the BETWEEN bounds. Plain returns the query untouched.
TEST(DownloadStatement, HeadWrappingAndPagingByMode) {
    struct Case {
        Framing framing;
        const char* tipo;
        const char* expected;
    };
    const Case cases[] = {
        {Framing::Paged, "T",
         " SELECT COUNT(*) QTD  FROM (SELECT ROWNUM LINHA, X.* FROM (SELECT 1 C FROM DUAL ) X  WHERE X.C IS NOT NULL) Z"},
        {Framing::Paged, "I",
         " SELECT *  FROM (SELECT ROWNUM LINHA, X.* FROM (SELECT 1 C FROM DUAL ) X  WHERE X.C IS NOT NULL) Z"
         " WHERE LINHA BETWEEN ? AND ?"},
        {Framing::Paged, "",
         " SELECT *  FROM (SELECT ROWNUM LINHA, X.* FROM (SELECT 1 C FROM DUAL ) X  WHERE X.C IS NOT NULL) Z"},
        {Framing::Unpaged, "I",
         " SELECT *  FROM (SELECT ROWNUM LINHA, X.* FROM (SELECT 1 C FROM DUAL ) X  WHERE X.C IS NOT NULL) Z"},
        {Framing::Unpaged, "T",
         " SELECT COUNT(*) QTD  FROM (SELECT ROWNUM LINHA, X.* FROM (SELECT 1 C FROM DUAL ) X  WHERE X.C IS NOT NULL) Z"},
        {Framing::Plain, "I", "SELECT 1 C FROM DUAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipo);
        // Plain is paired with All directly. The other rows get their mode from the type code, so
        // the empty code yields All and no paging bounds.
        const DownloadMode mode = c.framing == Framing::Plain ? DownloadMode::All : downloadMode(c.tipo);
        EXPECT_EQ(detail::framedStatement(oracle, c.framing, mode, "SELECT 1 C FROM DUAL", "C"), c.expected);
    }
    // A key column that would close the subquery and comment out the rest is refused with
    // logic_error instead of being spliced into the text.
    EXPECT_THROW(detail::framedStatement(oracle, Framing::Paged, DownloadMode::All, "SELECT 1 C FROM DUAL", "C) Z --"),
                 std::logic_error);
    // Rows that carry a LINHA of their own are numbered and paged in another column.
    EXPECT_EQ(detail::framedStatement(oracle, Framing::Paged, DownloadMode::Page, "SELECT 1 LINHA, 2 V FROM DUAL", "LINHA",
                                      " AND X.V > 0", "LINHA_SYNC"),
              " SELECT *  FROM (SELECT ROWNUM LINHA_SYNC, X.* FROM (SELECT 1 LINHA, 2 V FROM DUAL ) X "
              " WHERE X.LINHA IS NOT NULL AND X.V > 0) Z WHERE LINHA_SYNC BETWEEN ? AND ?");
    // The name of the row-number column, the last argument, is refused in the same way.
    EXPECT_THROW(detail::framedStatement(oracle, Framing::Paged, DownloadMode::Page, "SELECT 1 C FROM DUAL", "C", "",
                                         "L) Z --"),
                 std::logic_error);
}

// Only the two single upper-case letters select Count or Page. Lower case, padding, longer codes
// and the empty code all fall back to All, which the empty-tipo row above relies on.
TEST(DownloadMode, OnlyUpperCaseTAndICountAndPage) {
    EXPECT_EQ(downloadMode("T"), DownloadMode::Count);
    EXPECT_EQ(downloadMode("I"), DownloadMode::Page);
    for (const char* other : {"", "t", "i", "TI", " T", "X"}) EXPECT_EQ(downloadMode(other), DownloadMode::All) << other;
}

TEST(SqlPlaceholders, RenderThroughTheDialect) {
    // The third argument of renderSql is the key count, which sets how many markers {KEYS} expands
    // to: 3 gives "?, ?, ?" and 1 gives "?". {AND_FIRST_ROW} and {SYSDATE} differ per dialect.
    const char* text = "SELECT A FROM B WHERE C = ?{AND_FIRST_ROW}) X, {SYSDATE} D WHERE E IN ({KEYS})";
    EXPECT_EQ(renderSql(text, oracle, 3),
              "SELECT A FROM B WHERE C = ? AND ROWNUM = 1) X, SYSDATE D WHERE E IN (?, ?, ?)");
    EXPECT_EQ(renderSql(text, postgres, 1),
              "SELECT A FROM B WHERE C = ? LIMIT 1) X, LOCALTIMESTAMP(0) D WHERE E IN (?)");
    EXPECT_EQ(renderSql("SELECT {ROWNUM} N FROM B", oracle), "SELECT ROWNUM N FROM B");
    EXPECT_EQ(renderSql("SELECT {ROWNUM} N FROM B", postgres), "SELECT ROW_NUMBER() OVER () N FROM B");
    // Braces that are no placeholder stay as they are.
    EXPECT_EQ(renderSql("SELECT '{a}', '{' FROM DUAL", oracle), "SELECT '{a}', '{' FROM DUAL");
    // Unlike the quoted braces above, a brace name in placeholder form that is not known is
    // refused, and so is {KEYS} with zero keys.
    EXPECT_THROW(renderSql("SELECT {SYSDAT} FROM DUAL", oracle), std::logic_error);
    EXPECT_THROW(renderSql("WHERE A IN ({KEYS})", oracle, 0), std::logic_error);
}

// Each case gives the key count, the expected text, and what keyUse reports. width is the number
// of values per key (the :N suffix, 1 for plain {KEYS}), and times is how many placeholders name
// the keys. A text with no placeholder reports 0 and 0.
TEST(SqlPlaceholders, KeysOfSeveralValuesAsTuplesOrAsRows) {
    struct Case {
        const char* text;
        std::size_t keys;
        const char* rendered;
        std::size_t width, times;
    };
    const Case cases[] = {
        {"IN ({KEYS})", 2, "IN (?, ?)", 1, 1},
        {"(A, B) IN ({KEYS:2})", 3, "(A, B) IN ((?, ?), (?, ?), (?, ?))", 2, 1},
        {"WITH K AS ({KEY_ROWS:1})", 1, "WITH K AS (SELECT ? K1 FROM DUAL)", 1, 1},
        {"WITH K AS ({KEY_ROWS:2})", 3,
         "WITH K AS (SELECT ? K1, ? K2 FROM DUAL UNION ALL SELECT ?, ? FROM DUAL UNION ALL SELECT ?, ? FROM DUAL)", 2, 1},
        // Both members of a UNION name the keys: bound twice.
        {"A IN ({KEYS}) UNION B IN ({KEYS})", 1, "A IN (?) UNION B IN (?)", 1, 2},
        {"A = ?", 0, "A = ?", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No dialect writes these differently.
        EXPECT_EQ(renderSql(c.text, oracle, c.keys), c.rendered);
        EXPECT_EQ(renderSql(c.text, postgres, c.keys), c.rendered);
        const KeyUse use = keyUse(c.text);
        EXPECT_EQ(use.width, c.width);
        EXPECT_EQ(use.times, c.times);
        // As many markers as the values bound for the keys.
        const std::string rendered = c.rendered;
        // The zero-key row is skipped because its own "?" is not a key marker. Worked example:
        // three keys of width 2 used once give 3*2*1 = 6 markers.
        if (c.keys > 0) {
            EXPECT_EQ(static_cast<std::size_t>(std::count(rendered.begin(), rendered.end(), '?')),
                      c.keys * c.width * c.times);
        }
    }
    // {KEY_ROWS:N} with no keys is refused like {KEYS}. Two key placeholders of different widths
    // in one text make keyUse throw.
    EXPECT_THROW(renderSql("WITH K AS ({KEY_ROWS:2})", oracle, 0), std::logic_error);
    EXPECT_THROW(keyUse("A IN ({KEYS}) AND (B, C) IN ({KEYS:2})"), std::logic_error);
    // Rows of keys name their width.
    EXPECT_THROW(renderSql("A IN ({KEY_ROWS})", oracle, 1), std::logic_error);
}

// {NEXTVAL:name} becomes the sequence's next value in each dialect's own syntax. A name starting
// with a digit fails with db::Error, not logic_error.
TEST(SqlPlaceholders, NextValueOfASequenceInsideAStatement) {
    const char* text = "INSERT INTO T (NREG, A) VALUES ({NEXTVAL:SEQ_T2}, ?)";
    EXPECT_EQ(renderSql(text, oracle), "INSERT INTO T (NREG, A) VALUES (SEQ_T2.NEXTVAL, ?)");
    EXPECT_EQ(renderSql(text, postgres), "INSERT INTO T (NREG, A) VALUES (nextval('SEQ_T2'), ?)");
    // A name the dialect does not take as a sequence name is refused, not written.
    EXPECT_THROW(renderSql("SELECT {NEXTVAL:2SEQ} FROM DUAL", oracle), syncservice::db::Error);
}

}  // namespace
