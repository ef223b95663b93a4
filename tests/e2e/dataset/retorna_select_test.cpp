// RetornaSelect like a device: each key's dataset decoded back to rows, the caller's extra text,
// "NULL" read as empty, and SQL from the device that tries to write or to run too long.
#include <chrono>
#include <string>

#include "dataset_reader.h"
#include "harness.h"
#include "keys_fixtures.h"

namespace e2e {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Deletes schedule rows before the customers they refer to by CD_CLIENTE, and only the IDs this
// suite inserts, so other suites' rows in the same tables are left alone.
constexpr std::string_view kDrop = R"(
DELETE FROM AGENDAMENTO_COLETA WHERE CD_CLIENTE IN (7337001, 7337002);
DELETE FROM CLIENTE WHERE CD_CLIENTE IN (7337001, 7337002);
DELETE FROM TESTE_SYNC WHERE ID BETWEEN 7337000 AND 7337999
)";

// The doubled quote is SQL escaping, so the stored observation reads lixo 'comum'. Customer
// 7337001 gets one 'S' and one 'R' row, and 7337002 one 'S' row with a NULL observation. The
// TESTE_SYNC row 'fica' is the one the write-refusal test checks is still unchanged.
constexpr std::string_view kRows = R"(
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE) VALUES (7337001, 'AGENDA UM'), (7337002, 'AGENDA DOIS');
INSERT INTO AGENDAMENTO_COLETA (TIPO, CD_CLIENTE, DT_AGENDAMENTO, OBSERVACAO) VALUES
  ('S', 7337001, TIMESTAMP '2026-05-04 08:30:00', 'lixo ''comum'''),
  ('S', 7337002, TIMESTAMP '2026-05-05 00:00:00', NULL),
  ('R', 7337001, TIMESTAMP '2026-05-06 00:00:00', 'papel');
INSERT INTO TESTE_SYNC (RODADA, ID, TEXTO) VALUES ('dataset', 7337001, 'fica')
)";

class RetornaSelect : public ServiceSuite<RetornaSelect> {
protected:
    // One service for every test in the suite, with a 2-second query limit. The cancellation test
    // depends on this limit being well under its own 20-second bound.
    static void SetUpTestSuite() { startService({{"query-timeout-seconds", "2"}}); }
    static void TearDownTestSuite() { stopService(kDrop); }
    void SetUp() override {
        // The drop runs before the inserts so a row left by an earlier test cannot collide with
        // them. Each test then starts from exactly kRows.
        run(kDrop);
        run(kRows);
    }

    // Calls the method and decodes "QSQL" of its dataset list.
    static datasetreader::Table call(std::initializer_list<std::string_view> args, Response* raw = nullptr) {
        // A non-200 answer or a missing QSQL string fails only as an expectation, and the caller
        // gets an empty Table. A following ASSERT on the row count then stops the test instead of
        // reading rows that are not there.
        Response r = service_->call("RetornaSelect", args);
        EXPECT_EQ(r.status, 200) << r.body.substr(0, 400);
        const auto& list = r.result();
        EXPECT_TRUE(list.IsObject() && list.HasMember("QSQL") && list["QSQL"].IsString()) << r.body.substr(0, 200);
        datasetreader::Table t;
        if (list.IsObject() && list.HasMember("QSQL") && list["QSQL"].IsString()) t = datasetreader::decode(list["QSQL"].GetString());
        // The response is moved out only after list, taken from it, has been used for decoding.
        if (raw) *raw = std::move(r);
        return t;
    }
    // Looks for an exact name first, then an equal-length name that matches letter by letter
    // ignoring case, so "tipo" finds "TIPO". An unknown column records a failure and returns
    // nullopt, the same value a SQL NULL gives. A row past the end throws from at().
    static std::optional<std::string> cell(const datasetreader::Table& t, std::size_t row, std::string_view col) {
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].name == col || (t.columns[c].name.size() == col.size() &&
                                            std::equal(col.begin(), col.end(), t.columns[c].name.begin(),
                                                       [](char a, char b) { return std::toupper(a) == std::toupper(b); })))
                return t.rows.at(row)[c];
        ADD_FAILURE() << "no column " << col;
        return std::nullopt;
    }
};

