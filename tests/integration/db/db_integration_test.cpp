// The database layer against the real stand-in ERP (scripts/erp-standin start; the test command
// exports its env). Rows written here carry a run id of their own in TESTE_SYNC.RODADA.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/settings.h"
#include "db/db.h"
#include "test_support.h"

using namespace syncservice;
using namespace syncservice::db;

namespace {

ConnectionParams testParams() {
    Settings s;  // odbc-driver, odbc-extra and db-dialect come from SYNCSERVICE_* variables
    const auto v = testsupport::standInValues();
    return ConnectionParams::fromSettings(s, v.vDataBase, v.vUsuario, v.vSenha);
}

class Db : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::standInAvailable()) << testsupport::kStandInMissing;
        run_ = "db-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        conn_ = std::make_unique<Connection>(testParams());
        conn_->open();
        conn_->execute("DELETE FROM TESTE_SYNC WHERE RODADA = ?", {Value::text(run_)});
    }
    void TearDown() override {
        if (conn_) {
            conn_->rollback();
            conn_->execute("DELETE FROM TESTE_SYNC WHERE RODADA = ?", {Value::text(run_)});
        }
    }

    std::int64_t countRows(Connection& c, const std::string& extraCondition = "") {
        Query q(c);
        q.setSql("SELECT COUNT(*) AS N FROM TESTE_SYNC WHERE RODADA = ?" + extraCondition);
        q.bind(Value::text(run_));
        q.open();
        return *q.value(0, "n").asInteger();
    }

    std::string run_;
    std::unique_ptr<Connection> conn_;
};

TEST_F(Db, WritesOfATransactionAreSeenByOthersOnlyAfterCommit) {
    Connection other(testParams());
    conn_->startTransaction();
    EXPECT_TRUE(conn_->inTransaction());
    EXPECT_EQ(conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID) VALUES (?, ?)", {Value::text(run_), Value::integer(1)}), 1);
    EXPECT_EQ(countRows(*conn_), 1);
    EXPECT_EQ(countRows(other), 0);
    conn_->commit();
    EXPECT_FALSE(conn_->inTransaction());
    EXPECT_EQ(countRows(other), 1);

    // Rolled back: never seen, not even by the writer afterwards.
    conn_->startTransaction();
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID) VALUES (?, ?)", {Value::text(run_), Value::integer(2)});
    EXPECT_EQ(countRows(other), 1);
    conn_->rollback();
    EXPECT_EQ(countRows(*conn_), 1);
    EXPECT_EQ(countRows(other), 1);

    // Outside a transaction every statement commits on its own.
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID) VALUES (?, ?)", {Value::text(run_), Value::integer(3)});
    EXPECT_EQ(countRows(other), 2);
}

TEST_F(Db, AFailedStatementLeavesTheTransactionOpenAsOnOracle) {
    conn_->startTransaction();
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID) VALUES (?, ?)", {Value::text(run_), Value::integer(1)});
    EXPECT_THROW(conn_->execute("INSERT INTO TESTE_SYNC (RODADA, INTEIRO) VALUES (?, ?)",
                                {Value::text(run_), Value::text("not a number")}),
                 Error);
    EXPECT_TRUE(conn_->inTransaction());
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID) VALUES (?, ?)", {Value::text(run_), Value::integer(2)});
    conn_->commit();
    Connection other(testParams());
    EXPECT_EQ(countRows(other), 2);
}

TEST_F(Db, TransactionMisuseIsAnError) {
    EXPECT_THROW(conn_->commit(), Error);
    conn_->startTransaction();
    EXPECT_THROW(conn_->startTransaction(), Error);
    conn_->rollback();
    conn_->rollback();  // nothing open: no effect
    EXPECT_FALSE(conn_->inTransaction());
}

