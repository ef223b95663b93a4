// What a device loads before it works offline: operators, modules, parameters, basic data and the
// dynamic sales fields.
#include <chrono>
#include <map>
#include <regex>
#include <set>

#include "shared_fixtures.h"
#include "harness.h"

namespace e2e {
namespace {

using syncservice::db::Value;


// Reads a parameter through the database function F_VERIFICA_PARAMETRO, so expectations follow
// whatever value the fixtures left in the database rather than fixed literals.
std::string param(const char* key) {
    return scalar("SELECT F_VERIFICA_PARAMETRO(?) FROM DUAL", {Value::text(key)});
}

// The suite drops leftover fixture rows, loads the operators and only then starts the one service
// every test shares; teardown stops it and runs the same drop script.
class Session : public ServiceSuite<Session> {
protected:
    static void SetUpTestSuite() {
        run(fixtures::kDrop);
        run(fixtures::kOperators);
        startService();
    }
    static void TearDownTestSuite() { stopService(fixtures::kDrop); }
    // Calls GetJSONListaOperador with a fixed date and operator 730501; as the tests use it, tipo
    // "T" asks for the count, "X" for every record and "I" for the page from inicio to fim, both 0
    // by default.
    static Response operators(Service& s, std::string_view tipo, std::string_view inicio = "0",
                              std::string_view fim = "0") {
        return s.call("GetJSONListaOperador", {"01/01/2026", "730501", tipo, inicio, fim});
    }
    // The expected size of every operator listing: active mobile operators only, including any the
    // fixtures add.
    static std::string activeMobileOperators() {
        return scalar("SELECT COUNT(*) FROM OPERADOR WHERE AO_MOBILE = 'S' AND AO_ATIVO = 'S'");
    }
};

TEST_F(Session, OperatorCountIsEveryActiveMobileOperator) {
    // Whatever operator asks: the count is not filtered by it.
    for (const char* operador : {"730501", "1", "abc"}) {
        // An empty date and operator codes that are unknown or not numeric still get status 200
        // and a single count record.
        const auto r = service_->call("GetJSONListaOperador", {"", operador, "T", "0", "0"});
        ASSERT_EQ(r.status, 200) << r.body;
        const auto& recs = records(r.result(), "FListaOperador");
        ASSERT_EQ(recs.Size(), 1u);
        EXPECT_EQ(field(recs[0], "FQtd_Registro"), activeMobileOperators());
    }
}

TEST_F(Session, OperatorRecords) {
    // Collects the service's log lines from here on; they are checked at the end of the test.
    LogTail log;
    const auto r = operators(*service_, "X");
    ASSERT_EQ(r.status, 200) << r.body;
    // Records keyed by operator code, so a missing or extra operator shows up in the size check
    // and in the lookups below.
    auto ops = byField(r.result(), "FListaOperador", "FCd_Operador");
    EXPECT_EQ(std::to_string(ops.size()), activeMobileOperators());
    EXPECT_EQ(ops.count("730503"), 0u) << "inactive";
    EXPECT_EQ(ops.count("730504"), 0u) << "not mobile";
    ASSERT_EQ(ops.count("730501"), 1u);
    ASSERT_EQ(ops.count("730502"), 1u);

    const auto& alfa = *ops["730501"];
    EXPECT_EQ(field(alfa, "FNo_Operador"), "ZZ FRAMES ALFA");
    // The expected password holds a blank and quotes, so the check also covers that they come
    // through unchanged.
    EXPECT_EQ(field(alfa, "FSenha"), "s3nh@ '1'") << "the readable password the device checks log-ins against";
    EXPECT_EQ(field(alfa, "FSupervisao"), "S");
    EXPECT_EQ(field(alfa, "FNivel_Aprovacao"), "4");
    EXPECT_EQ(field(alfa, "FCd_Categoria"), "2");
    // With no price table of its own, the operator gets the value of the TAB_PRECO_UTIL parameter.
    EXPECT_EQ(field(alfa, "FTabela_Preco"), param("TAB_PRECO_UTIL")) << "no price table of its own";
    EXPECT_EQ(field(alfa, "FCd_Estoque"), "73051") << "principal stock of its default company";
    EXPECT_EQ(field(alfa, "FAo_Libera_Rel_Comissao"), "S");
    EXPECT_EQ(field(alfa, "FAo_Ordem_Sequencial"), "S");
    // Only the count mode fills FQtd_Registro; in a record listing it stays empty.
    EXPECT_EQ(field(alfa, "FQtd_Registro"), "");

    const auto& beta = *ops["730502"];
    EXPECT_EQ(field(beta, "FSenha"), "beta");
    EXPECT_EQ(field(beta, "FTabela_Preco"), "7");
    EXPECT_EQ(field(beta, "FCd_Estoque"), "0") << "its principal stock belongs to a company that is not its default";

    for (const auto& [code, o] : ops) EXPECT_EQ(field(*o, "FAo_Ambiental"), "") << code << ": only page mode reads it";

    const auto lines = log.lines();
    // The operator's name is logged exactly once, and the listing ends with the finishing line and
    // the hyphen rule.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo Operador: ZZ FRAMES ALFA"), 1);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Operador - Processo Finalizado.", kHyphens}));
}

TEST_F(Session, PageModeCopiesTheEnvironmentalFlagToEveryOperator) {
    const std::string flag = param("AO_UTILIZA_GESTAO_AMBIENTAL");
    // An empty flag would pass the per-operator check just as the empty field of mode X does, so
    // the parameter must be set.
    ASSERT_FALSE(flag.empty());
    // Pages 1 to 1000 take in every fixture operator at once.
    const auto r = operators(*service_, "I", "1", "1000");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto ops = byField(r.result(), "FListaOperador", "FCd_Operador");
    EXPECT_EQ(std::to_string(ops.size()), activeMobileOperators());
    for (const auto& [code, o] : ops) EXPECT_EQ(field(*o, "FAo_Ambiental"), flag) << code;

    // Both page bounds count: 2 to 3 gives 3 - 2 + 1 = 2 records.
    const auto page = operators(*service_, "I", "2", "3");
    EXPECT_EQ(records(page.result(), "FListaOperador").Size(), 2u);
}

TEST_F(Session, CriptKeyComesFromTheSetting) {
    // Beta's password is stored under a key the shared service does not use.
    run("UPDATE OPERADOR SET SENHA = CRIPT_CIFRA('outra-chave', 'ABCDEF-GHIJK') WHERE CD_OPERADOR = 730502");
    // A second service whose only difference is the cript-key setting.
    Service custom({{"cript-key", "ABCDEF-GHIJK"}});
    auto senha = [](Service& s) {
        const auto r = operators(s, "X");
        const auto ops = byField(r.result(), "FListaOperador", "FCd_Operador");
        const auto it = ops.find("730502");
        // A missing operator yields a marker text instead of throwing, so the comparisons below
        // fail with a readable value.
        return it == ops.end() ? std::string("<missing>") : field(*it->second, "FSenha");
    };
    EXPECT_EQ(senha(custom), "outra-chave");
    EXPECT_NE(senha(*service_), "outra-chave");
    // Restores beta's password under the key the other tests rely on; EXPECT failures do not
    // return, so this line runs even when the checks above fail.
    run("UPDATE OPERADOR SET SENHA = CRIPT_CIFRA('beta', 'QLRWTA-BNOVK') WHERE CD_OPERADOR = 730502");
}

TEST_F(Session, ModulesPairEveryOperatorWithEveryModule) {
    const std::string modules = scalar("SELECT COUNT(*) FROM MODULO_MOBILE");
    const auto count = service_->call("GetJSONListaModulo", {"", "", "T", "0", "0"});
    ASSERT_EQ(count.status, 200) << count.body;
    // The count mode counts every operator-module pair: for example, 3 active mobile operators and
    // 4 modules give 12.
    EXPECT_EQ(field(records(count.result(), "FListaModulo")[0], "FQtd_Registro"),
              std::to_string(std::stoi(activeMobileOperators()) * std::stoi(modules)));

    LogTail log;
    const auto r = service_->call("GetJSONListaModulo", {"", "", "X", "0", "0"});
    ASSERT_EQ(r.status, 200) << r.body;
    // The fixtures' operators sort next to each other by name: ALFA's pairs, then BETA's, each by
    // module description.
    std::vector<std::string> descriptions;
    {
        syncservice::db::Query q(erp());
        // Module descriptions in the order the service is expected to list each operator's
        // modules.
        q.setSql("SELECT CD_MODULO_MOBILE, DESCRICAO FROM MODULO_MOBILE ORDER BY DESCRICAO");
        q.open();
        for (std::size_t i = 0; i < q.rowCount(); ++i) descriptions.push_back(q.text(i, "DESCRICAO"));
    }
    const auto& recs = records(r.result(), "FListaModulo");
    const std::size_t n = descriptions.size();
    std::size_t first = 0;
    while (first < recs.Size() && field(recs[first], "FCd_Operador") != "730501") ++first;
    // Stops before indexing past the end when fewer records came back than both operators need.
    ASSERT_LE(first + 2 * n, recs.Size());
    const std::set<std::string> alfaAccess{"2", "4"}, betaAccess{"1"};
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const auto& m = recs[first + i];
        // The first n records belong to ALFA and the next n to BETA; i % n restarts the
        // descriptions, so with n = 4 record 5 is BETA's second module.
        const bool alfa = i < n;
        EXPECT_EQ(field(m, "FCd_Operador"), alfa ? "730501" : "730502") << i;
        EXPECT_EQ(field(m, "FDescricao"), descriptions[i % n]) << i;
        const auto& access = alfa ? alfaAccess : betaAccess;
        // Access is "S" only for the module codes the fixtures grant: 2 and 4 to ALFA, 1 to BETA.
        EXPECT_EQ(field(m, "FAcesso"), access.count(field(m, "FCd_Modulo")) ? "S" : "N") << i;
    }

