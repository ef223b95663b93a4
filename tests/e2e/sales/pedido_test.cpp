// Order upload (SincronizarPedido) and cancellation (CancelaPedido) against the stand-in's order
// procedures: documents of every kind with items, services, taxes, schedule and totals; updates;
// refusals that roll the whole upload back; bad device input.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "orders_fixtures.h"
#include "upload_body.h"

namespace e2e {
namespace {

using syncservice::db::Value;


using Texts = std::vector<std::pair<std::string, std::string>>;

// One product line as a device sends it. Every value stays text so tests can send malformed input
// such as "três" or "2,5". The contract defaults to "0", which the service stores as no contract;
// RefusedItemsAreLoggedAndTheDocumentGoesOn checks this.
struct Item {
    Item(std::string p, std::string q, std::string u, std::string c = "0")
        : produto(std::move(p)), qtd(std::move(q)), unitario(std::move(u)), contrato(std::move(c)) {}
    std::string produto, qtd, unitario, contrato, tpContrato = "C", obs;
};
// One service line with the same text fields. Its contract is always "0" of type "C".
struct Servico {
    Servico(std::string s, std::string q, std::string u) : servico(std::move(s)), qtd(std::move(q)), unitario(std::move(u)) {}
    std::string servico, qtd, unitario, contrato = "0", tpContrato = "C";
};
// Header of one TPedido. The defaults give customer 7314001, operator 731401, payment form and
// type 731401, status "R" and no closing. An empty gestao uploads a new document. Setting it to an
// existing code turns the upload into an update of that document.
struct Doc {
    std::string tipo;
    std::string cliente = "7314001";
    std::string operador = "731401";
    std::string gestao;  // FCodigo_Gestao
    std::string status = "R";
    std::string encerrar = "N";
    std::string forma = "731401", tipoPagto = "731401";
    std::string total = "";
    std::string obs = "";
    std::vector<Item> itens;
    std::vector<Servico> servicos;
};

// The JSON of a TListaPedido, as a device sends it.
std::string lista(const std::vector<Doc>& docs) {
    using upload::Empty;
    using upload::Object;
    // Builds one TPedido object per Doc, with its items and services as nested lists, in the order
    // the documents were given.
    std::vector<Object> pedidos;
    for (const auto& d : docs) {
        std::vector<Object> itens, servicos;
        // Every item and service carries FCd_Venda "1" and empty scaled fields. Only product,
        // quantity, price, contract and remark vary per item.
        for (const auto& i : d.itens)
            itens.emplace_back("utPedido.TItensPedido", Texts{{"FCd_Venda", "1"},
                                                              {"FCd_Produto", i.produto},
                                                              {"FQtd_Produto", i.qtd},
                                                              {"FVl_Unitario", i.unitario},
                                                              {"FNreg_Escalonado", ""},
                                                              {"FCd_Contrato", i.contrato},
                                                              {"FObservacao", i.obs},
                                                              {"FVl_Unitario_Escalonado", ""},
                                                              {"FTp_Contrato", i.tpContrato}});
        for (const auto& s : d.servicos)
            servicos.emplace_back("utPedido.TItensPedidoServico", Texts{{"FCd_Venda", "1"},
                                                                        {"FCd_Servico", s.servico},
                                                                        {"FQtd_Servico", s.qtd},
                                                                        {"FVl_Unitario", s.unitario},
                                                                        {"FCd_Contrato", s.contrato},
                                                                        {"FObservacao", ""},
                                                                        {"FTp_Contrato", s.tpContrato}});
        // Every document shares the date, stock 73141, the dynamic fields DC, D1 and D2, and
        // FIN-1. The new-document test reads D1 and FIN-1 back from the header.
        pedidos.push_back(Object("utPedido.TPedido", {{"FCd_Venda", "1"},
                                                      {"FCd_Cliente", d.cliente},
                                                      {"FData", "13/12/2026"},
                                                      {"FCd_Operador", d.operador},
                                                      {"FCd_Forma_Pagto", d.forma},
                                                      {"FCd_Tipo_Pagto", d.tipoPagto},
                                                      {"FVl_Total", d.total},
                                                      {"FDinamico_Cliente", "DC"},
                                                      {"FDinamico1", "D1"},
                                                      {"FDinamico2", "D2"},
                                                      {"FObservacao", d.obs},
                                                      {"FCd_Estoque", "73141"},
                                                      {"FTipo_Pedido", d.tipo},
                                                      {"FCodigo_Gestao", d.gestao},
                                                      {"FStatus", d.status},
                                                      {"FEncerrarPedido", d.encerrar},
                                                      {"FNr_Documento_Financeiro", "FIN-1"}})
                              .list("FItensPedido", std::move(itens), Empty::brackets)
                              .list("FItensPedidoServico", std::move(servicos), Empty::brackets));
    }
    return upload::document("utPedido", "Pedido", std::move(pedidos), Empty::brackets);
}

// The standard document: three ORD1 at 10,00 and two services at 50,00 (not for counter sales).
Doc standard(const std::string& tipo) {
    // The standard document has one item, 3 × ORD1 at 10. Every kind except the counter sale "V"
    // also gets 2 × service 731401 at 50,00.
    Doc d;
    d.tipo = tipo;
    d.itens = {{"ORD1", "3", "10"}};
    if (tipo != "V") d.servicos = {{"731401", "2", "50,00"}};
    return d;
}

struct Upload {
    Response r;
    bool ok() const { return r.result().IsBool() && r.result().GetBool(); }
    std::string code() const {
        const auto& a = r.json["result"];
        return a.IsArray() && a.Size() == 2 && a[0].IsInt64() ? std::to_string(a[0].GetInt64()) : "<none>";
    }
};

// Kind letter to header table: C COTACAO, S COTACAO_NEW, V VENDAS_BALCAO. Every other letter maps
// to ORCAMENTO.
std::string headerTable(const std::string& tipo) {
    return tipo == "C" ? "COTACAO" : tipo == "S" ? "COTACAO_NEW" : tipo == "V" ? "VENDAS_BALCAO" : "ORCAMENTO";
}
// Key column: V NR_VENDA, O CD_ORCAMENTO. C and S both use CD_COTACAO.
std::string headerKey(const std::string& tipo) {
    return tipo == "V" ? "NR_VENDA" : tipo == "O" ? "CD_ORCAMENTO" : "CD_COTACAO";
}
std::string itemTable(const std::string& tipo) {
    return tipo == "C" ? "PECAS_COTACAO" : tipo == "S" ? "PECAS_COTACAO_NEW" : tipo == "V" ? "ITENS_VENDA_BALCAO" : "PECAS_ORCAMENTO";
}

class Orders : public ServiceSuite<Orders> {
protected:
    static void SetUpTestSuite() { startService(); }
    static void TearDownTestSuite() { stopService(orders_test::kDrop); }
    // Each test starts from a dropped and freshly set-up database, so documents() starts at "0"
    // and onlyCode finds at most what the test uploaded.
    void SetUp() override {
        run(orders_test::kDrop);
        run(orders_test::kSetUp);
    }