TEST_F(Db, EmptyTextIsStoredAndReadAsNull) {
    // Bound: the layer binds NULL. Literal '' in the statement text: the stand-in's trigger.
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID, TEXTO) VALUES (?, 1, ?)", {Value::text(run_), Value::text("")});
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID, TEXTO) VALUES (?, 2, '')", {Value::text(run_)});
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID, TEXTO) VALUES (?, 3, 'x')", {Value::text(run_)});
    conn_->execute("UPDATE TESTE_SYNC SET TEXTO = '' WHERE RODADA = ? AND ID = 3", {Value::text(run_)});
    EXPECT_EQ(countRows(*conn_, " AND TEXTO IS NULL"), 3);

    Query q(*conn_);
    q.setSql("SELECT TEXTO, CAST(? AS varchar2) AS BOUND FROM TESTE_SYNC WHERE RODADA = ? ORDER BY ID");
    q.bind(Value::text("")).bind(Value::text(run_));
    q.open();
    ASSERT_EQ(q.rowCount(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_TRUE(q.value(r, "TEXTO").isNull());
        EXPECT_TRUE(q.value(r, "BOUND").isNull());
        EXPECT_EQ(q.text(r, "TEXTO"), "");
    }
}

// Concatenation as Oracle does it: a NULL piece counts as an empty text, whatever the pieces' types,
// and a result without characters is NULL.
TEST_F(Db, ConcatenationSkipsNullPieces) {
    struct Case { const char* sql; const char* want; bool null; };
    const Case cases[] = {
        {"'R$' || TO_CHAR(CAST(NULL AS numeric), 'FM990D90')", "R$", false},
        {"'R$' || CAST(NULL AS text)", "R$", false},
        {"CAST(NULL AS varchar2) || 'x'", "x", false},
        {"'Nota ' || CAST(NULL AS numeric) || ' - ' || 7", "Nota  - 7", false},
        {"CAST(NULL AS numeric) || CAST(NULL AS text)", "", true},
        {"CAST(NULL AS text) || ''", "", true},
        {"'a' || 'b' || 3", "ab3", false},
    };
    for (const auto& c : cases) {
        Query q(*conn_);
        q.setSql(std::string("SELECT ") + c.sql + " AS V FROM DUAL");
        q.open();
        ASSERT_EQ(q.rowCount(), 1u) << c.sql;
        EXPECT_EQ(q.text(0, "V"), c.want) << c.sql;
        EXPECT_EQ(q.value(0, 0).isNull(), c.null) << c.sql;
    }
}

TEST_F(Db, ColumnsReadInTheirTextForms) {
    struct Case { const char* sql; const char* want; Value::Kind kind; };
    const Case cases[] = {
        {"CAST(42 AS numeric(12))", "42", Value::Kind::Integer},
        {"CAST(-7 AS integer)", "-7", Value::Kind::Integer},
        {"CAST(9007199254740993 AS bigint)", "9007199254740993", Value::Kind::Integer},
        {"CAST(12.50 AS numeric(15,4))", "12,5", Value::Kind::Decimal},
        {"CAST(-0.0001 AS numeric(15,4))", "-0,0001", Value::Kind::Decimal},
        {"CAST(3 AS numeric(15,4))", "3", Value::Kind::Decimal},
        {"CAST(123456789012345678901234567890.25 AS numeric)", "123456789012345678901234567890,25", Value::Kind::Decimal},
        {"CAST(0.1 AS double precision)", "0,1", Value::Kind::Float},
        {"CAST(1e-7 AS double precision)", "0,0000001", Value::Kind::Float},
        {"CAST('2024-03-05' AS date)", "05/03/2024", Value::Kind::DateTime},
        {"CAST('2024-03-05 00:00:00' AS timestamp(0))", "05/03/2024", Value::Kind::DateTime},
        {"CAST('2024-03-05 14:07:09' AS timestamp(0))", "05/03/2024 14:07:09", Value::Kind::DateTime},
        {"TO_DATE('31/12/99', 'DD/MM/RR')", "31/12/1999", Value::Kind::DateTime},
        {"CAST(NULL AS numeric)", "", Value::Kind::Null},
        {"CAST(NULL AS timestamp(0))", "", Value::Kind::Null},
        {"CAST(NULL AS varchar2)", "", Value::Kind::Null},
        {"CAST('Ação ÇÃO' AS varchar2(20))", "Ação ÇÃO", Value::Kind::Text},
    };
    for (const auto& c : cases) {
        Query q(*conn_);
        q.setSql(std::string("SELECT ") + c.sql + " AS V FROM DUAL");
        q.open();
        ASSERT_EQ(q.rowCount(), 1u) << c.sql;
        EXPECT_EQ(q.text(0, "v"), c.want) << c.sql;
        EXPECT_EQ(q.value(0, 0).kind(), c.kind) << c.sql;
    }
}