TEST_F(RetornaSelect, ScheduleNarrowedByTheCallersConditionAndNullReadAsEmpty) {
    LogTail log;
    // "NULL" in the four text arguments must act as empty. There are three schedule rows for these
    // customers, but two are expected and the first is 'S', so this key leaves out the 'R' row.
    const auto all = call({"AGENDA_RESIDUO", "AND CD_CLIENTE IN (7337001, 7337002)", "NULL", "NULL", "NULL", "NULL"});
    ASSERT_EQ(all.rows.size(), 2u);
    EXPECT_EQ(cell(all, 0, "TIPO"), "S");
    const auto one = call({"AGENDA_RESIDUO", "AND CD_CLIENTE = 7337001", "", "", "", ""});
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_EQ(cell(one, 0, "NO_CLIENTE"), "AGENDA UM");
    EXPECT_EQ(cell(one, 0, "OBSERVACAO"), "lixo 'comum'");
    EXPECT_EQ(cell(one, 0, "DT_AGENDAMENTO"), "2026-05-04 08:30:00");
    // The 'R' row left out above is the one this key returns, shown by its observation 'papel'.
    const auto recycled = call({"AGENDA_RECICLADO", "AND CD_CLIENTE = 7337001", "", "", "", ""});
    ASSERT_EQ(recycled.rows.size(), 1u);
    EXPECT_EQ(cell(recycled, 0, "OBSERVACAO"), "papel");
    // Each call logs one line "RetornaSelect - <key>", so two calls with AGENDA_RESIDUO count 2.
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "RetornaSelect - AGENDA_RESIDUO"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "RetornaSelect - AGENDA_RECICLADO"), 1);
}

TEST_F(RetornaSelect, ColumnTypesComeFromTheResultSet) {
    const auto t = call({"PESQUISA_CAMPO_DINAMICO_VENDA", "",  "", 
                         "SELECT CAST(42 AS numeric(5)) N, CAST(12345678901 AS numeric(12)) G, CAST(-1.5 AS numeric(10,2)) D, "
                         "TIMESTAMP '2026-01-02 03:04:05' T, 'ação' S, CAST(NULL AS varchar2(10)) Z FROM DUAL", "", ""});
    ASSERT_EQ(t.rows.size(), 1u);
    // numeric(5) maps to Int32. 12345678901 is above 2147483647, so numeric(12) maps to Int64. A
    // scale of 2 maps to BCD. The typed NULL still takes its column type from the cast, while its
    // cell decodes to nullopt.
    const std::vector<std::string> types = {"dtInt32", "dtInt64", "dtFmtBCD", "dtDateTime", "dtWideString", "dtWideString"};
    ASSERT_EQ(t.columns.size(), types.size());
    for (std::size_t c = 0; c < types.size(); ++c) EXPECT_EQ(t.columns[c].dataType, types[c]) << t.columns[c].name;
    EXPECT_EQ(t.rows[0], (Rows::value_type{"42", "12345678901", "-1.5", "2026-01-02 03:04:05", "ação", std::nullopt}));
}

TEST_F(RetornaSelect, CoverChargeAsMoneyText) {
    // The parameter guard lives inside the lambda, so VL_COUVERT is restored as soon as the call
    // returns, before any assertion can end the test.
    const auto t = [] {
        SavedParameter couvert("VL_COUVERT", "1234.5");
        return call({"PARAMETRO_VL_COUVERT", "", "", "", "", ""});
    }();
    ASSERT_EQ(t.rows.size(), 1u);
    // 1234.5 comes back with a dot for thousands, a comma and two decimals, and no space after R$,
    // unlike the "R$ 1.234,50" inside the history lines.
    EXPECT_EQ(cell(t, 0, "VALOR"), "R$1.234,50");
}

