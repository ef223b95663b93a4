// Order history (GetJSONListaHistorico_Pedido) and the items still to deliver
// (GetJSONListaHistorico_Itens) of the documents the session listed last.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "orders_fixtures.h"

namespace e2e {
namespace {

using syncservice::db::Value;

// A device with a session of its own: every call after the first carries its session id.
class Device {
public:
    explicit Device(Service& service) : service_(service) {}
    Response history(const std::string& cliente, const std::string& tipo = "", const std::string& inicio = "0",
                     const std::string& fim = "0") {
        return service_.call(session_, "GetJSONListaHistorico_Pedido", {"", "731401", cliente, tipo, inicio, fim});
    }
    Response pending() { return service_.call(session_, "GetJSONListaHistorico_Itens", {"", "731401", ""}); }

private:
    Service& service_;
    std::string session_;
};

std::vector<std::string> keys(const Response& r, const char* list) {
    std::vector<std::string> out;
    for (const auto& d : records(r.result(), list).GetArray()) out.push_back(field(d, "FTipo") + " " + field(d, "FCodigo"));
    return out;
}

const rapidjson::Value* find(const Response& r, const std::string& codigo) {
    for (const auto& d : records(r.result(), "FListaHistorico_Pedido").GetArray())
        if (field(d, "FCodigo") == codigo) return &d;
    return nullptr;
}

// "product qty unit total returned" of each item.
std::vector<std::string> items(const rapidjson::Value& doc) {
    std::vector<std::string> out;
    const auto& list = doc["fields"]["FHistorico_Pedido_Itens"];
    if (!list.IsArray()) return out;
    for (const auto& i : list.GetArray())
        out.push_back(field(i, "FCd_Produto") + " " + field(i, "FQuantidade") + " " + field(i, "FValor_Unitario") + " " +
                      field(i, "FValor_Total") + " " + field(i, "FQtd_Devolucao"));
    return out;
}

class History : public ServiceSuite<History> {
protected:
    static void SetUpTestSuite() { startService(); }
    static void TearDownTestSuite() {
        stopService(orders_test::kHistoryDrop);
        run(orders_test::kDrop);
    }
    void SetUp() override {
        run(orders_test::kHistoryDrop);
        run(orders_test::kDrop);
        run(orders_test::kSetUp);
        run(orders_test::kHistory);
    }
    SavedParameter switch_{"AO_UTILIZA_INTEGRACAO_KORDU"};
};

const std::vector<std::string> kCustomer1 = {
    "Cotação 7314305",   "Cotação 7314301",   "Orçamento 7314206", "Orçamento 7314205", "Orçamento 7314204",
    "Orçamento 7314203", "Orçamento 7314202", "Venda balcão 7314107", "Venda balcão 7314106", "Venda balcão 7314105",
    "Venda balcão 7314104", "Venda balcão 7314103"};

TEST_F(History, TheFiveNewestOfEachKindPerCustomer) {
    Device device(*service_);
    LogTail log;
    const auto r = device.history("7314001");
    ASSERT_EQ(r.status, 200) << r.body;
    // Seven closed sales give the five with the highest codes; budgets and quotations are limited
    // on their own; a quotation turned into a budget, a closed and a cancelled one are absent.
    EXPECT_EQ(keys(r, "FListaHistorico_Pedido"), kCustomer1);

    const auto* venda = find(r, "7314107");
    ASSERT_NE(venda, nullptr);
    EXPECT_EQ(field(*venda, "FData"), "07/11/2026");
    EXPECT_EQ(field(*venda, "FCd_Cliente"), "7314001");
    EXPECT_EQ(field(*venda, "FValor"), "1.234,50");
    EXPECT_EQ(field(*venda, "FVl_Produto"), "990,00");
    EXPECT_EQ(field(*venda, "FVl_Devolucao"), "0,00");
    EXPECT_EQ(field(*venda, "FVl_Conferido"), "0,00");
    EXPECT_EQ(field(*venda, "FStatus"), "Sem Status");
    EXPECT_EQ(field(*venda, "FHistorico"), "ÚLTIMA NOTA");
    EXPECT_EQ(field(*venda, "FNota_Fiscal"), "0");
    EXPECT_EQ(field(*venda, "FData_NF"), "");
    EXPECT_EQ(field(*venda, "FNo_Transportadora"), "ORDERS TRA") << "no abbreviation: the name cut to 10";
    EXPECT_EQ(field(*venda, "FCd_Logistica"), "");
    // Not invoiced: its own items; a missing quantity makes the tax quotients 0.
    EXPECT_EQ(items(*venda), (std::vector<std::string>{"ORD1 3 11,00 39,00 0", "ORD2 0 4,00 0,00 0"}));

    const auto* faturada = find(r, "7314106");
    ASSERT_NE(faturada, nullptr);
    EXPECT_EQ(field(*faturada, "FHistorico"), "Sem histórico");
    EXPECT_EQ(field(*faturada, "FNota_Fiscal"), "731406");
    EXPECT_EQ(field(*faturada, "FData_NF"), "20/11/2026");
    EXPECT_EQ(field(*faturada, "FVl_Devolucao"), "11,00");
    // Invoiced: the invoice's items and the returns.
    EXPECT_EQ(items(*faturada), (std::vector<std::string>{"ORD1 4 11,00 44,00 1", "ORD2 2 5,00 10,00 2"}));

    const auto* orcamento = find(r, "7314206");
    ASSERT_NE(orcamento, nullptr);
    EXPECT_EQ(field(*orcamento, "FStatus"), "Aguardando Entrega");
    EXPECT_EQ(field(*orcamento, "FNo_Transportadora"), "EXP");
    EXPECT_EQ(field(*orcamento, "FValor"), "99,90");

    const auto* cotacao = find(r, "7314305");
    ASSERT_NE(cotacao, nullptr);
    EXPECT_EQ(field(*cotacao, "FData_NF"), "");
    EXPECT_EQ(items(*cotacao), (std::vector<std::string>{"ORD2 7 1,00 7,00 0"}));

    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Obtendo histórico de pedido: Cotação - 7314305");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Historico de pedidos - Processo Finalizado.", kHyphens}));
}