TEST_F(Db, BoundValuesRoundTripThroughTableColumns) {
    const std::string hostile = "O'Brien \"; DROP TABLE TESTE_SYNC; -- \\ ? ;";
    const std::string unicode = "ção ✓ 😀 日本";
    // Longer than the driver's read buffer, with surrogate pairs falling on its boundaries.
    std::string longText;
    for (int i = 0; i < 3000; ++i) longText += i % 3 ? "ação" : "😀";
    const Value::DateTime when{2023, 11, 30, 8, 15, 59};
    Query ins(*conn_);
    ins.setSql("INSERT INTO TESTE_SYNC (RODADA, ID, TEXTO, INTEIRO, DECIMAL, REAL, DATA, TEXTO_LONGO) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const Value rows[][7] = {
        {Value::integer(1), Value::text(hostile), Value::integer(-123456789012), Value::decimal("1234.5678"),
         Value::floating(0.1), Value::dateTime(when), Value()},
        {Value::integer(2), Value::text(unicode), Value::text("77"), Value::text("3.25"), Value::text("2.5"),
         Value::text("2024-01-02 03:04:05"), Value()},
        {Value::integer(3), Value(), Value(), Value(), Value(), Value(), Value::text(longText)},
    };
    for (const auto& row : rows) {
        ins.clearParams();
        ins.bind(Value::text(run_));
        for (const auto& v : row) ins.bind(v);
        EXPECT_EQ(ins.execute(), 1);
    }

    Query q(*conn_);
    q.setSql("SELECT ID, TEXTO, INTEIRO, DECIMAL, REAL, DATA, TEXTO_LONGO FROM TESTE_SYNC WHERE RODADA = ? ORDER BY ID");
    q.bind(Value::text(run_));
    q.open();
    ASSERT_EQ(q.rowCount(), 3u);
    ASSERT_EQ(q.columnCount(), 7u);
    EXPECT_EQ(q.text(0, "texto"), hostile);
    EXPECT_EQ(q.text(0, "inteiro"), "-123456789012");
    EXPECT_EQ(q.text(0, "decimal"), "1234,5678");
    EXPECT_EQ(q.value(0, "real").asDouble(), 0.1);
    EXPECT_EQ(q.value(0, "data").asDateTime(), when);
    EXPECT_EQ(q.text(1, "TEXTO"), unicode);
    EXPECT_EQ(q.text(1, "Inteiro"), "77");
    EXPECT_EQ(q.text(1, "DECIMAL"), "3,25");
    EXPECT_EQ(q.text(1, "REAL"), "2,5");
    EXPECT_EQ(q.text(1, "DATA"), "02/01/2024 03:04:05");
    EXPECT_EQ(q.text(2, "texto_longo"), longText);
    EXPECT_TRUE(q.value(2, "data").isNull());

    // A value in a WHERE clause is compared, never executed.
    Query find(*conn_);
    find.setSql("SELECT ID FROM TESTE_SYNC WHERE RODADA = ? AND TEXTO = ?");
    find.bind(Value::text(run_)).bind(Value::text(hostile));
    find.open();
    ASSERT_EQ(find.rowCount(), 1u);
    EXPECT_EQ(find.text(0, "ID"), "1");
}

TEST_F(Db, ColumnsAreFoundByNameInAnyCase) {
    Query q(*conn_);
    q.setSql("SELECT 1 AS CD_CLIENTE, 'x' AS \"Nome_Misto\" FROM DUAL");
    q.open();
    EXPECT_EQ(q.column("cd_cliente"), 0u);
    EXPECT_EQ(q.column("CD_CLIENTE"), 0u);
    EXPECT_EQ(q.column("NOME_MISTO"), 1u);
    EXPECT_FALSE(q.findColumn("CD_CLIENT"));
    EXPECT_THROW(q.column("QTD"), Error);
    EXPECT_THROW(q.value(1, 0), std::out_of_range);
}

