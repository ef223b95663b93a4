// RetornaSelect like a device: each key's dataset decoded back to rows, the caller's extra text,
// "NULL" read as empty, and SQL from the device that tries to write or to run too long.
#include <chrono>
#include <string>

#include "dataset_reader.h"
#include "harness.h"

namespace frames_test {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

constexpr std::string_view kDrop = R"(
DELETE FROM AGENDAMENTO_COLETA WHERE CD_CLIENTE IN (7337001, 7337002);
DELETE FROM CLIENTE WHERE CD_CLIENTE IN (7337001, 7337002);
DELETE FROM TESTE_SYNC WHERE ID BETWEEN 7337000 AND 7337999
)";

constexpr std::string_view kRows = R"(
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE) VALUES (7337001, 'AGENDA UM'), (7337002, 'AGENDA DOIS');
INSERT INTO AGENDAMENTO_COLETA (TIPO, CD_CLIENTE, DT_AGENDAMENTO, OBSERVACAO) VALUES
  ('S', 7337001, TIMESTAMP '2026-05-04 08:30:00', 'lixo ''comum'''),
  ('S', 7337002, TIMESTAMP '2026-05-05 00:00:00', NULL),
  ('R', 7337001, TIMESTAMP '2026-05-06 00:00:00', 'papel');
INSERT INTO TESTE_SYNC (RODADA, ID, TEXTO) VALUES ('dataset', 7337001, 'fica')
)";

class RetornaSelect : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service_ = new Service({{"query-timeout-seconds", "2"}}); }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
        run(kDrop);
    }
    void SetUp() override {
        run(kDrop);
        run(kRows);
    }

    // Calls the method and decodes "QSQL" of its dataset list.
    static datasetreader::Table call(std::initializer_list<std::string_view> args, Response* raw = nullptr) {
        Response r = service_->call("RetornaSelect", args);
        EXPECT_EQ(r.status, 200) << r.body.substr(0, 400);
        const auto& list = r.result();
        EXPECT_TRUE(list.IsObject() && list.HasMember("QSQL") && list["QSQL"].IsString()) << r.body.substr(0, 200);
        datasetreader::Table t;
        if (list.IsObject() && list.HasMember("QSQL") && list["QSQL"].IsString()) t = datasetreader::decode(list["QSQL"].GetString());
        if (raw) *raw = std::move(r);
        return t;
    }
    static std::optional<std::string> cell(const datasetreader::Table& t, std::size_t row, std::string_view col) {
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].name == col || (t.columns[c].name.size() == col.size() &&
                                            std::equal(col.begin(), col.end(), t.columns[c].name.begin(),
                                                       [](char a, char b) { return std::toupper(a) == std::toupper(b); })))
                return t.rows.at(row)[c];
        ADD_FAILURE() << "no column " << col;
        return std::nullopt;
    }
    static Service* service_;
};
Service* RetornaSelect::service_ = nullptr;

TEST_F(RetornaSelect, ScheduleNarrowedByTheCallersConditionAndNullReadAsEmpty) {
    LogTail log;
    const auto all = call({"AGENDA_RESIDUO", "AND CD_CLIENTE IN (7337001, 7337002)", "NULL", "NULL", "NULL", "NULL"});
    ASSERT_EQ(all.rows.size(), 2u);
    EXPECT_EQ(cell(all, 0, "TIPO"), "S");
    const auto one = call({"AGENDA_RESIDUO", "AND CD_CLIENTE = 7337001", "", "", "", ""});
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(cell(one, 0, "NO_CLIENTE"), "AGENDA UM");
    EXPECT_EQ(cell(one, 0, "OBSERVACAO"), "lixo 'comum'");
    EXPECT_EQ(cell(one, 0, "DT_AGENDAMENTO"), "2026-05-04 08:30:00");
    const auto recycled = call({"AGENDA_RECICLADO", "AND CD_CLIENTE = 7337001", "", "", "", ""});
    ASSERT_EQ(recycled.rows.size(), 1u);
    EXPECT_EQ(cell(recycled, 0, "OBSERVACAO"), "papel");
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "RetornaSelect - AGENDA_RESIDUO"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "RetornaSelect - AGENDA_RECICLADO"), 1);
}