TEST_F(History, EveryCustomerForNullOrEmptyAndTheCount) {
    Device device(*service_);
    std::vector<std::string> all = kCustomer1;
    all.push_back("Orçamento 7314210");  // 7314002: its sale without value and its old sale are not listed
    for (const char* cliente : {"null", ""}) {
        SCOPED_TRACE(cliente);
        const auto r = device.history(cliente);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(keys(r, "FListaHistorico_Pedido"), all);
    }
    const auto count = device.history("", "T");
    ASSERT_EQ(count.status, 200) << count.body;
    EXPECT_EQ(field(records(count.result(), "FListaHistorico_Pedido")[0], "FQtd_Registro"), "13");
    // A hostile customer text is a bound value: no rows.
    const auto hostile = device.history("7314001' OR '1'='1");
    EXPECT_TRUE(hostile.status != 200 || hostile.result().IsNull()) << hostile.body;
}

TEST_F(History, PendingItemsFollowTheLastHistoryCall) {
    Device device(*service_);
    {
        const auto none = device.pending();
        ASSERT_EQ(none.status, 200) << none.body;
        EXPECT_TRUE(none.result().IsNull()) << "a new session has no history documents";
    }
    ASSERT_EQ(device.history("", "I", "1", "5").status, 200);
    const auto page2 = device.history("", "I", "6", "10");
    ASSERT_EQ(page2.status, 200);
    EXPECT_EQ(keys(page2, "FListaHistorico_Pedido"),
              (std::vector<std::string>{"Orçamento 7314203", "Orçamento 7314202", "Venda balcão 7314107",
                                        "Venda balcão 7314106", "Venda balcão 7314105"}));
    LogTail log;
    auto r = device.pending();
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(keys(r, "FListaHistorico_Itens"),
              (std::vector<std::string>{"Orçamento 7314203", "Orçamento 7314202", "Venda balcão 7314107",
                                        "Venda balcão 7314106", "Venda balcão 7314105"}))
        << "only the second page's documents";
    const auto& sale = records(r.result(), "FListaHistorico_Itens")[2];
    const auto& saleItems = sale["fields"]["FHistorico_Itens_Produto"];
    ASSERT_TRUE(saleItems.IsArray());
    ASSERT_EQ(saleItems.Size(), 1u);
    EXPECT_EQ(field(saleItems[0], "FCd_Produto"), "ORD1");
    EXPECT_EQ(field(saleItems[0], "FQuantidade"), "3");
    EXPECT_EQ(field(saleItems[0], "FQtd_Entregar"), "2");
    EXPECT_EQ(field(saleItems[0], "FVl_Unitario"), "11,00");
    EXPECT_EQ(field(sale, "FCd_Cliente"), "7314001");
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Tipo: Orçamento - Código: 7314203");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Atualização de histórico de itens de pedido - Processo Finalizado.", kHyphens}));

    // The first page: quotations are skipped; a fully checked budget has no pending item.
    ASSERT_EQ(device.history("", "I", "1", "5").status, 200);
    r = device.pending();
    EXPECT_EQ(keys(r, "FListaHistorico_Itens"),
              (std::vector<std::string>{"Orçamento 7314206", "Orçamento 7314205", "Orçamento 7314204"}));
    const auto& budgets = records(r.result(), "FListaHistorico_Itens");
    ASSERT_EQ(budgets.Size(), 3u);
    const auto& pending = budgets[0]["fields"]["FHistorico_Itens_Produto"];
    ASSERT_TRUE(pending.IsArray());
    ASSERT_EQ(pending.Size(), 1u);
    EXPECT_EQ(field(pending[0], "FCd_Produto"), "ORD2");
    EXPECT_EQ(field(pending[0], "FQuantidade"), "5");
    EXPECT_EQ(field(pending[0], "FQtd_Entregar"), "2");
    EXPECT_EQ(field(pending[0], "FVl_Unitario"), "4,00");
    EXPECT_TRUE(budgets[1]["fields"]["FHistorico_Itens_Produto"].IsNull()) << "fully checked: no item";

    // A count empties the list.
    ASSERT_EQ(device.history("", "T").status, 200);
    EXPECT_TRUE(device.pending().result().IsNull());
}