TEST_F(Db, SequencesIncreaseAcrossConnections) {
    Connection other(testParams());
    const Dialect& d = conn_->dialect();
    auto next = [&](Connection& c) {
        Query q(c);
        q.setSql("SELECT " + d.nextValue("SEQ_TESTE_SYNC") + " AS QTD FROM DUAL");
        q.open();
        return *q.value(0, "QTD").asInteger();
    };
    std::int64_t last = 0;
    for (int i = 0; i < 6; ++i) {
        std::int64_t v = next(i % 2 ? other : *conn_);
        EXPECT_GT(v, last);
        last = v;
    }
    // A value drawn inside a rolled-back transaction is not given back.
    conn_->startTransaction();
    std::int64_t inTx = next(*conn_);
    conn_->rollback();
    EXPECT_GT(next(other), inTx);
}

TEST_F(Db, StoredProcedureOutputsComeBackByPosition) {
    StoredProc p(*conn_, "PCK_SYNC_TESTE", "P_PARAMETROS");
    p.prepare();
    const auto& ps = p.params();
    ASSERT_EQ(ps.size(), 7u);
    const char* names[] = {"p_texto", "p_numero", "p_data", "p_dobro", "p_contador", "p_eco", "p_dia_seguinte"};
    const ParamDirection dirs[] = {ParamDirection::In,  ParamDirection::In,    ParamDirection::In, ParamDirection::Out,
                                   ParamDirection::InOut, ParamDirection::Out, ParamDirection::Out};
    for (std::size_t i = 0; i < ps.size(); ++i) {
        EXPECT_EQ(ps[i].name, names[i]);
        EXPECT_EQ(ps[i].direction, dirs[i]) << names[i];
    }
    p.set(0, Value::text("it's"));
    p.set(1, Value::text("21.5"));
    p.set(2, Value::dateTime({2024, 12, 31, 10, 0, 0}));
    p.set(4, Value::integer(41));
    p.execute();
    EXPECT_EQ(p.get(3).asText(), "43");
    EXPECT_EQ(p.get(4).asText(), "42");
    EXPECT_EQ(p.get(5).asText(), "<it's>");
    EXPECT_EQ(p.get(6).asText(), "01/01/2025 10:00:00");
    EXPECT_EQ(p.get(0).asText(), "it's");  // IN positions keep what was set

    // Unset positions are NULL; a second execution reuses the prepared list.
    StoredProc q(*conn_, "pck_sync_teste", "p_parametros");
    q.set(1, Value::integer(5));
    q.execute();
    EXPECT_EQ(q.get(3).asText(), "10");
    EXPECT_EQ(q.get(4).asText(), "1");
    EXPECT_TRUE(q.get(6).isNull());
    EXPECT_THROW(q.set(7, Value()), std::out_of_range);
    EXPECT_THROW(q.get(7), std::out_of_range);
}

TEST_F(Db, StoredProcedureWithoutParametersAndMissingOnes) {
    StoredProc none(*conn_, "PCK_SYNC_TESTE", "P_SEM_PARAMETROS");
    none.prepare();
    EXPECT_TRUE(none.params().empty());
    conn_->startTransaction();
    none.execute();
    Query q(*conn_);
    q.setSql("SELECT COUNT(*) N FROM TESTE_SYNC WHERE RODADA = 'sem-parametros'");
    q.open();
    EXPECT_GE(*q.value(0, "N").asInteger(), 1);
    conn_->rollback();

    StoredProc missing(*conn_, "PCK_SYNC_TESTE", "P_NAO_EXISTE");
    EXPECT_THROW(missing.prepare(), Error);
    StoredProc evil(*conn_, "PCK_SYNC_TESTE", "P_SEM_PARAMETROS(); DROP TABLE TESTE_SYNC; --");
    EXPECT_THROW(evil.prepare(), Error);
}