TEST_F(RetornaSelect, DeviceSqlThatWritesIsRefusedAndWritesNothing) {
    struct Case { const char* tipo; const char* where; const char* outras; };
    // Writes are tried through the condition, through the search text, as a second statement, as
    // an unknown key's own query, inside one WITH statement, and through nextval, which changes a
    // sequence.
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
    // The 'fica' row from kRows must be unchanged after every refused case.
    EXPECT_EQ(scalar("SELECT TEXTO FROM TESTE_SYNC WHERE ID = 7337001"), "fica");
    // The session and the server go on.
    EXPECT_EQ(call({"AGENDA_RESIDUO", "AND CD_CLIENTE = 7337002", "", "", "", ""}).rows.size(), 1u);
}

TEST_F(RetornaSelect, UnknownKeyRunsTheCallersQueryOrFailsWithoutOne) {
    // With an unknown key, the condition argument is run as the whole query.
    const auto t = call({"QUALQUER", "SELECT NO_CLIENTE FROM CLIENTE WHERE CD_CLIENTE = 7337002", "", "", "", ""});
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], "AGENDA DOIS");
    LogTail log;
    // Without that text the call fails with the key's name in the error, yet the call's log line
    // is still written.
    const Response r = service_->call("RetornaSelect", {"QUALQUER", "", "", "", "", ""});
    EXPECT_NE(r.status, 200);
    EXPECT_NE(r.error().find("QUALQUER"), std::string::npos) << r.body;
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RetornaSelect - QUALQUER"), lines.end());
}