    // The response is wrapped, not checked; each test judges the status and the result itself.
    static Upload upload(const std::vector<Doc>& docs) { return {service_->post("SincronizarPedido", lista(docs))}; }
    // The column is spliced into the SQL text, so callers can pass expressions such as NVL(...) or
    // a concatenation. The code is bound as a value.
    static std::string header(const std::string& tipo, const std::string& code, const std::string& column) {
        return scalar("SELECT " + column + " FROM " + headerTable(tipo) + " WHERE " + headerKey(tipo) + " = ?",
                      {Value::text(code)});
    }
    // Sums the header rows of all four tables for customers 7314000 to 7314999. "0" means nothing
    // of any upload stayed.
    static std::string documents() {
        return scalar("SELECT (SELECT COUNT(*) FROM COTACAO WHERE CD_CLIENTE BETWEEN 7314000 AND 7314999) + "
                      "(SELECT COUNT(*) FROM COTACAO_NEW WHERE CD_CLIENTE BETWEEN 7314000 AND 7314999) + "
                      "(SELECT COUNT(*) FROM VENDAS_BALCAO WHERE CD_CLIENTE BETWEEN 7314000 AND 7314999) + "
                      "(SELECT COUNT(*) FROM ORCAMENTO WHERE CD_CLIENTE BETWEEN 7314000 AND 7314999)");
    }
    // The code of the only document of the kind of customer 7314001.
    static std::string onlyCode(const std::string& tipo) {
        // MAX picks the single row, which is valid only while the customer has one document of
        // that kind.
        return scalar("SELECT MAX(" + headerKey(tipo) + ") FROM " + headerTable(tipo) + " WHERE CD_CLIENTE = 7314001");
    }
};

TEST_F(Orders, NewDocumentsOfEveryKindWithItemsTaxesScheduleAndTotals) {
    LogTail log;
    Doc cotacao = standard("C");
    cotacao.obs = "Entregar pela manhã";
    // The documents go in the order C, V, S, O, and the upload's code is that of O, the last one.
    const auto up = upload({cotacao, standard("V"), standard("S"), standard("O")});
    ASSERT_EQ(up.r.status, 200) << up.r.body;
    ASSERT_TRUE(up.ok()) << up.r.body;

    std::map<std::string, std::string> code;
    for (const char* tipo : {"C", "V", "S", "O"}) {
        code[tipo] = onlyCode(tipo);
        ASSERT_FALSE(code[tipo].empty()) << tipo;
    }
    EXPECT_EQ(up.code(), code["O"]) << "the code of the last document";

    EXPECT_EQ(header("C", code["C"], "OBSERVACAO"), "Cotação realizada pelo ORLA Mobile - Entregar pela manhã");
    // The remark is joined with " - " only when the device sent one.
    EXPECT_EQ(header("V", code["V"], "OBSERVACAO"), "Venda Balcão realizada pelo ORLA Mobile") << "no dash without a remark";
    EXPECT_EQ(header("S", code["S"], "OBSERVACAO"), "Ctrl. Serviço realizada pelo ORLA Mobile");
    EXPECT_EQ(header("O", code["O"], "OBSERVACAO"), "Orçamento realizada pelo ORLA Mobile");
    EXPECT_EQ(header("C", code["C"], "ORIGEM"), "R") << "status other than E";
    // The ID column is 7314.
    EXPECT_EQ(header("C", code["C"], "ID"), "7314") << "the company of the operator's stock";
    EXPECT_EQ(header("C", code["C"], "DINAMICO1"), "D1");
    EXPECT_EQ(header("C", code["C"], "NR_DOCUMENTO_FINANCEIRO"), "FIN-1");

    for (const char* tipo : {"C", "V", "S", "O"}) {
        SCOPED_TRACE(tipo);
        // Item with the 10% surcharge of the payment form and the product's taxes on 33,00.
        const std::string where = " FROM " + itemTable(tipo) + " WHERE " + headerKey(tipo) + " = ?";
        // Each kind stores one item row. The expected numbers follow from 3 × 10 = 30: a 10%
        // surcharge of 3 brings it to 33, IPI is 10% of 33 = 3,3, and ICMS-ST is 5% of 33 = 1,65.
        EXPECT_EQ(scalar("SELECT COUNT(*)" + where, {Value::text(code[tipo])}), "1");
        EXPECT_EQ(scalar("SELECT VL_ACRESCIMO" + where, {Value::text(code[tipo])}), "3");
        EXPECT_EQ(scalar("SELECT VL_IPI" + where, {Value::text(code[tipo])}), "3,3");
        EXPECT_EQ(scalar("SELECT VL_ICMS_SUB" + where, {Value::text(code[tipo])}), "1,65");
    }
    // Two services at 50,00 give 100 on the quotation. The other kinds only check that the service
    // row exists.
    EXPECT_EQ(scalar("SELECT VL_TOTAL FROM SERVICOS_COTACAO WHERE CD_COTACAO = ?", {Value::text(code["C"])}), "100");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERVICOS_COTACAO_NEW WHERE CD_COTACAO = ?", {Value::text(code["S"])}), "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERVICOS_ORCAMENTO WHERE CD_ORCAMENTO = ?", {Value::text(code["O"])}), "1");

    // Totals: products 33 (30 + 3 surcharge) + services 100 + their surcharge 10 + ICMS-ST 1,65 + IPI 3,30.
    for (const char* tipo : {"C", "O"}) {
        SCOPED_TRACE(tipo);
        EXPECT_EQ(header(tipo, code[tipo], "VL_TOTAL_LIQUIDO"), "147,95");
        // VL_TOTAL_PECAS stays at the bare 30. The surcharges are stored in their own columns.
        EXPECT_EQ(header(tipo, code[tipo], "VL_TOTAL_PECAS"), "30");
        EXPECT_EQ(header(tipo, code[tipo], "VL_TOTAL_DESCONTO"), "0");
        EXPECT_EQ(header(tipo, code[tipo], "VL_TOTAL_PRODUTO_ACRESCIMO"), "3");
        EXPECT_EQ(header(tipo, code[tipo], "VL_TOTAL_SERVICO_ACRESCIMO"), "10");
        EXPECT_EQ(header(tipo, code[tipo], "VL_TOTAL_SERVICOS"), "100");
    }
    // A counter sale has no services: 33 + 1,65 + 3,30 = 37,95.
    EXPECT_EQ(header("V", code["V"], "VL_TOTAL_LIQUIDO"), "37,95");
    EXPECT_EQ(header("V", code["V"], "VL_TOTAL_PECAS"), "30");
    EXPECT_EQ(header("V", code["V"], "VL_TOTAL_ACRESCIMO"), "3");
    EXPECT_EQ(header("S", code["S"], "VL_TOTAL_LIQUIDO"), "") << "a service control's totals are the ERP's";

    // Schedule: two installments, the first 10 days from today, the odd cent on the first.
    const std::string schedule = "SELECT STRING_AGG(PARCELA || '=' || VALOR || '@' || "
                                 "CAST(CAST(DT_VENCIMENTO AS pg_catalog.date) - CURRENT_DATE AS text), ' ' ORDER BY PARCELA) "
                                 "FROM VENCIMENTO_PEDIDO WHERE TIPO = ? AND CODIGO = ?";
    // Each installment reads "number=value@days from today". 147,95 splits into 73,98 + 73,97 and
    // 37,95 into 18,98 + 18,97. The numeric text uses a dot.
    EXPECT_EQ(scalar(schedule, {Value::text("C"), Value::text(code["C"])}), "1=73.98@10 2=73.97@40");
    EXPECT_EQ(scalar(schedule, {Value::text("V"), Value::text(code["V"])}), "1=18.98@10 2=18.97@40");

    const auto lines = log.lines();
    // One "Gerando" line per document, in upload order. Only the last document gets the success
    // line.
    const std::vector<std::string> expected{
        "Criando variáveis para receber pedido do mobile...",
        "Gerando Cotação: " + code["C"],
        "Gerando Venda Balcão: " + code["V"],
        "Gerando Ctrl. Serviço: " + code["S"],
        "Gerando Orçamento: " + code["O"],
        "Orçamento: " + code["O"] + " gerada com sucesso !",
        "Processo Finalizado.",
        kHyphens};
    EXPECT_EQ(lines, expected);
}

TEST_F(Orders, FreightTermOfTheNetTotal) {
    struct Case {
        const char* tipo;
        const char* tipoColeta;
        const char* liquido;
    };
    // 147,95 without freight: a quotation deducts the freight it collects itself ("C").
    // The stored freight is -50: the quotation's sign rule uses its size, the others add it as stored.
    const Case cases[] = {{"C", "C", "97,95"}, {"C", "R", "197,95"}, {"O", "C", "97,95"}, {"V", "C", "-12,05"}};
    for (const auto& c : cases) {
        // Each case wipes and rebuilds the data, so onlyCode sees just this case's document.
        SCOPED_TRACE(std::string(c.tipo) + "/" + c.tipoColeta);
        run(orders_test::kDrop);
        run(orders_test::kSetUp);
        ASSERT_TRUE(upload({standard(c.tipo)}).ok());
        const std::string code = onlyCode(c.tipo);
        // Freight and pickup type are set directly in the database. The update upload that follows
        // recalculates the net total from them. With -50 the cases give: C/C 147,95 − 50 = 97,95;
        // C/R 147,95 + 50 = 197,95; O/C 97,95; V/C 37,95 − 50 = −12,05.
        erp().execute("UPDATE " + headerTable(c.tipo) + " SET VL_FRETE = -50, TIPO_COLETA_REC = ? WHERE " +
                          headerKey(c.tipo) + " = ?",
                      {Value::text(c.tipoColeta), Value::text(code)});
        Doc update = standard(c.tipo);
        update.gestao = code;
        ASSERT_TRUE(upload({update}).ok());
        EXPECT_EQ(header(c.tipo, code, "VL_TOTAL_LIQUIDO"), c.liquido);
    }
}

TEST_F(Orders, UpdateReplacesTheItemsAndConfirmingAQuotationClosesIt) {
    ASSERT_TRUE(upload({standard("C")}).ok());
    const std::string code = onlyCode("C");

    LogTail log;
    Doc update = standard("C");
    update.gestao = code;
    // Payment form 731402 has no surcharge, and the emptied service list means the update also
    // removes the stored services.
    update.forma = "731402";  // no surcharge
    update.itens = {{"ORD2", "2,5", "4"}, {"ORD1", "1", "10"}};
    update.servicos = {};
    const auto up = upload({update});
    ASSERT_TRUE(up.ok()) << up.r.body;
    EXPECT_EQ(up.code(), code);
    // The items are replaced, not appended. Quantities come back with four decimals, so the
    // device's "2,5" reads "2.5000".
    EXPECT_EQ(scalar("SELECT STRING_AGG(CD_PRODUTO || ':' || QUANTIDADE, ' ' ORDER BY CD_PRODUTO) FROM PECAS_COTACAO "
                     "WHERE CD_COTACAO = ?", {Value::text(code)}),
              "ORD1:1.0000 ORD2:2.5000");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERVICOS_COTACAO WHERE CD_COTACAO = ?", {Value::text(code)}), "0");
    EXPECT_EQ(header("C", code, "CD_FORMA_PAGTO"), "731402");
    // 10 + 10% IPI + 5% ICMS-ST, and 2,5 x 4 untaxed.
    EXPECT_EQ(header("C", code, "VL_TOTAL_LIQUIDO"), "21,5");
    // Only one installment remains.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VENCIMENTO_PEDIDO WHERE TIPO = 'C' AND CODIGO = ?", {Value::text(code)}), "1")
        << "the schedule of the new payment form replaces the old one";
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Atualizando Cotação: " + code);
    EXPECT_EQ(lines[2], "Atualizando forma e tipo de pagamento da cotação: " + code);

    // The code as the device writes it (here with a leading zero) is the one logged and sent.
    Doc confirm = update;
    confirm.gestao = "0" + code;
    // Status "E" with encerrar "S" sets the status from the CD_STATUS_COTACAO_MOBILE parameter and
    // closes the quotation.
    confirm.status = "E";
    confirm.encerrar = "S";
    LogTail confirmLog;
    ASSERT_TRUE(upload({confirm}).ok());
    EXPECT_EQ(header("C", code, "CD_STATUS"), scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'CD_STATUS_COTACAO_MOBILE'"));
    EXPECT_EQ(header("C", code, "AOENCERRAMENTO"), "S");
    // The notice row is keyed and worded with the code exactly as the device wrote it, including
    // the leading zero.
    EXPECT_EQ(scalar("SELECT MENSAGEM || '|' || CD_OPERADOR_ORIGEM || '|' || TIPO || '|' || CD_CLIENTE FROM MENSAGEM_AVISO_MOBILE "
                     "WHERE CHAVE = ?", {Value::text("0" + code)}),
              "A PROPOSTA número 0" + code + " se tornou um PEDIDO e foi enviado via ORLA Mobile|731401|C|7314001");
    const auto confirmLines = confirmLog.lines();
    ASSERT_GE(confirmLines.size(), 3u);
    EXPECT_EQ(confirmLines[1], "Atualizando Cotação: 0" + code);
    EXPECT_EQ(confirmLines[2], "Atualizando status da cotação: 0" + code);

    // A confirmed counter sale runs no header statement but still gets its items replaced.
    ASSERT_TRUE(upload({standard("V")}).ok());
    const std::string venda = onlyCode("V");
    Doc vUpdate = standard("V");
    vUpdate.gestao = venda;
    vUpdate.status = "E";
    vUpdate.forma = "731402";
    vUpdate.itens = {{"ORD2", "1", "4"}};
    // Status "E" on a sale skips the header update, so the new payment form 731402 is not stored.
    // The items are still replaced by 1 × ORD2 at 4, and 4 plus 10% gives 4,4.
    ASSERT_TRUE(upload({vUpdate}).ok());
    EXPECT_EQ(header("V", venda, "CD_FORMA_PAGTO"), "731401") << "status E: no payment update for a sale";
    EXPECT_EQ(scalar("SELECT STRING_AGG(CD_PRODUTO, ' ') FROM ITENS_VENDA_BALCAO WHERE NR_VENDA = ?", {Value::text(venda)}), "ORD2");
    EXPECT_EQ(header("V", venda, "VL_TOTAL_LIQUIDO"), "4,4") << "4 plus the surcharge of the sale's own payment form";
}

TEST_F(Orders, ADocumentTheErpRefusesRollsBackTheWholeUpload) {
    Doc good = standard("C");
    Doc bad = standard("O");
    // Customer 7314999 does not exist, so the ERP refuses the budget.
    bad.cliente = "7314999";
    // The bad document is tried both before and after the good one. Both orders must leave
    // nothing, so earlier documents roll back too.
    for (const auto& docs : {std::vector<Doc>{bad, good}, std::vector<Doc>{good, bad}}) {
        LogTail log;
        const auto up = upload(docs);
        ASSERT_EQ(up.r.status, 200) << up.r.body;
        EXPECT_FALSE(up.ok());
        EXPECT_EQ(up.code(), "0");
        EXPECT_EQ(documents(), "0") << "nothing of the upload stays";
        const auto lines = log.lines();
        // The refusal is logged and no success line appears, yet the log still ends with the
        // closing line and the hyphen rule.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Erro ao gerar Orçamento: Cliente não cadastrado: 7314999"), lines.end());
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("gerada com sucesso") != std::string::npos; }),
                  0);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"Processo Finalizado.", kHyphens}));
    }
    // An operator without a stock has no company: the ERP refuses the document.
    Doc noCompany = standard("C");
    // Operator 731402 is used here for the case above of an operator without a stock.
    noCompany.operador = "731402";
    EXPECT_FALSE(upload({noCompany}).ok());
    EXPECT_EQ(documents(), "0");
}