TEST_F(Db, ReconnectsOnDemandAfterTheConnectionIsLost) {
    Query pid(*conn_);
    pid.setSql("SELECT pg_backend_pid() AS PID FROM DUAL");
    pid.open();
    std::int64_t backend = *pid.value(0, "PID").asInteger();

    // Another session ends this one, as a database restart or a network cut would.
    Connection admin(testParams());
    Query kill(admin);
    kill.setSql("SELECT pg_terminate_backend(CAST(? AS integer)) AS OK FROM DUAL");
    kill.bind(Value::integer(backend));
    kill.open();
    ASSERT_EQ(kill.text(0, "OK"), "1");

    // The first statement on the dead connection fails; the layer notices and the next one
    // reconnects by itself.
    Query q(*conn_);
    q.setSql("SELECT pg_backend_pid() AS PID FROM DUAL");
    bool failed = false;
    for (int attempt = 0; attempt < 50 && !failed; ++attempt) {
        try {
            q.open();
            usleep(20000);  // the termination is asynchronous
        } catch (const Error&) {
            failed = true;
        }
    }
    ASSERT_TRUE(failed);
    EXPECT_FALSE(conn_->connected());
    q.open();
    EXPECT_TRUE(conn_->connected());
    EXPECT_NE(*q.value(0, "PID").asInteger(), backend);
}

TEST_F(Db, ALostTransactionIsNeverContinuedInAutocommit) {
    Query pid(*conn_);
    pid.setSql("SELECT pg_backend_pid() AS PID FROM DUAL");
    pid.open();
    conn_->startTransaction();
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID) VALUES (?, 1)", {Value::text(run_)});
    Connection admin(testParams());
    admin.execute("SELECT pg_terminate_backend(CAST(? AS integer)) FROM DUAL", {pid.value(0, "PID")});
    const std::string insert2 = "INSERT INTO TESTE_SYNC (RODADA, ID) VALUES (?, 2)";
    bool failed = false;
    for (int attempt = 0; attempt < 50 && !failed; ++attempt) {
        try {
            conn_->execute("SELECT 1 FROM DUAL");
            usleep(20000);
        } catch (const Error&) {
            failed = true;
        }
    }
    ASSERT_TRUE(failed);
    // Until the caller rolls back, nothing runs: the second insert must not land on its own.
    EXPECT_TRUE(conn_->inTransaction());
    EXPECT_THROW(conn_->execute(insert2, {Value::text(run_)}), Error);
    EXPECT_THROW(conn_->commit(), Error);
    conn_->rollback();
    EXPECT_EQ(countRows(admin), 0);
    // Afterwards the connection comes back for the next call.
    conn_->execute(insert2, {Value::text(run_)});
    EXPECT_EQ(countRows(admin), 1);
}

// Drivers write their texts on several lines (psqlODBC puts the server's DETAIL and its own note on
// lines of their own). An error ends up in a log line, so its message is one line, the lines joined
// by a blank, and it keeps the statement's SQLSTATE.
TEST_F(Db, ADatabaseErrorIsOneLineWithItsSqlState) {
    struct Case {
        const char* sql;
        const char* state;
        const char* joined;  // where two lines of the driver's text meet
    } cases[] = {
        // psqlODBC's second line names its step ("Error while preparing parameters" for a
        // statement it prepares, "... executing the query" for one it sends directly).
        {"SELEC 1", "42601", "\"SELEC\"; Error while "},
        {"INSERT INTO TESTE_SYNC (RODADA) VALUES (NULL)", "23502", "violates not-null constraint DETAIL: Failing row"},
    };
    for (const auto& c : cases) {
        try {
            conn_->execute(c.sql);
            ADD_FAILURE() << c.sql << " succeeded";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.sqlState(), c.state) << message;
            EXPECT_EQ(message.rfind("[" + std::string(c.state) + "] ERROR: ", 0), 0u) << message;
            EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
            EXPECT_NE(message.find(c.joined), std::string::npos) << message;
        }
    }
}

TEST_F(Db, ARefusedLoginIsAnErrorWithoutThePassword) {
    ConnectionParams p = testParams();
    p.password = "wrong-password-Zq7";
    Connection c(p);
    try {
        c.open();
        FAIL() << "login with a wrong password succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.sqlState().substr(0, 2), "08");
        EXPECT_EQ(std::string(e.what()).find("wrong-password-Zq7"), std::string::npos);
    }
    EXPECT_FALSE(c.connected());
}

// How many statements the server holds prepared for this connection whose text holds `marker`
// (bound, so that the counting statement itself does not hold it).
std::int64_t preparedWith(Connection& c, const std::string& marker) {
    Query q(c);
    q.setSql("SELECT COUNT(*) AS N FROM pg_prepared_statements WHERE STRPOS(statement, ?) > 0");
    q.bind(Value::text(marker));
    q.open();
    return *q.value(0, "N").asInteger();
}