TEST_F(RetornaSelect, QueryRunningPastTheTimeLimitIsCancelled) {
    const auto start = std::chrono::steady_clock::now();
    // A 30-second sleep against the suite's 2-second limit. The 20-second bound leaves room for
    // slow machines, and the call after it shows the server still answers once the query is
    // cancelled.
    const Response r = service_->call("RetornaSelect",
                                      {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "", "SELECT PG_SLEEP(30) FROM DUAL", "", ""});
    EXPECT_NE(r.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(call({"AGENDA_RESIDUO", "AND CD_CLIENTE = 7337001", "", "", "", ""}).rows.size(), 1u);
}


// The catalogue's keys over the rows of keys_fixtures.h.
class RetornaSelectKeys : public RetornaSelect {
protected:
    // The base starts the service before the key fixtures are loaded, and teardown undoes them in
    // the opposite order. The inherited per-test SetUp still reloads kRows.
    static void SetUpTestSuite() {
        RetornaSelect::SetUpTestSuite();
        run(dataset_test::kDrop);
        run(dataset_test::kSetUp);
    }
    static void TearDownTestSuite() {
        run(dataset_test::kDrop);
        RetornaSelect::TearDownTestSuite();
    }
    // Sets an ERP parameter for the rest of the test (restored by the guard).
    struct Parametro {
        std::string chave, before;
        // An empty value means no row at all. set always deletes the key first and inserts only a
        // non-empty value, so a key that was absent is absent again when the guard is destroyed.
        Parametro(std::string c, const std::string& valor) : chave(std::move(c)) {
            before = scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = ?", {syncservice::db::Value::text(chave)});
            set(valor);
        }
        ~Parametro() { set(before); }
        void set(const std::string& v) const {
            erp().execute("DELETE FROM PARAMETRO WHERE CHAVE = ?", {syncservice::db::Value::text(chave)});
            if (!v.empty())
                erp().execute("INSERT INTO PARAMETRO (CHAVE, VALOR) VALUES (?, ?)",
                              {syncservice::db::Value::text(chave), syncservice::db::Value::text(v)});
        }
    };
    // Today's date comes from the database clock in DD/MM/YYYY, so it matches the date the keys'
    // queries see.
    static std::string today() { return scalar("SELECT TO_CHAR(SYSDATE(), 'DD/MM/YYYY') FROM DUAL"); }
    // One column of every row.
    static std::vector<std::string> column(const datasetreader::Table& t, std::string_view col) {
        std::vector<std::string> out;
        // NULL cells become "<NULL>" so whole columns can be compared as string vectors.
        for (std::size_t r = 0; r < t.rows.size(); ++r) out.push_back(cell(t, r, col).value_or("<NULL>"));
        return out;
    }
};

TEST_F(RetornaSelectKeys, EveryKeyReturnsItsRowsThroughTheDataset) {
    const std::string hoje = today();
    // These three parameters hold for every case below. The guards restore them when the test
    // ends.
    Parametro controle("AO_TIPO_CONTROLE_RESTAURANTE", "M"), integracao("AO_UTILIZA_INTEGRACAO_KORDU", "N"),
        status("TRABALHA_APROPRIACAO_STATUS", "N");
    struct Case {
        std::string tipo, where, operador, o1, o2, o3;
        std::string column;                    // compared over all rows, in order
        std::vector<std::string> expected;
    };
    // Worked numbers: 3 × 411,50 = 1.234,50, the counter sale's balance. On the tab, a courtesy
    // line plus 11,50 × 2 make a total of 23,00. An unknown tab gives one row of 0,00, not an
    // empty answer.
    const std::vector<Case> cases = {
        {"HISTORICO_PEDIDO_CLIENTE", "", "733701", "7337010", "", "", "DESC_LINHA1",
         {"Cotação: 7337301 - Saldo: R$ 60,00", "Orçamento: 7337201 - Saldo: R$ 500,00",
          "Venda balcão: 7337101 - Saldo: R$ 1.234,50"}},
        {"HISTORICO_PEDIDO_CLIENTE", "WHERE LINHA_SYNC = 3", "733701", "NULL", "NULL", "NULL", "DESC_LINHA4",
         {"Transp: DSTRANS - Histórico: NOTA DO TESTE"}},
        {"HISTORICO_PEDIDO_OPERADOR", "", "733701", hoje, "ENCERRADO", "", "DESC_LINHA1",
         {"Venda balcão: 7337101 - Saldo: R$ 1.234,50", "Orçamento: 7337201 - Saldo: R$ 500,00"}},
        {"HISTORICO_PEDIDO_OPERADOR", "", "733701", hoje, "", "", "CODIGO", {"7337101", "7337201"}},
        {"HISTORICO_PEDIDO_OPERADOR", "", "733701", hoje, "ABERTO", "", "DESC_LINHA3",
         {"Sem Status", "NF: 733702 - Sem Status"}},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS", "", "", "Venda balcão", "7337101", "0", "DESC_VALOR",
         {"Qtde: 3 - Vl. Unitário R$ 411,50"}},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS", "", "", "Venda balcão", "7337101", "0", "DESC_VALOR_TOTAL",
         {"Total com impostos - R$ 1.303,50"}},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS", "", "", "Orçamento", "7337202", "0", "DESC_CODIGO", {"Código: DS1"}},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS", "", "", "Cotação", "7337301", "0", "QTD_DEVOLUCAO", {"0"}},
        // Invoiced, switch off: the invoice's items.
        {"HISTORICO_PEDIDO_OPERADOR_ITENS", "", "", "Orçamento", "7337201", "733701", "DESC_DEVOLVIDO",
         {"Qtde devolvido: 1"}},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS_DEVOLVIDO", "", "", "Orçamento", "7337201", "1", "DESC_VALOR",
         {"Qtde: 1 - Vl. Unitário R$ 100,00"}},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS_DEVOLVIDO", "", "", "Venda balcão", "7337101", "", "DESC_VALOR", {}},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS_RESTANTE", "", "", "Orçamento", "7337201", "1", "QUANTIDADE", {"2"}},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS_RESTANTE", "", "", "Venda Balcão", "7337101", "", "CD_PRODUTO_ORIGINAL",
         {"ORIG-DS1"}},
        {"DASHBOARD_META_OPERADOR_TOTAL", "", "733701", hoje, "", "", "TOTAL_VENDA", {"1684.5"}},
        {"DASHBOARD_META_OPERADOR_TOTAL", "", "733701", hoje, "", "", "VL_META", {"7777"}},
        {"DASHBOARD_META_OPERADOR_CATEGORIA", "", "733701", hoje, "", "", "DS_CATEGORIA",
         {"DATASET ATACADO", "DATASET VAREJO"}},
        {"DASHBOARD_META_OPERADOR_CATEGORIA", "", "733701", hoje, "", "", "VL_META", {"0", "3000"}},
        {"CONSUMO_COMANDA", "", "", "7337", "", "", "TOTAL", {"Qtde: 1 - Cortesia", "R$ 11,50 x 2 = R$ 23,00"}},
        {"CONSUMO_COMANDA", "", "", "7337", "", "", "PRODUTO", {"Suco Natural", "Prato Do Dia"}},
        {"CONSUMO_COMANDA_TOTAL", "", "", "7337", "", "", "TOTAL", {"Total: R$ 23,00"}},
        {"CONSUMO_COMANDA_TOTAL", "", "", "9999999", "", "", "TOTAL", {"Total: R$ 0,00"}},
        // Demo field service: quotation 9401 with two lines for technician 941.
        {"APROPRIACAO_SERVICO_ONLINE", "", "941", "9401", "", "", "NREG", {"9401", "9402"}},
        {"APROPRIACAO_SERVICO_ONLINE", "WHERE LINHA = 2", "941", "9401", "", "", "APROPRIADO_MESMO_OPERADOR", {"N"}},
        {"APROPRIACAO_SERVICO_ONLINE", "", "941", "9401", "", "", "APROPRIADO_OUTRO_OPERADOR", {"S", "N"}},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the case's key and arguments.
        SCOPED_TRACE(c.tipo + " " + c.where + " / " + c.o1 + " / " + c.o2 + " / " + c.o3);
        const auto t = call({c.tipo, c.where, c.operador, c.o1, c.o2, c.o3});
        EXPECT_EQ(column(t, c.column), c.expected);
    }
}