TEST_F(RetornaSelect, ColumnTypesComeFromTheResultSet) {
    const auto t = call({"PESQUISA_CAMPO_DINAMICO_VENDA", "",  "", 
                         "SELECT CAST(42 AS numeric(5)) N, CAST(12345678901 AS numeric(12)) G, CAST(-1.5 AS numeric(10,2)) D, "
                         "TIMESTAMP '2026-01-02 03:04:05' T, 'ação' S, CAST(NULL AS varchar2(10)) Z FROM DUAL", "", ""});
    ASSERT_EQ(t.rows.size(), 1u);
    const std::vector<std::string> types = {"dtInt32", "dtInt64", "dtFmtBCD", "dtDateTime", "dtWideString", "dtWideString"};
    ASSERT_EQ(t.columns.size(), types.size());
    for (std::size_t c = 0; c < types.size(); ++c) EXPECT_EQ(t.columns[c].dataType, types[c]) << t.columns[c].name;
    EXPECT_EQ(t.rows[0], (Rows::value_type{"42", "12345678901", "-1.5", "2026-01-02 03:04:05", "ação", std::nullopt}));
}

TEST_F(RetornaSelect, CoverChargeAsMoneyText) {
    const std::string before = scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'VL_COUVERT'");
    run("UPDATE PARAMETRO SET VALOR = '1234.5' WHERE CHAVE = 'VL_COUVERT'");
    const auto t = call({"PARAMETRO_VL_COUVERT", "", "", "", "", ""});
    erp().execute("UPDATE PARAMETRO SET VALOR = ? WHERE CHAVE = 'VL_COUVERT'", {syncservice::db::Value::text(before)});
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(cell(t, 0, "VALOR"), "R$1.234,50");
}

TEST_F(RetornaSelect, DeviceSqlThatWritesIsRefusedAndWritesNothing) {
    struct Case { const char* tipo; const char* where; const char* outras; };
    for (auto c : {Case{"AGENDA_RESIDUO", "; DELETE FROM TESTE_SYNC", ""},
                   Case{"PESQUISA_CAMPO_DINAMICO_VENDA", "", "DELETE FROM TESTE_SYNC WHERE ID = 7337001"},
                   Case{"PESQUISA_CAMPO_DINAMICO_VENDA", "", "SELECT 1 FROM DUAL; DELETE FROM TESTE_SYNC"},
                   Case{"CHAVE_QUE_NAO_EXISTE", "UPDATE TESTE_SYNC SET TEXTO = 'x'", ""},
                   // One query that would write: the read-only transaction stops it.
                   Case{"PESQUISA_CAMPO_DINAMICO_VENDA", "",
                        "WITH D AS (DELETE FROM TESTE_SYNC WHERE ID = 7337001 RETURNING ID) SELECT * FROM D"},
                   Case{"PESQUISA_CAMPO_DINAMICO_VENDA", "", "SELECT NEXTVAL('seq_agendamento_coleta') FROM DUAL"}}) {
        const Response r = service_->call("RetornaSelect", {c.tipo, c.where, "", c.outras, "", ""});
        EXPECT_NE(r.status, 200) << c.tipo << " " << c.where << c.outras;
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(scalar("SELECT TEXTO FROM TESTE_SYNC WHERE ID = 7337001"), "fica");
    // The session and the server go on.
    EXPECT_EQ(call({"AGENDA_RESIDUO", "AND CD_CLIENTE = 7337002", "", "", "", ""}).rows.size(), 1u);
}

TEST_F(RetornaSelect, UnknownKeyRunsTheCallersQueryOrFailsWithoutOne) {
    const auto t = call({"QUALQUER", "SELECT NO_CLIENTE FROM CLIENTE WHERE CD_CLIENTE = 7337002", "", "", "", ""});
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], "AGENDA DOIS");
    LogTail log;
    const Response r = service_->call("RetornaSelect", {"QUALQUER", "", "", "", "", ""});
    EXPECT_NE(r.status, 200);
    EXPECT_NE(r.error().find("QUALQUER"), std::string::npos) << r.body;
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RetornaSelect - QUALQUER"), lines.end());
}

TEST_F(RetornaSelect, QueryRunningPastTheTimeLimitIsCancelled) {
    const auto start = std::chrono::steady_clock::now();
    const Response r = service_->call("RetornaSelect",
                                      {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "", "SELECT PG_SLEEP(30) FROM DUAL", "", ""});
    EXPECT_NE(r.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(call({"AGENDA_RESIDUO", "AND CD_CLIENTE = 7337001", "", "", "", ""}).rows.size(), 1u);
}

}  // namespace
}  // namespace frames_test