TEST_F(Db, ARepeatedStatementIsPreparedOnceOnTheServer) {
    const std::string marker = "/* kept " + run_ + " */";
    const std::string sql = "SELECT COUNT(*) AS N FROM TESTE_SYNC WHERE RODADA = ? AND ID > ? " + marker;
    conn_->execute("INSERT INTO TESTE_SYNC (RODADA, ID) VALUES (?, 1), (?, 2), (?, 3)",
                   {Value::text(run_), Value::text(run_), Value::text(run_)});
    // The same text with other values each time: one statement on the server, right answers.
    for (std::int64_t above : {0, 1, 2, 3}) {
        Query q(*conn_);
        q.setSql(sql);
        q.bind(Value::text(run_)).bind(Value::integer(above));
        q.open();
        EXPECT_EQ(*q.value(0, "N").asInteger(), 3 - above);
    }
    EXPECT_EQ(preparedWith(*conn_, marker), 1);

    // Without kept statements every run is planned afresh and nothing stays on the server.
    ConnectionParams p = testParams();
    p.statementCache = 0;
    Connection plain(p);
    for (int i = 0; i < 2; ++i) {
        Query q(plain);
        q.setSql(sql);
        q.bind(Value::text(run_)).bind(Value::integer(i));
        q.open();
        EXPECT_EQ(*q.value(0, "N").asInteger(), 3 - i);
    }
    EXPECT_EQ(preparedWith(plain, marker), 0);
}

TEST_F(Db, KeptStatementsFollowTableChangesAndTransactions) {
    const std::string table = "TESTE_PREPARADO_" + std::to_string(getpid());
    conn_->execute("CREATE TEMPORARY TABLE " + table + " (A integer)");
    conn_->execute("INSERT INTO " + table + " (A) VALUES (1)");
    const std::string all = "SELECT * FROM " + table;
    auto columns = [&] {
        Query q(*conn_);
        q.setSql(all);
        q.open();
        return q.columnCount();
    };
    ASSERT_EQ(columns(), 1u);
    ASSERT_EQ(columns(), 1u);
    // The kept plan's result no longer fits the table: it is made afresh, not an error.
    conn_->execute("ALTER TABLE " + table + " ADD COLUMN B integer");
    EXPECT_EQ(columns(), 2u);

    // A statement first prepared inside a transaction that is rolled back still runs afterwards.
    const std::string marker = "/* rolled back " + run_ + " */";
    conn_->startTransaction();
    conn_->execute("INSERT INTO " + table + " (A) VALUES (2) " + marker);
    conn_->rollback();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(conn_->execute("INSERT INTO " + table + " (A) VALUES (2) " + marker), 1);
    Query n(*conn_);
    n.setSql("SELECT COUNT(*) AS N FROM " + table + " WHERE A = 2");
    n.open();
    EXPECT_EQ(*n.value(0, "N").asInteger(), 2);
}

}  // namespace

// Text a device wrote, held by the database itself to one read-only statement; every case passes
// no text scanner, so only the database and the layer stop it.
TEST_F(Db, DeviceQueryIsOneReadOnlyStatementWhateverItHolds) {
    ReadOnlyLimits limits;
    limits.timeoutSeconds = 2;
    const std::string insert = "INSERT INTO TESTE_SYNC (RODADA, ID, TEXTO) VALUES ('" + run_ + "', 1, 'x')";
    for (const std::string& text : std::vector<std::string>{
             "SELECT 1 FROM DUAL; COMMIT; " + insert + "; COMMIT", "SELECT E'\\'' ; COMMIT ; " + insert + " ; --'",
          "SELECT 1 /* /* */ -- */ ; COMMIT ; " + insert, "ROLLBACK; " + insert + "; COMMIT",
          insert, "WITH D AS (" + insert + " RETURNING ID) SELECT * FROM D", "SET statement_timeout = 0",
          "COMMIT"}) {
        EXPECT_THROW(runReadOnlyQuery(*conn_, text, {}, limits), Error) << text;
        EXPECT_EQ(countRows(*conn_), 0) << text;
        EXPECT_FALSE(conn_->inTransaction());
    }
    // Values bound to the stored part's markers; a marker inside a literal is text.
    const Query q = runReadOnlyQuery(*conn_, "SELECT ? AS A, '?' AS B, ? AS C FROM DUAL WHERE 1 = ?",
                                     {Value::text("it's"), Value::null(), Value::integer(1)}, limits);
    ASSERT_EQ(q.rowCount(), 1u);
    EXPECT_EQ(q.text(0, "A"), "it's");
    EXPECT_EQ(q.text(0, "B"), "?");
    EXPECT_TRUE(q.value(0, "C").isNull());
}