TEST_F(RetornaSelectKeys, InvoicedItemsFollowTheIntegrationSwitch) {
    {
        // The switch is on only inside this block. The guard's destructor restores the earlier
        // value before the switch is set off below.
        Parametro integracao("AO_UTILIZA_INTEGRACAO_KORDU", "S");
        // A budget: what its delivery carried on the invoice (3 of DS2).
        auto t = call({"HISTORICO_PEDIDO_OPERADOR_ITENS", "", "", "Orçamento", "7337201", "733701"});
        EXPECT_EQ(column(t, "DESC_VALOR"), std::vector<std::string>{"Qtde: 3 - Vl. Unitário R$ 100,00"});
        // An invoiced quotation has no delivery: its own items, not an error.
        t = call({"HISTORICO_PEDIDO_OPERADOR_ITENS", "", "", "Cotação", "7337301", "733702"});
        // Quotation 7337301 shows 6 × 10,00 with the switch on and 7 × 1,00 with it off, so the
        // switch decides which rows are read.
        EXPECT_EQ(column(t, "DESC_VALOR"), std::vector<std::string>{"Qtde: 6 - Vl. Unitário R$ 10,00"});
        EXPECT_EQ(column(t, "TIPO"), std::vector<std::string>{"Cotação"});
    }
    // Switch off: the invoice's own items.
    Parametro integracao("AO_UTILIZA_INTEGRACAO_KORDU", "N");
    const auto t = call({"HISTORICO_PEDIDO_OPERADOR_ITENS", "", "", "Cotação", "7337301", "733702"});
    EXPECT_EQ(column(t, "DESC_VALOR"), std::vector<std::string>{"Qtde: 7 - Vl. Unitário R$ 1,00"});
}

TEST_F(RetornaSelectKeys, MonthlyFollowUpInCalendarOrderWithTheOperatorsTarget) {
    const auto t = call({"DASHBOARD_META_OPERADOR_ACOMPANHAMENTO", "", "733701", "", "", ""});
    static const char* names[] = {"JANEIRO", "FEVEREIRO", "MARCO", "ABRIL", "MAIO", "JUNHO",
                                  "JULHO", "AGOSTO", "SETEMBRO", "OUTUBRO", "NOVEMBRO", "DEZEMBRO"};
    // Four rows: this month and the three before, as the comment beside this check says.
    ASSERT_EQ(t.rows.size(), 4u);  // this month and the three before
    double total = 0;
    int previous = 0;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const int mes = std::stoi(*cell(t, r, "NR_MES")), ano = std::stoi(*cell(t, r, "ANO"));
        // ano * 100 + mes orders across a year boundary. For example, December 2025 is 202512 and
        // January 2026 is 202601. previous starts at 0, so the first row always passes.
        EXPECT_GT(ano * 100 + mes, previous);
        previous = ano * 100 + mes;
        // NR_MES runs from 1 to 12 and indexes the month names from 0.
        EXPECT_EQ(cell(t, r, "MES"), names[mes - 1]);
        EXPECT_EQ(cell(t, r, "VL_META"), "7777");  // his target, not operator 1's
        total += std::stod(*cell(t, r, "TOTAL_VENDA"));
    }
    // The follow-up total summed over the four months.
    EXPECT_DOUBLE_EQ(total, 2284.5);
}

