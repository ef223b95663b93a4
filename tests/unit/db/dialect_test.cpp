/*
 * Checks the SQL text that each dialect renders: row numbers, first-row limits, sequence values,
 * the current time, read-only transactions, savepoints, procedure calls and the catalogue query
 * for procedure parameters. Oracle and PostgreSQL are compared side by side. Every name pasted
 * into SQL must pass isIdentifier, or Error is thrown, and the strict pattern itself is tested
 * case by case at the end.
 */
#include <gtest/gtest.h>

#include "db/db.h"

using namespace syncservice::db;

namespace {
// Both helpers return the dialect objects held by dialectFor, by reference.
const Dialect& oracle() { return dialectFor(DialectKind::Oracle); }
const Dialect& postgres() { return dialectFor(DialectKind::PostgreSQL); }
}  // namespace

TEST(OracleDialect, RendersOracleConstructs) {
    EXPECT_EQ(oracle().kind(), DialectKind::Oracle);
    EXPECT_EQ(oracle().rowNumber(), "ROWNUM");
    EXPECT_EQ(oracle().firstRowCondition(), "ROWNUM = 1");
    EXPECT_EQ(oracle().firstRowSuffix(), "");
    // On Oracle the query is wrapped in a subselect, so ROWNUM filters rows after the inner ORDER
    // BY has sorted them.
    EXPECT_EQ(oracle().firstRowOnly("SELECT A FROM T ORDER BY B"),
              "SELECT * FROM (SELECT A FROM T ORDER BY B) WHERE ROWNUM = 1");
    EXPECT_EQ(oracle().nextValue("SEQ_CLIENTE"), "SEQ_CLIENTE.NEXTVAL");
    // A schema-qualified sequence name passes unchanged.
    EXPECT_EQ(oracle().nextValue("ERP.SEQ_CLIENTE"), "ERP.SEQ_CLIENTE.NEXTVAL");
    EXPECT_EQ(oracle().now(), "SYSDATE");
    EXPECT_EQ(oracle().readOnlyTransaction(), "SET TRANSACTION READ ONLY");
    // On Oracle, outputs are not returned as a row. PostgreSQL, below, returns them as a row.
    EXPECT_FALSE(oracle().procedureOutputsAsRow());
}

TEST(OracleDialect, CallsProceduresInAnAnonymousBlock) {
    // The call gets one placeholder per argument, separated by commas. An empty package drops the
    // prefix and its dot, and zero arguments leave empty parentheses.
    EXPECT_EQ(oracle().callProcedure("PCK_GESTAO_WEB", "P_GERA_PEDIDO", 3),
              "BEGIN PCK_GESTAO_WEB.P_GERA_PEDIDO(?, ?, ?); END;");
    EXPECT_EQ(oracle().callProcedure("", "P_ATUALIZA_GRADE_ACRESCIMO", 1),
              "BEGIN P_ATUALIZA_GRADE_ACRESCIMO(?); END;");
    EXPECT_EQ(oracle().callProcedure("PCK_X", "P_SEM", 0), "BEGIN PCK_X.P_SEM(); END;");
    // The typed form is the same on Oracle: the database converts the bound values itself.
    std::vector<ProcParam> params{{"A", ParamDirection::In, "NUMBER"}, {"B", ParamDirection::Out, "VARCHAR2"}};
    // The types in the parameter list are ignored on Oracle, so the text matches the untyped form.
    EXPECT_EQ(oracle().callProcedure("PCK_X", "P_Y", params), "BEGIN PCK_X.P_Y(?, ?); END;");
}

// Both dialects render the same savepoint statements, and both refuse a name that is not an
// identifier.
TEST(Dialects, SavepointsWithoutReleaseOnOracle) {
    for (const Dialect* d : {&oracle(), &postgres()}) {
        EXPECT_EQ(d->savepoint("FOTO_1"), "SAVEPOINT FOTO_1");
        EXPECT_EQ(d->rollbackToSavepoint("FOTO_1"), "ROLLBACK TO SAVEPOINT FOTO_1");
        EXPECT_THROW(d->savepoint("X; DROP TABLE T"), Error);
        EXPECT_THROW(d->releaseSavepoint("1X"), Error);
    }
    // Oracle has no release statement, so an empty text comes back. PostgreSQL renders RELEASE
    // SAVEPOINT.
    EXPECT_EQ(oracle().releaseSavepoint("FOTO_1"), "");
    EXPECT_EQ(postgres().releaseSavepoint("FOTO_1"), "RELEASE SAVEPOINT FOTO_1");
}