TEST_F(Db, DeviceQueryCannotLiftItsTimeLimitNorLeaveStateBehind) {
    ReadOnlyLimits limits;
    limits.timeoutSeconds = 1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(runReadOnlyQuery(*conn_,
                                  "SELECT set_config('statement_timeout', '0', false), pg_sleep(0.2) "
                                  "FROM generate_series(1, 3000)",
                                  {}, limits),
                 Error);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Session-level state a query can take from inside one SELECT is gone afterwards.
    const std::string searchPath = [&] {
        Query p(*conn_);
        p.setSql("SELECT current_setting('search_path') FROM DUAL");
        p.open();
        return p.value(0, 0).asText();
    }();
    runReadOnlyQuery(*conn_,
                     "SELECT set_config('search_path', 'nowhere', false), set_config('application_name', 'x', false), "
                     "pg_advisory_lock(7337123) FROM DUAL",
                     {}, limits);
    Connection other(testParams());
    other.open();
    Query locks(other);
    locks.setSql("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 7337123");
    locks.open();
    EXPECT_EQ(locks.value(0, 0).asText(), "0");
    Query p(*conn_);
    p.setSql("SELECT current_setting('search_path'), current_setting('application_name') FROM DUAL");
    p.open();
    EXPECT_EQ(p.value(0, 0).asText(), searchPath);
    EXPECT_NE(p.value(0, 1).asText(), "x");
    EXPECT_EQ(countRows(*conn_), 0);  // the connection still reads the ERP's tables
}

TEST_F(Db, DeviceQueryRowsStopAtTheirLimit) {
    ReadOnlyLimits limits;
    limits.maxBytes = 1u << 20;
    try {
        runReadOnlyQuery(*conn_, "SELECT g, repeat(md5(g::text), 32) FROM generate_series(1, 100000) g", {}, limits);
        ADD_FAILURE() << "no limit";
    } catch (const ResultTooLarge& e) {
        EXPECT_NE(std::string(e.what()).find("1048576"), std::string::npos) << e.what();
    }
    std::size_t asked = 0;
    limits.maxBytes = 0;
    limits.hold = [&](std::size_t bytes) {
        asked = bytes;
        return bytes <= (2u << 20);
    };
    EXPECT_THROW(runReadOnlyQuery(*conn_, "SELECT repeat('x', 1000) FROM generate_series(1, 10000)", {}, limits), Error);
    EXPECT_EQ(asked, 3u << 20);
    const Query q = runReadOnlyQuery(*conn_, "SELECT g FROM generate_series(1, 2500) g", {}, limits);
    EXPECT_EQ(q.rowCount(), 2500u);
    EXPECT_EQ(q.value(2499, 0).asText(), "2500");
}

// Rows holding values past the limit are refused by the server's own count before they are sent
// (fetched as they are, one chunk would be 4 GB).
TEST_F(Db, DeviceQueryRowOfOneHugeValueNeverArrives) {
    ReadOnlyLimits limits;
    limits.maxBytes = 1u << 20;
    limits.timeoutSeconds = 20;
    EXPECT_THROW(runReadOnlyQuery(*conn_, "SELECT repeat('x', 20000000) AS X FROM generate_series(1, 200)", {}, limits),
                 ResultTooLarge);
    // Within the limit, the rows come whole and without the server's counting column.
    const Query q = runReadOnlyQuery(*conn_, "SELECT 'a' AS A, 2 AS B FROM DUAL ORDER BY 1", {}, limits);
    ASSERT_EQ(q.columnCount(), 2u);
    EXPECT_EQ(q.text(0, "B"), "2");
}