TEST_F(Orders, FailuresInsideTheUploadAnswerFalseAndWriteNothing) {
    struct Case {
        const char* what;
        Doc second;
        const char* logStart;
    };
    Doc badTotal = standard("C");
    badTotal.total = "1.234,5";
    Doc badKind = standard("C");
    badKind.tipo = "X";
    Doc badQty = standard("C");
    badQty.itens = {{"ORD1", "três", "10"}};
    Doc missing = standard("C");
    missing.gestao = "7314999999";
    missing.itens = {};
    missing.servicos = {};
    Doc missingWithItems = standard("S");
    missingWithItems.gestao = "7314999999";
    Doc badCode = standard("C");
    badCode.gestao = "12A";
    // Each faulty document goes second, after a valid counter sale, so the sale must be rolled
    // back as well. For the last case only the "Erro: " prefix is pinned.
    const Case cases[] = {
        {"a total that is no number", badTotal, "Erro: '1.234,5' is not a valid floating point value"},
        {"an unknown kind", badKind, "Erro: Tipo de pedido inválido: 'X'"},
        {"a quantity that is no number", badQty, "Erro: \"três\" is not a valid number"},
        {"an update of a document that does not exist", missing, "Erro: Cotação 7314999999 não encontrado"},
        {"a document code that is no number", badCode, "Erro: '12A' is not a valid document code"},
        {"items for a document that does not exist", missingWithItems, "Erro: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogTail log;
        const auto up = upload({standard("V"), c.second});
        ASSERT_EQ(up.r.status, 200) << up.r.body;
        EXPECT_FALSE(up.ok());
        EXPECT_EQ(up.code(), "0");
        EXPECT_EQ(documents(), "0");
        const auto lines = log.lines();
        ASSERT_GE(lines.size(), 2u);
        // rfind with position 0 tests whether the second-to-last log line starts with the expected
        // error text.
        EXPECT_EQ(lines[lines.size() - 2].rfind(c.logStart, 0), 0u) << lines[lines.size() - 2];
        EXPECT_EQ(lines.back(), kHyphens);
    }
    // The session goes on.
    EXPECT_TRUE(upload({standard("V")}).ok());
}

TEST_F(Orders, RefusedItemsAreLoggedAndTheDocumentGoesOn) {
    LogTail log;
    Doc d = standard("C");
    // ORD1 carries contract 731499. NOPE is unknown, ORD9 inactive, and ORD2 has no contract. Only
    // ORD1 and ORD2 are expected to be stored.
    d.itens = {{"ORD1", "1", "10", "731499"}, {"NOPE", "1", "1"}, {"ORD9", "1", "1"}, {"ORD2", "1", "4"}};
    d.servicos = {{"731499", "1", "1"}, {"731401", "1", "50"}};
    const auto up = upload({d});
    ASSERT_TRUE(up.ok()) << up.r.body;
    const std::string code = onlyCode("C");
    // NVL prints a null contract as "-", so "ORD2/-" shows ORD2 did not inherit ORD1's contract.
    EXPECT_EQ(scalar("SELECT STRING_AGG(CD_PRODUTO || '/' || NVL(CAST(CD_CONTRATO AS text), '-'), ' ' ORDER BY CD_PRODUTO) "
                     "FROM PECAS_COTACAO WHERE CD_COTACAO = ?", {Value::text(code)}),
              "ORD1/731499 ORD2/-") << "an item with contract \"0\" carries no contract, not the one before";
    // Of the two services, unknown 731499 is skipped and only 731401 stays.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SERVICOS_COTACAO WHERE CD_COTACAO = ?", {Value::text(code)}), "1");
    const auto lines = log.lines();
    for (const char* line : {"Erro ao inserir produto : NOPE - Produto não cadastrado",
                             "Erro ao inserir produto : ORD9 - Produto inativo",
                             "Erro ao inserir serviço : 731499 - Serviço não cadastrado"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(Orders, EmptyNullAndMalformedLists) {
    {
        LogTail log;
        // An empty list still answers true with code 0. The success line is then logged with an
        // empty kind and code.
        const auto up = Upload{service_->post("SincronizarPedido", R"({"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":[]}})")};
        ASSERT_EQ(up.r.status, 200) << up.r.body;
        EXPECT_TRUE(up.ok());
        EXPECT_EQ(up.code(), "0");
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Criando variáveis para receber pedido do mobile...",
                                                         ":  gerada com sucesso !", "Processo Finalizado.", kHyphens}));
    }
    {
        LogTail log;
        // A JSON null body answers false, and the last log line reports the missing list.
        const auto up = Upload{service_->post("SincronizarPedido", "null")};
        ASSERT_EQ(up.r.status, 200) << up.r.body;
        EXPECT_FALSE(up.ok());
        EXPECT_EQ(log.lines().back(), "Lista Pedido não associada!");
    }
    {
        // Not JSON at all: refused by the transport before the method runs.
        const auto r = service_->post("SincronizarPedido", R"({"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":[)");
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_FALSE(r.error().empty());
    }
    // A list that is a string, a numeric field, and an object of another type each answer 500. For
    // each, the last log line starts with "SincronizarPedido - Erro:".
    for (const char* body : {R"({"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":"x"}})",
                             R"({"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":[{"type":"utPedido.TPedido","id":2,"fields":{"FCd_Cliente":7}}]}})",
                             R"({"type":"utInventario_conferido.TListaInventario_conferido","id":1,"fields":{}})"}) {
        LogTail log;
        const auto r = service_->post("SincronizarPedido", body);
        EXPECT_EQ(r.status, 500) << r.body;
        EXPECT_FALSE(r.error().empty());
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back().rfind("SincronizarPedido - Erro:", 0), 0u) << log.lines().back();
    }
    // None of these bodies left a document behind.
    EXPECT_EQ(documents(), "0");
}