TEST(OracleDialect, ReadsParametersFromAllArgumentsWithBoundNames) {
    // The catalogue query has exactly two placeholders, so names are bound to it rather than
    // written into the text.
    std::string sql = oracle().procedureParameters();
    EXPECT_NE(sql.find("ALL_ARGUMENTS"), std::string::npos);
    EXPECT_NE(sql.find("ORDER BY A.POSITION"), std::string::npos);
    EXPECT_NE(sql.find("IN_OUT"), std::string::npos);
    EXPECT_EQ(std::count(sql.begin(), sql.end(), '?'), 2);
}

TEST(PostgreSqlDialect, RendersPostgreSqlConstructs) {
    EXPECT_EQ(postgres().rowNumber(), "ROW_NUMBER() OVER ()");
    EXPECT_EQ(postgres().firstRowCondition(), "");
    EXPECT_EQ(postgres().firstRowSuffix(), "LIMIT 1");
    EXPECT_EQ(postgres().firstRowOnly("SELECT A FROM T"), "SELECT A FROM T LIMIT 1");
    EXPECT_EQ(postgres().nextValue("SEQ_CLIENTE"), "nextval('SEQ_CLIENTE')");
    EXPECT_EQ(postgres().now(), "LOCALTIMESTAMP(0)");
    EXPECT_TRUE(postgres().procedureOutputsAsRow());
    EXPECT_EQ(postgres().callProcedure("PCK_X", "P_Y", 2), "CALL PCK_X.P_Y(?, ?)");
    // The catalogue types can contain spaces, parentheses or a schema, and they pass through as
    // written.
    std::vector<ProcParam> params{{"A", ParamDirection::In, "numeric"},
                                  {"B", ParamDirection::Out, "timestamp(0) without time zone"},
                                  {"C", ParamDirection::InOut, "oracle.varchar2"}};
    // On PostgreSQL, each placeholder is wrapped in a CAST to its parameter's type.
    EXPECT_EQ(postgres().callProcedure("PCK_X", "P_Y", params),
              "CALL PCK_X.P_Y(CAST(? AS numeric), CAST(? AS timestamp(0) without time zone), "
              "CAST(? AS oracle.varchar2))");
}

TEST(Dialects, RefuseNamesThatAreNotIdentifiers) {
    for (const Dialect* d : {&oracle(), &postgres()}) {
        // Each of these names breaks the pattern: a statement separator, a quote, an empty name, a
        // leading digit, two dots, a comment or a blank.
        for (const char* bad : {"SEQ; DROP TABLE CLIENTE", "SEQ'", "", "1SEQ", "A.B.C", "SEQ--", "S EQ"}) {
            EXPECT_THROW(d->nextValue(bad), Error) << bad;
            EXPECT_THROW(d->callProcedure("PCK", bad, 0), Error) << bad;
            // An empty package is allowed and means there is no package, so only non-empty bad
            // names are tried as a package.
            if (*bad) {
                EXPECT_THROW(d->callProcedure(bad, "P", 0), Error) << bad;
            }
        }
    }
    // A catalogue type name that could carry SQL is refused too.
    std::vector<ProcParam> evil{{"A", ParamDirection::In, "numeric); DROP TABLE X; --"}};
    // Type names are checked as well, since they are pasted into the CAST.
    EXPECT_THROW(postgres().callProcedure("PCK", "P", evil), Error);
}

TEST(Identifiers, StrictPattern) {
    struct Case { const char* name; bool ok; };
    // A name must start with an ASCII letter and continue with letters, digits, '_', '$' or '#'.
    // At most one dot may join two such parts.
    for (auto c : {Case{"SEQ_CLIENTE", true}, Case{"seq_cliente", true}, Case{"ERP.SEQ_PEDIDO", true},
                   Case{"A$B#C", true}, Case{"S1", true}, Case{"_SEQ", false}, Case{"1SEQ", false},
                   Case{"SEQ.", false}, Case{".SEQ", false}, Case{"A.B.C", false}, Case{"SEQ X", false},
                   Case{"SEQ;", false}, Case{"SEQ'", false}, Case{"SEQ\"", false}, Case{"SEÇ", false},
                   Case{"", false}}) {
        EXPECT_EQ(isIdentifier(c.name), c.ok) << c.name;
    }
    // 128 characters are accepted, and 129 are refused.
    EXPECT_TRUE(isIdentifier(std::string(128, 'A')));
    EXPECT_FALSE(isIdentifier(std::string(129, 'A')));
}
