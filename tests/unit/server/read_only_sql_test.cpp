/*
 * Checks readOnlyQueryProblem, which returns an empty text for one read-only SELECT or WITH query
 * and a problem text otherwise. Semicolons inside literals, quoted names and comments are ignored,
 * but a top-level separator is refused, even a trailing one. The second test passes a DialectKind,
 * so each database's own quoting decides where a literal or comment ends. It covers PostgreSQL E''
 * escapes, nested comments and dollar quotes, and Oracle q'' quotes. It also refuses parentheses
 * that do not balance.
 */
#include "server/read_only_sql.h"

#include <gtest/gtest.h>

using syncservice::server::readOnlyQueryProblem;

TEST(ReadOnlySql, OneSelectOrWithQueryOnly) {
    for (const char* ok : {"SELECT 1 FROM DUAL", "  select * from t where a = 'x;y' and b = 'it''s;'",
                           "(SELECT A FROM T) UNION (SELECT B FROM U)", "WITH X AS (SELECT 1 A FROM DUAL) SELECT * FROM X",
                           "-- a comment; still one\nSELECT \"Weird;Name\" FROM T", "/* c; */ SELECT 1 FROM DUAL",
                           "SELECT * FROM V WHERE TIPO = 'S' AND X = 1 -- trailing ;"}) {
        EXPECT_EQ(readOnlyQueryProblem(ok), "") << ok;
    }
    for (const char* bad : {"", "   ", "DELETE FROM T", "SELECT 1 FROM DUAL; DELETE FROM T", "SELECT 1 FROM DUAL;",
                            "UPDATE T SET A = 1", "INSERT INTO T SELECT * FROM U", "DROP TABLE T", "BEGIN NULL; END;",
                            "CALL P()", "SELECT 'unterminated", "SELECT 1 /* open", "TRUNCATE TABLE T",
                            "GRANT SELECT ON T TO X", "SELECTX 1", "1; SELECT 1"}) {
        // Refused texts include empty ones, writes, PL/SQL blocks, CALL, unterminated literals or
        // comments, "SELECTX" (no whole keyword) and a non-query before a SELECT.
        EXPECT_NE(readOnlyQueryProblem(bad), "") << bad;
    }
}

// Quoting that ends a literal elsewhere than a plain reading would: each database's own forms.
TEST(ReadOnlySql, StatementSeparatorsHiddenByEachDatabasesQuoting) {
    using syncservice::db::DialectKind;
    struct Case {
        DialectKind dialect;
        const char* sql;
        bool accepted;
    };
    for (const auto& c : {
             // In E'\'' the backslash escapes the quote, so the literal closes right after it and
             // the semicolons that follow are real separators.
             Case{DialectKind::PostgreSQL, "SELECT E'\\'' ; COMMIT ; INSERT INTO t VALUES (7,'x') ; --'", false},
             Case{DialectKind::PostgreSQL, "SELECT E'a\\\\' FROM DUAL", true},
             // Nested comments: the second "*/" closes, and "--" inside a comment is no comment.
             Case{DialectKind::PostgreSQL, "SELECT 1 /* /* */ -- */ ; COMMIT ; DELETE FROM T", false},
             Case{DialectKind::PostgreSQL, "SELECT 1 /* /* */ ; COMMIT ; /* */ */ FROM DUAL", true},
             Case{DialectKind::PostgreSQL, "SELECT $q$ ; $q$ FROM DUAL", true},
             Case{DialectKind::PostgreSQL, "SELECT $q$ x $q$ ; DELETE FROM T", false},
             Case{DialectKind::PostgreSQL, "SELECT $q$ unterminated ; DELETE FROM T", false},
             Case{DialectKind::PostgreSQL, "SELECT 'a$q$' ; SELECT '$q$'", false},
             Case{DialectKind::PostgreSQL, "SELECT * FROM T WHERE A = $1", true},
             Case{DialectKind::Oracle, "SELECT q'[ ' ; ' ]' FROM DUAL", true},
             Case{DialectKind::Oracle, "SELECT q'{x}' FROM DUAL ; DELETE FROM T", false},
             Case{DialectKind::Oracle, "SELECT 1 /* /* */ ; DELETE FROM T", false},
             Case{DialectKind::Oracle, "WITH FUNCTION F RETURN NUMBER IS BEGIN RETURN 1; END; SELECT F FROM DUAL", false},
             Case{DialectKind::Oracle, "WITH X AS (SELECT 1 A FROM DUAL) SELECT * FROM X", true},
             // A text that would close the service's own parentheses around it.
             Case{DialectKind::PostgreSQL, "SELECT 1) q UNION ALL SELECT 2, NULL FROM (SELECT 3", false},
             Case{DialectKind::PostgreSQL, "SELECT ((1) FROM DUAL", false},
             Case{DialectKind::PostgreSQL, "SELECT ')' || E'\\)' || $x$)$x$ FROM DUAL /* ) */", true},
         }) {
        // accepted is compared with an empty problem text, so any non-empty answer counts as a
        // refusal.
        EXPECT_EQ(readOnlyQueryProblem(c.sql, c.dialect).empty(), c.accepted) << c.sql;
    }
}