TEST_F(History, ItemsCostOneStatementPerKindOfItemsNotOnePerDocument) {
    // The statements the process sends (syncservice_db_statements_total) for the history of
    // customer 7314001 (12 documents) and for the pending items of its first page (3 budgets).
    const auto statements = [&] {
        std::istringstream in(service_->get("/metrics"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("syncservice_db_statements_total ", 0) == 0) return std::stoull(line.substr(line.find(' ') + 1));
        ADD_FAILURE() << "no syncservice_db_statements_total";
        return 0ull;
    };
    Device device(*service_);
    ASSERT_EQ(device.pending().status, 200);  // the session's connection is open before counting
    auto before = statements();
    const auto history = device.history("7314001");
    ASSERT_EQ(history.status, 200) << history.body;
    ASSERT_EQ(keys(history, "FListaHistorico_Pedido").size(), 12u);
    // The integration parameter, the list, and the items of its four kinds of documents: the
    // quotations' own items, an invoiced quotation's, the sales' and budgets' own items, an
    // invoiced sale's.
    EXPECT_EQ(statements() - before, 2u + 5u);

    ASSERT_EQ(device.history("", "I", "1", "5").status, 200);
    before = statements();
    const auto pending = device.pending();
    ASSERT_EQ(pending.status, 200) << pending.body;
    ASSERT_EQ(keys(pending, "FListaHistorico_Itens").size(), 3u);
    EXPECT_EQ(statements() - before, 1u) << "the three budgets' pending items in one statement";
}

TEST_F(History, AnInvoicedQuotationUnderTheDeliveryIntegrationListsItsOwnItems) {
    setParameter("AO_UTILIZA_INTEGRACAO_KORDU", "S");
    Device device(*service_);
    const auto r = device.history("7314001");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto* cotacao = find(r, "7314305");
    ASSERT_NE(cotacao, nullptr);
    EXPECT_EQ(items(*cotacao), (std::vector<std::string>{"ORD1 3 10,00 30,00 0"}));
    // A sale invoiced on its own header but without delivery: no delivered item, its returns.
    const auto* faturada = find(r, "7314106");
    ASSERT_NE(faturada, nullptr);
    EXPECT_EQ(items(*faturada), (std::vector<std::string>{"ORD2 2 5,00 10,00 2"}));
}

}  // namespace
}  // namespace e2e