TEST_F(Orders, DocumentCodesBeyond32Bits) {
    // 5000000001 is above 2^32 (4294967296). The header is written directly so the upload can
    // update it by that code.
    erp().execute("INSERT INTO COTACAO (CD_COTACAO, CD_CLIENTE, ID, AOENCERRAMENTO, CD_FORMA_PAGTO) "
                  "VALUES (5000000001, 7314001, 7314, 'N', 731401)");
    Doc update = standard("C");
    update.gestao = "5000000001";
    const auto up = upload({update});
    ASSERT_TRUE(up.ok()) << up.r.body;
    // The code comes back whole, and the update computes the same 147,95 as a new standard
    // quotation.
    EXPECT_EQ(up.code(), "5000000001");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PECAS_COTACAO WHERE CD_COTACAO = 5000000001"), "1");
    EXPECT_EQ(header("C", "5000000001", "VL_TOTAL_LIQUIDO"), "147,95");
}

TEST_F(Orders, CancellationKeepsRemarkAndOperatorInTheirPlaces) {
    ASSERT_TRUE(upload({standard("O")}).ok());
    const std::string code = onlyCode("O");
    {
        LogTail log;
        // Arguments are kind, code, "1", reason, operator and remark, going by the stored columns
        // and the refusals below. The quotes in the remark must be stored as sent.
        const auto r = service_->call("CancelaPedido", {"O", code, "1", "731401", "731401", "Cliente 'mudou' de ideia"});
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().GetBool());
        // Read on another connection: the cancellation is committed.
        EXPECT_EQ(header("O", code, "AO_CANCELADO || '|' || CD_MOTIVO_CANCELAMENTO || '|' || OBS_CANCELAMENTO || '|' || "
                                    "CD_OPERADOR_CANCELAMENTO"),
                  "S|731401|Cliente 'mudou' de ideia|731401");
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Cancelando pedido: Tipo: O - Código: " + code});
    }
    struct Case {
        std::vector<std::string> args;
        const char* log;
    };
    // Refused cancellations answer false with exactly one log line. For the non-numeric code only
    // the "Erro: CancelaPedido - " prefix is pinned.
    std::vector<Case> refused = {
        {{"O", code, "1", "731401", "731401", "de novo"}, "Erro: CancelaPedido - Documento já cancelado: "},
        {{"C", "7314999", "", "731401", "731401", ""}, "Erro: CancelaPedido - Documento não encontrado: 7314999"},
        {{"C", "abc", "", "731401", "731401", ""}, "Erro: CancelaPedido - "},
    };
    // This quotation is created after the table above because the next cases need its code.
    ASSERT_TRUE(upload({standard("C")}).ok());
    const std::string cotacao = onlyCode("C");
    const std::vector<Case> moreRefused = {
        {{"C", cotacao, "", "999", "731401", ""}, "Erro: CancelaPedido - Motivo de cancelamento não cadastrado: 999"},
        {{"X", cotacao, "", "731401", "731401", ""}, "Erro: CancelaPedido - Tipo de pedido inválido: X"},
    };
    refused.insert(refused.end(), moreRefused.begin(), moreRefused.end());
    {
        for (const auto& c : refused) {
            SCOPED_TRACE(c.args[0] + "/" + c.args[1]);
            LogTail log;
            const auto& a = c.args;
            const auto r = service_->call("CancelaPedido", {a[0], a[1], a[2], a[3], a[4], a[5]});
            ASSERT_EQ(r.status, 200) << r.body;
            EXPECT_FALSE(r.result().GetBool());
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].rfind(c.log, 0), 0u) << log.lines()[0];
        }
    }
    // NVL maps an unset AO_CANCELADO to "N". None of the refused calls, including the unknown kind
    // "X", cancelled the quotation.
    EXPECT_EQ(header("C", cotacao, "NVL(AO_CANCELADO, 'N')"), "N");
}

}  // namespace
}  // namespace e2e