TEST_F(RetornaSelectKeys, TabsOrTablesByTheRestaurantsControl) {
    // With control 'C', tab 7337 is read through the tab's number.
    Parametro controle("AO_TIPO_CONTROLE_RESTAURANTE", "C");
    // Tab 7337 is open: the same launches through the tab's number.
    EXPECT_EQ(column(call({"CONSUMO_COMANDA_TOTAL", "", "", "7337", "", ""}), "TOTAL"),
              std::vector<std::string>{"Total: R$ 23,00"});
    run("UPDATE COMANDA SET DT_ENCERRAMENTO = SYSDATE() WHERE CD_COMANDA = 7337");
    const auto closed = call({"CONSUMO_COMANDA", "", "", "7337", "", ""});
    // The tab is reopened before the check, because the fixtures are loaded once per suite and
    // later tests need it open.
    run("UPDATE COMANDA SET DT_ENCERRAMENTO = NULL WHERE CD_COMANDA = 7337");
    EXPECT_TRUE(closed.rows.empty());
}

TEST_F(RetornaSelectKeys, EquipmentRowChosenAfterOrdering) {
    // Demo quotation 9401 of customer 101 has a serial-numbered item and a telephone: the item
    // comes first.
    const auto t = call({"APROPRIACAO_SERVICO_ONLINE_EQUIPAMENTO", "", "", "101", "9401", ""});
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(cell(t, 0, "TIPO"), "P");
    EXPECT_EQ(cell(t, 0, "DESC_TIPO"), "Patrimônio");
}

TEST_F(RetornaSelectKeys, BadDatesAndInvoiceNumbersAreClearErrorsAndTheSessionGoesOn) {
    struct Case { const char* tipo; const char* o1; const char* o3; const char* names; };
    // The cases are: an ISO date, an impossible date, a two-digit year, an empty date, a
    // non-numeric invoice and an empty invoice. The error must name the argument that is wrong.
    for (auto c : {Case{"HISTORICO_PEDIDO_OPERADOR", "2026-12-01", "", "vOutrasInformacoes"},
                   Case{"HISTORICO_PEDIDO_OPERADOR", "31/02/2026", "", "vOutrasInformacoes"},
                   Case{"DASHBOARD_META_OPERADOR_TOTAL", "1/1/26", "", "vOutrasInformacoes"},
                   Case{"DASHBOARD_META_OPERADOR_CATEGORIA", "", "", "vOutrasInformacoes"},
                   Case{"HISTORICO_PEDIDO_OPERADOR_ITENS", "Orçamento", "12a", "vOutrasInformacoes3"},
                   Case{"HISTORICO_PEDIDO_OPERADOR_ITENS", "Orçamento", "", "vOutrasInformacoes3"}}) {
        LogTail log;
        const Response r = service_->call("RetornaSelect", {c.tipo, "", "733701", c.o1, "7337201", c.o3});
        EXPECT_NE(r.status, 200) << c.tipo << " " << c.o1;
        EXPECT_NE(r.error().find(c.names), std::string::npos) << r.body;
        // Refused before anything ran: no log line of the call.
        const auto lines = log.lines();
        // No log line means the arguments were refused before the key's statement ran.
        EXPECT_EQ(std::find(lines.begin(), lines.end(), std::string("RetornaSelect - ") + c.tipo), lines.end());
    }
    // A valid call right after the refusals shows the session still works.
    EXPECT_EQ(call({"DASHBOARD_META_OPERADOR_TOTAL", "", "733701", today(), "", ""}).rows.size(), 1u);
}

}  // namespace
}  // namespace e2e