    const auto lines = log.lines();
    // One log line per record plus four: the two setup lines, the finishing line and the hyphen
    // rule.
    ASSERT_EQ(lines.size(), recs.Size() + 4);
    EXPECT_EQ(lines[0], "ListaModulo - Criando Querys");
    EXPECT_EQ(lines[1], "ListaModulo - Query aberta");
    EXPECT_EQ(lines[2], "Obtendo Módulo: " + field(recs[0], "FDescricao"));
    EXPECT_EQ(lines[lines.size() - 2], "Módulos - Processo Finalizado.");
    EXPECT_EQ(lines.back(), kHyphens);

    const auto page = service_->call("GetJSONListaModulo", {"", "", "I", "2", "4"});
    // Pages 2 to 4 give 3 records, both bounds counted.
    EXPECT_EQ(records(page.result(), "FListaModulo").Size(), 3u);
}

TEST_F(Session, ParametersOfAModule) {
    {
        LogTail log;
        const auto r = service_->call("GetJSONListaParametro", {"LOGISTICA"});
        ASSERT_EQ(r.status, 200) << r.body;
        std::map<std::string, std::string> got;
        // Keyed by FChave, so the order of records is not checked here; a repeated key would keep
        // only its last value.
        for (const auto& p : records(r.result(), "FListaParametro").GetArray()) got[field(p, "FChave")] = field(p, "FValor");
        const std::map<std::string, std::string> expected{
            {"UTILIZA_VOLUME_LOGISTICA", scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'UTILIZA_VOLUME_LOGISTICA'")},
            {"PERMITE_LOGISTICA_PARCIAL", scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'PERMITE_LOGISTICA_PARCIAL'")}};
        EXPECT_EQ(got, expected);
        const auto lines = log.lines();
        // Each key is logged once as it is read.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo parâmetro: UTILIZA_VOLUME_LOGISTICA"), 1);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"Parâmetro - Processo Finalizado.", kHyphens}));
    }
    {
        const auto r = service_->call("GetJSONListaParametro", {"RESTAURANTE"});
        ASSERT_EQ(r.status, 200) << r.body;
        std::map<std::string, std::string> got;
        for (const auto& p : records(r.result(), "FListaParametro").GetArray()) got[field(p, "FChave")] = field(p, "FValor");
        for (const char* key : {"AO_TIPO_CONTROLE_RESTAURANTE", "COD_CLIENTE_CONSUMIDOR", "NOME_CAMPO_DINAMICO_1_VENDAS",
                                "NOME_CAMPO_DINAMICO_2_VENDAS", "AO_OBRIGA_VINCULO_COMANDA_CLIENTE", "NO_COUVERT",
                                "PERCENTUAL_TX_SERVICO"}) {
            EXPECT_EQ(got[key], scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = ?", {Value::text(key)})) << key;
        }
        ASSERT_TRUE(got.count("VL_COUVERT"));
        // The cover charge comes back formatted as money: "R$", thousands split by dots and two
        // decimals after a comma, such as R$1.234,50, so it is not compared with the stored value.
        EXPECT_TRUE(std::regex_match(got["VL_COUVERT"], std::regex(R"(R\$[0-9]{1,3}(\.[0-9]{3})*,[0-9]{2})")))
            << got["VL_COUVERT"];
    }
    // Any other module, the empty text and other cases included: one record with empty key and value.
    for (const char* modulo : {"", "logistica", "Restaurante", "LOGISTICA' OR '1'='1"}) {
        // Module names match exactly: other letter cases and a text holding quotes fall into the
        // unknown case.
        const auto r = service_->call("GetJSONListaParametro", {modulo});
        ASSERT_EQ(r.status, 200) << r.body;
        // The whole body is compared, so the type names and ids of the empty answer are fixed too.
        EXPECT_EQ(r.body, R"({"result":[{"type":"utParametro.TListaParametro","id":1,"fields":{"FListaParametro":[)"
                          R"({"type":"utParametro.TParametro","id":2,"fields":{"FChave":"","FValor":""}}]}}]})")
            << modulo;
    }
}

// The keys come back in the order the module lists them, whatever order the database would pick
// for a plain union; keys missing from PARAMETRO give one row with empty key and value, at the
// place of the first of them.
TEST_F(Session, ParametersKeepTheirListedOrder) {
    // RESTAURANTE's keys in the order the module lists them.
    const std::vector<std::string> restaurante{"AO_TIPO_CONTROLE_RESTAURANTE", "COD_CLIENTE_CONSUMIDOR",
                                               "NOME_CAMPO_DINAMICO_1_VENDAS", "NOME_CAMPO_DINAMICO_2_VENDAS",
                                               "AO_OBRIGA_VINCULO_COMANDA_CLIENTE", "NO_COUVERT", "VL_COUVERT",
                                               "PERCENTUAL_TX_SERVICO"};
    struct Case {
        const char* modulo;
        std::vector<std::string> hidden;  // keys taken out of PARAMETRO for the call
        std::vector<std::string> expected;
    };
    // Hiding both LOGISTICA keys gives one empty row, not two.
    const Case cases[] = {
        {"LOGISTICA", {}, {"UTILIZA_VOLUME_LOGISTICA", "PERMITE_LOGISTICA_PARCIAL"}},
        {"LOGISTICA", {"UTILIZA_VOLUME_LOGISTICA"}, {"", "PERMITE_LOGISTICA_PARCIAL"}},
        {"LOGISTICA", {"UTILIZA_VOLUME_LOGISTICA", "PERMITE_LOGISTICA_PARCIAL"}, {""}},
        {"RESTAURANTE", {}, restaurante},
        {"RESTAURANTE",
         {"COD_CLIENTE_CONSUMIDOR", "NO_COUVERT"},
         {"AO_TIPO_CONTROLE_RESTAURANTE", "", "NOME_CAMPO_DINAMICO_1_VENDAS", "NOME_CAMPO_DINAMICO_2_VENDAS",
          "AO_OBRIGA_VINCULO_COMANDA_CLIENTE", "VL_COUVERT", "PERCENTUAL_TX_SERVICO"}},
        // A missing cover charge is an empty value too, not the bare currency mark.
        {"RESTAURANTE",
         {"NO_COUVERT", "VL_COUVERT"},
         {"AO_TIPO_CONTROLE_RESTAURANTE", "COD_CLIENTE_CONSUMIDOR", "NOME_CAMPO_DINAMICO_1_VENDAS",
          "NOME_CAMPO_DINAMICO_2_VENDAS", "AO_OBRIGA_VINCULO_COMANDA_CLIENTE", "", "PERCENTUAL_TX_SERVICO"}},
    };
    for (const auto& c : cases) {
        // Labels any failure with the module and how many keys were hidden.
        SCOPED_TRACE(std::string(c.modulo) + " without " + std::to_string(c.hidden.size()) + " keys");
        for (const auto& key : c.hidden)
            erp().execute("UPDATE PARAMETRO SET CHAVE = 'ZZ_FRAMES_' || CHAVE WHERE CHAVE = ?", {Value::text(key)});
        const auto r = service_->call("GetJSONListaParametro", {c.modulo});
        // Keys are restored before any ASSERT, so a failed call cannot leave keys hidden for the
        // cases and tests that follow.
        for (const auto& key : c.hidden)
            erp().execute("UPDATE PARAMETRO SET CHAVE = ? WHERE CHAVE = 'ZZ_FRAMES_' || ?",
                          {Value::text(key), Value::text(key)});
        ASSERT_EQ(r.status, 200) << r.body;
        std::vector<std::string> keys;
        for (const auto& p : records(r.result(), "FListaParametro").GetArray()) {
            keys.push_back(field(p, "FChave"));
            if (keys.back().empty()) {
                // A row without a key must carry no value either.
                EXPECT_EQ(field(p, "FValor"), "");
            }
        }
        EXPECT_EQ(keys, c.expected);
    }
}

// dd/mm/yyyy of a date n days after `ddmmyyyy`.
std::string addDays(const std::string& ddmmyyyy, int n) {
    using namespace std::chrono;
    // Reads fixed positions: day at 0, month at 3, year at 6, so the text must be exactly
    // dd/mm/yyyy.
    const year_month_day d{year{std::stoi(ddmmyyyy.substr(6, 4))}, month{static_cast<unsigned>(std::stoi(ddmmyyyy.substr(3, 2)))},
                           day{static_cast<unsigned>(std::stoi(ddmmyyyy.substr(0, 2)))}};
    // Adding through sys_days rolls over months and years: 30/12/2025 plus 3 days gives
    // 02/01/2026.
    const year_month_day r{sys_days{d} + days{n}};
    // Ten characters and the terminator fit in 16.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u/%02u/%04d", static_cast<unsigned>(r.day()), static_cast<unsigned>(r.month()),
                  static_cast<int>(r.year()));
    return buf;
}

TEST_F(Session, BasicDataGivesTodayAndTheControlDate) {
    // Today's date comes from the database clock, the same one the service reads.
    const std::string today = scalar("SELECT TO_CHAR(LOCALTIMESTAMP(0), 'DD/MM/YYYY') FROM DUAL");
    const std::string days = param("QUANTIDADE_DIA_SINCRONISMO");
    ASSERT_FALSE(days.empty());
    LogTail log;
    const auto r = service_->call("GetJSONListaDadosBasico", {"01/01/2026", "730501"});
    ASSERT_EQ(r.status, 200) << r.body;
    const auto& recs = records(r.result(), "FListaDadosBasico");
    ASSERT_EQ(recs.Size(), 1u);
    // FData carries a two-digit year: "05/03/2026" becomes "05/03/" plus "26".
    EXPECT_EQ(field(recs[0], "FData"), today.substr(0, 6) + today.substr(8, 2)) << "the session's date format";
    // The control date lies QUANTIDADE_DIA_SINCRONISMO days after today.
    EXPECT_EQ(field(recs[0], "FDataControle"), addDays(today, std::stoi(days)));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Obtendo dados básico", "Dados básicos - Processo Finalizado.", kHyphens}));

    // Without the parameter the control date is today.
    const auto without = [] {
        // The SavedParameter lives only inside the lambda, so just this one call runs without the
        // parameter.
        SavedParameter unset("QUANTIDADE_DIA_SINCRONISMO", std::nullopt);
        // An empty date and operator are accepted.
        return service_->call("GetJSONListaDadosBasico", {"", ""});
    }();
    ASSERT_EQ(without.status, 200) << without.body;
    EXPECT_EQ(field(records(without.result(), "FListaDadosBasico")[0], "FDataControle"), today);
}

TEST_F(Session, DynamicSalesFields) {
    LogTail log;
    const auto r = service_->call("GetJSONListaDinamico", {"", ""});
    ASSERT_EQ(r.status, 200) << r.body;
    const auto& recs = records(r.result(), "FListaDinamico");
    ASSERT_EQ(recs.Size(), 1u);
    EXPECT_EQ(field(recs[0], "FAo_Obriga"), param("AO_OBRIGA_DINAMICO_VENDA"));
    EXPECT_EQ(field(recs[0], "FDinamico1"), param("NOME_CAMPO_DINAMICO_1_VENDAS"));
    EXPECT_EQ(field(recs[0], "FDinamico2"), param("NOME_CAMPO_DINAMICO_2_VENDAS"));
    EXPECT_EQ(field(recs[0], "FQtd_Paginacao_Produto"), param("QTD_PAGINACAO_PRODUTO_MOBILE"));
    // Rules out the checks above passing on two empty values.
    EXPECT_FALSE(field(recs[0], "FDinamico1").empty());
    // The log holds exactly these three lines and nothing else.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Obtendo campos dinâmicos para venda",
                                                     "Campos dinâmicos - Processo Finalizado.", kHyphens}));
}

}  // namespace
}  // namespace e2e
