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
        EXPECT_NE(readOnlyQueryProblem(bad), "") << bad;
    }
}
