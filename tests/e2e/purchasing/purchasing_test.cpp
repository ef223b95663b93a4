// Purchasing and receiving: service-control exits with their serial numbers, stock entries for the
// blind check, purchase requests and lots.
#include <algorithm>
#include <map>
#include <set>

#include "harness.h"
#include "test_support.h"
#include "upload_body.h"

namespace e2e {
namespace {

using syncservice::db::Value;


// Companies 7319 and 7320; stocks 73191 and 73192 of 7319, 73201 of 7320. Products PUR1 (serial
// numbers), PUR2 (serial numbers with coil data), PUR3 (serial-controlled, none available), PUR4
// (plain), PUR5 (generated lots), PUR6 (typed lots with expiry).
// Service controls: 731901 open with lines 7319011 (PUR1, 3 x 100), 7319012 (PUR2), 7319013
// (PUR1, rejected) and 7319014 (PUR1, 2 x 50); 731902 open with PUR3 only; 731903 closed.
// Serial numbers of PUR1: S1..S3 available in 73191, S4 in stock 73192, S5 of company 7320, S6
// inactive, S7 attached to another line already, S8 a rental item.
constexpr std::string_view kFixture = R"(
INSERT INTO EMPRESA (ID, NO_EMPRESA) VALUES (7319, 'COMPRAS MATRIZ'), (7320, 'COMPRAS FILIAL');
INSERT INTO ESTOQUE (CD_ESTOQUE, DESCRICAO, ID) VALUES (73191, 'COMPRAS DEPÓSITO', 7319), (73192, 'COMPRAS LOJA', 7319), (73201, 'COMPRAS FILIAL', 7320);
INSERT INTO TIPO_DE_CLIENTE (TP_CLIENTE, DS_TIPO_CLIENTE) VALUES (7319, 'COMPRAS');
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, SOBRENOME, APELIDO, TP_CLIENTE) VALUES (7319001, 'COMPRAS', 'CLIENTE', 'COMPRAS FANTASIA', 7319);
INSERT INTO UNIDADES (CD_UNIDADE, DS_UNIDADE) VALUES ('PUR', 'COMPRAS UNIDADE');
INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO, ATIVO, UNIDADE_ESTOQUE, CODIGO_BARRA, CD_PRODUTO_ORIGINAL, AO_CONTROLA_NUMERO_DE_SERIE,
                     AO_UTILIZA_LOTE, AO_CONTROLA_LOTE_AUTOMATICO, AO_OBRIGA_DATA_VALIDADE) VALUES
  ('PUR1', 'COMPRAS FURADEIRA', 'S', 'PUR', NULL, NULL, 'S', 'N', NULL, NULL),
  ('PUR2', 'COMPRAS BOBINA', 'S', 'PUR', NULL, NULL, 'S', 'N', NULL, NULL),
  ('PUR3', 'COMPRAS SEM SÉRIE', 'S', 'PUR', NULL, NULL, 'S', 'N', NULL, NULL),
  ('PUR4', 'COMPRAS PARAFUSO', 'S', 'PUR', '7319000000041', 'ORIG-4', 'N', 'N', NULL, NULL),
  ('PUR5', 'COMPRAS ADITIVO', 'S', 'PUR', NULL, NULL, 'N', 'S', 'S', NULL),
  ('PUR6', 'COMPRAS BISCOITO', 'S', 'PUR', NULL, NULL, 'N', 'S', NULL, 'S');
INSERT INTO COTACAO_NEW (CD_COTACAO, DT_COTACAO, CD_CLIENTE, OBSERVACAO, AOENCERRAMENTO, AO_CANCELADO, ID) VALUES
  (731901, TO_DATE('10/03/2026 09:15:00', 'DD/MM/YYYY HH24:MI:SS'), 7319001, 'COMPRAS ABERTA', 'N', 'N', 7319),
  (731902, TO_DATE('10/03/2026', 'DD/MM/YYYY'), 7319001, NULL, 'N', 'N', 7319),
  (731903, TO_DATE('10/03/2026', 'DD/MM/YYYY'), 7319001, NULL, 'S', 'N', 7319);
INSERT INTO PECAS_COTACAO_NEW (NREG, CD_COTACAO, CD_SEQUENCIA, CD_ESTOQUE, CD_PRODUTO, QUANTIDADE, PESO_TOTAL, VL_TOTAL, VL_UNITARIO, ITEM_REJEITADO) VALUES
  (7319011, 731901, 1, 73191, 'PUR1', 3, 4.5, 300, 100, 'N'),
  (7319012, 731901, 2, 73191, 'PUR2', 1, NULL, 1000, 1000, 'N'),
  (7319013, 731901, 3, 73191, 'PUR1', 1, 1.5, 100, 100, 'S'),
  (7319014, 731901, 4, 73191, 'PUR1', 2, 3, 100, 50, 'N'),
  (7319021, 731902, 1, 73191, 'PUR3', 1, 0, 10, 10, 'N'),
  (7319031, 731903, 1, 73191, 'PUR1', 1, 0, 10, 10, 'N');
INSERT INTO NUMERO_DE_SERIE (CD_NUMERO_SERIE, CD_NUMERO_SERIE_FOR, CD_PRODUTO, CD_ESTOQUE, ID, ATIVO, PESO, NR_LOTE, ITEM_LOCACAO, CHAVE_DEST_CTL, SEQ_DEST_CTL) VALUES
  ('PUR-S1', 'FOR-S1', 'PUR1', 73191, 7319, 'S', 1.5, NULL, NULL, NULL, NULL),
  ('PUR-S2', 'FOR-S2', 'PUR1', 73191, 7319, 'S', 1.5, 'LOTE-S2', NULL, NULL, NULL),
  ('PUR-S3', NULL, 'PUR1', 73191, 7319, 'S', 1.25, NULL, NULL, NULL, NULL),
  ('PUR-S4', NULL, 'PUR1', 73192, 7319, 'S', 1.5, NULL, NULL, NULL, NULL),
  ('PUR-S5', NULL, 'PUR1', 73201, 7320, 'S', 1.5, NULL, NULL, NULL, NULL),
  ('PUR-S6', NULL, 'PUR1', 73191, 7319, 'N', 1.5, NULL, NULL, NULL, NULL),
  ('PUR-S7', NULL, 'PUR1', 73191, 7319, 'S', 1.5, NULL, NULL, 7319031, 1),
  ('PUR-S8', NULL, 'PUR1', 73191, 7319, 'S', 1.5, NULL, 'S', NULL, NULL),
  ('PUR-B1', NULL, 'PUR2', 73191, 7319, 'S', 100, NULL, NULL, NULL, NULL),
  ('PUR-B2', NULL, 'PUR2', 73191, 7319, 'S', 50, NULL, NULL, NULL, NULL),
  ('PUR-X1', NULL, 'PUR3', 73191, 7319, 'N', 1, NULL, NULL, NULL, NULL);
INSERT INTO CSV_BOBINA (LOTE_PI, PESO, VALOR) VALUES ('PUR-B1', 100, 2.5), ('PUR-B2', 50, 3);
INSERT INTO FORNECEDOR (CD_FORNECEDOR, DS_FORNECEDOR) VALUES (7319, 'COMPRAS FORNECEDOR');
INSERT INTO ENTRADA_ESTOQUE (NR_ENTRADA, DT_ENTRADA, CD_FORNECEDOR, NR_DOCUMENTO, CD_ESTOQUE, AOENCERRAMENTO, AO_CANCELADO)
SELECT 731900 + n, TO_DATE('01/03/2026', 'DD/MM/YYYY'), 7319, 'NF ' || n, CASE WHEN n = 2 THEN 73201 ELSE 73191 END, 'N',
       CASE WHEN n = 13 THEN 'S' ELSE 'N' END
  FROM generate_series(1, 13) AS n;
INSERT INTO ITENS_ENTRADA_ESTOQUE (NREG, NR_ENTRADA, CD_PRODUTO, UNIDADE_ENTRADA, QTD_ENTRADA, QTD_ESPELHO) VALUES
  (7319101, 731901, 'PUR6', 'PUR', 12, -1), (7319102, 731901, 'PUR4', 'PUR', 30, -1), (7319103, 731901, 'PUR5', 'PUR', 8, -1),
  (7319201, 731902, 'PUR5', 'PUR', 5, -1),
  (7319301, 731903, 'PUR4', 'PUR', 12, 12), (7319302, 731903, 'PUR6', 'PUR', 1, -1)
)";

// Deletes children before their parents: lots, request stocks and lines before requests, entry
// lines before entries, serial movements before serial numbers, and service-control lines before
// controls. Products and stocks are deleted after everything that points at them. Purchase
// requests are matched by the 'PUR-TESTE' observation prefix because the service assigns their
// numbers. SetUp runs this before every fixture load, so rows left by a failed test cannot collide
// with the fixture's fixed keys.
constexpr std::string_view kDrop = R"(
DELETE FROM LOTE_PRODUTO WHERE CD_PRODUTO LIKE 'PUR%';
DELETE FROM SOLICITACAO_COMPRA_ESTOQUE WHERE CD_ESTOQUE IN (73191, 73192, 73201);
DELETE FROM ITENS_SOLICITACAO_COMPRA WHERE CD_PRODUTO LIKE 'PUR%' OR CD_ESTOQUE IN (73191, 73192, 73201);
DELETE FROM SOLICITACAO_COMPRA WHERE OBSERVACAO LIKE 'PUR-TESTE%';
DELETE FROM ITENS_ENTRADA_ESTOQUE WHERE NR_ENTRADA BETWEEN 731900 AND 731999;
DELETE FROM ENTRADA_ESTOQUE WHERE NR_ENTRADA BETWEEN 731900 AND 731999;
DELETE FROM FORNECEDOR WHERE CD_FORNECEDOR = 7319;
DELETE FROM MOVIMENTO_NUMERO_SERIE WHERE NREG_NUMERO_SERIE IN (SELECT NREG FROM NUMERO_DE_SERIE WHERE CD_PRODUTO LIKE 'PUR%');
DELETE FROM CSV_BOBINA WHERE LOTE_PI LIKE 'PUR-%';
DELETE FROM NUMERO_DE_SERIE WHERE CD_PRODUTO LIKE 'PUR%';
DELETE FROM PECAS_COTACAO_NEW WHERE CD_COTACAO BETWEEN 731900 AND 731999;
DELETE FROM COTACAO_NEW WHERE CD_COTACAO BETWEEN 731900 AND 731999;
DELETE FROM PRODUTO WHERE CD_PRODUTO LIKE 'PUR%';
DELETE FROM UNIDADES WHERE CD_UNIDADE = 'PUR';
DELETE FROM CLIENTE WHERE CD_CLIENTE = 7319001;
DELETE FROM TIPO_DE_CLIENTE WHERE TP_CLIENTE = 7319;
DELETE FROM ESTOQUE WHERE CD_ESTOQUE IN (73191, 73192, 73201);
DELETE FROM EMPRESA WHERE ID IN (7319, 7320)
)";

using testsupport::contains;
using Obj = upload::Object;

// True when any log line begins with `prefix`; an empty vector gives false. It is used where a log
// message ends in error text that varies from run to run.
bool containsPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

// Tests of the purchasing endpoints against the fixture rows. Every test starts from the same
// reloaded data.
class Purchasing : public ServiceSuite<Purchasing> {
protected:
    // One service for the whole suite. Teardown hands kDrop to stopService so the fixture rows go
    // with it.
    static void SetUpTestSuite() { startService(); }
    static void TearDownTestSuite() { stopService(kDrop); }
    // Drop first, then insert: the fixture uses fixed keys, and inserting over leftovers from an
    // earlier test would fail on duplicates.
    void SetUp() override {
        run(kDrop);
        run(kFixture);
    }
    // Calls a download method with the date "01/01/2026", "1", the type and the two zero bounds.
    // The tests pass "T" for the count variant, whose first record carries FQtd_Registro.
    static Response list(const char* method, std::string_view tipo = "X") {
        return service_->call(method, {"01/01/2026", "1", tipo, "0", "0"});
    }
    static std::string line(const char* nreg) {
        return scalar("SELECT CAST(QUANTIDADE AS numeric(15,4)) || '/' || CAST(PESO_TOTAL AS numeric(15,4)) || '/' || CAST(VL_TOTAL AS numeric(15,4)) || '/' || CAST(VL_UNITARIO AS numeric(15,4)) FROM PECAS_COTACAO_NEW WHERE NREG = ?",
                      {Value::text(nreg)});
    }
    static std::string serial(const char* code) {
        return scalar("SELECT ATIVO || '/' || NVL(CAST(CHAVE_DEST_CTL AS varchar2(20)), '-') || '/' || NVL(CAST(SEQ_DEST_CTL AS varchar2(20)), '-') "
                      "FROM NUMERO_DE_SERIE WHERE CD_NUMERO_SERIE = ?",
                      {Value::text(code)});
    }

    // An exit check: {service control, operator, {line NREG, sequence, serial numbers}...}.
    struct Linha {
        std::string nreg, sequencia;
        std::vector<std::string> numeros;
    };
    // Nests one number object per serial number under each line object, and all line objects under
    // a single cotacao object. FCd_Produto and FPeso are always sent empty, so the expectations
    // below depend only on the NREG, the sequence and the numbers.
    static std::string saida(const std::string& cotacao, const std::string& operador, const std::vector<Linha>& linhas) {
        std::vector<Obj> items;
        for (const auto& l : linhas) {
            std::vector<Obj> numeros;
            for (const auto& n : l.numeros)
                numeros.push_back(Obj("utSincronizaConfSaida.TSincronizaConfSaidaNumeros", {{"FCd_Numero_serie", n}}));
            items.push_back(Obj("utSincronizaConfSaida.TSincronizaConfSaidaProduto",
                                {{"FNreg", l.nreg}, {"FSequencia", l.sequencia}, {"FCd_Produto", ""}, {"FPeso", ""}})
                                .list("FNumerosSerie", numeros));
        }
        return upload::document("utSincronizaConfSaida", "SincronizaConfSaida",
                                {Obj("utSincronizaConfSaida.TSincronizaConfSaidaCotacao",
                                     {{"FCd_Cotacao", cotacao}, {"FCd_Operador", operador}})
                                     .list("FItensCotacao", items)});
    }
};

TEST_F(Purchasing, OpenServiceControlsTheirSerialLinesAndAvailableNumbers) {
    LogTail log;
    // Default type "X": the full record list, not the count.
    auto r = list("GetJSONListaCotacao_new");
    ASSERT_EQ(r.status, 200) << r.body;
    std::vector<const rapidjson::Value*> mine;
    // Only codes starting with 7319 are kept, so that rows outside the fixture in the shared
    // database do not change the counts.
    for (const auto& c : records(r.result(), "FListaCotacao_new").GetArray())
        if (field(c, "FCd_Cotacao").starts_with("7319")) mine.push_back(&c);
    ASSERT_EQ(mine.size(), 1u);  // once, though two of its lines qualify; not 731902 nor 731903
    EXPECT_EQ(field(*mine[0], "FCd_Cotacao"), "731901");
    // The date keeps its time of day, as stored by the fixture's TO_DATE with HH24:MI:SS.
    EXPECT_EQ(field(*mine[0], "FData"), "10/03/2026 09:15:00");
    EXPECT_EQ(field(*mine[0], "FCd_Cliente"), "7319001");
    EXPECT_EQ(field(*mine[0], "FRazao_Social"), "COMPRAS CLIENTE");
    EXPECT_EQ(field(*mine[0], "FNome_Fantasia"), "COMPRAS FANTASIA");
    EXPECT_EQ(field(*mine[0], "FObservacao"), "COMPRAS ABERTA");
    auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "Obtendo Controle de serviço 731901 para conferências"));
    // The run closes with the finish message followed by the hyphen separator line.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Controle de serviço - Processo Finalizado.");
    EXPECT_EQ(lines.back(), kHyphens);

    // A fresh LogTail for each call keeps every group of log assertions on the lines of its own
    // call.
    LogTail productLog;
    r = list("GetJSONListaProdutos_Cotacao_new");
    ASSERT_EQ(r.status, 200) << r.body;
    std::map<std::string, const rapidjson::Value*> byLine;
    for (const auto& p : records(r.result(), "FListaProdutos_Cotacao_new").GetArray())
        if (field(p, "FCd_Cotacao").starts_with("7319")) byLine[field(p, "FNreg")] = &p;
    EXPECT_EQ(byLine.size(), 3u);  // 7319011, 7319012, 7319014: not the rejected one
    ASSERT_TRUE(byLine.count("7319012"));
    EXPECT_EQ(field(*byLine["7319012"], "FCd_Produto"), "PUR2");
    EXPECT_EQ(field(*byLine["7319012"], "FNo_Produto"), "COMPRAS BOBINA");
    EXPECT_EQ(field(*byLine["7319012"], "FPeso"), "0");  // no weight yet
    EXPECT_EQ(field(*byLine["7319012"], "FQuantidade"), "1");
    EXPECT_EQ(field(*byLine["7319012"], "FSequencia"), "2");
    EXPECT_TRUE(contains(productLog.lines(), "Obtendo Produto COMPRAS BOBINA do Controle de serviço para conferências"));
    EXPECT_TRUE(contains(productLog.lines(), "Produtos do Controle de serviço - Processo Finalizado."));

    LogTail serialLog;
    r = list("GetJSONListaNrSerie_Cotacao_new");
    ASSERT_EQ(r.status, 200) << r.body;
    std::set<std::string> numbers;
    for (const auto& n : records(r.result(), "FListaNrSerie_Cotacao_new").GetArray())
        if (field(n, "FNr_Serie").starts_with("PUR-")) numbers.insert(field(n, "FNr_Serie"));
    // Every stock and company; not the inactive one, the rental item, nor numbers of PUR3.
    EXPECT_EQ(numbers, (std::set<std::string>{"PUR-B1", "PUR-B2", "PUR-S1", "PUR-S2", "PUR-S3", "PUR-S4", "PUR-S5", "PUR-S7"}));
    EXPECT_TRUE(contains(serialLog.lines(), "Obtendo Número de série PUR-S1 para conferência"));
    EXPECT_TRUE(contains(serialLog.lines(), "Conferência de número de série - Processo Finalizado."));

    LogTail countLog;
    // With type "T" the list holds one record, whose FQtd_Registro is the same total the log
    // announces. It counts every row, not just the PUR- ones.
    r = list("GetJSONListaNrSerie_Cotacao_new", "T");
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string total = field(records(r.result(), "FListaNrSerie_Cotacao_new")[0], "FQtd_Registro");
    EXPECT_TRUE(contains(countLog.lines(), "Preparando para receber grupo. Total: " + total));
}

TEST_F(Purchasing, ReceivingChecksAreTheFirstNineUncountedEntries) {
    // The expected nine: open, not cancelled, no counted line, by number.
    syncservice::db::Query q(erp());
    q.setSql("SELECT E.NR_ENTRADA FROM ENTRADA_ESTOQUE E WHERE E.AOENCERRAMENTO = 'N' AND E.AO_CANCELADO = 'N' "
             "AND NOT EXISTS (SELECT 1 FROM ITENS_ENTRADA_ESTOQUE I WHERE I.NR_ENTRADA = E.NR_ENTRADA AND I.QTD_ESPELHO <> -1) "
             "ORDER BY E.NR_ENTRADA LIMIT 9");
    q.open();
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < q.rowCount(); ++i) expected.push_back(q.value(i, std::size_t{0}).asText());
    // The fixture alone gives eleven candidates. Entry 731903 drops out for its counted line and
    // 731913 for being cancelled. That leaves 731901, 731902 (other company, still open) and
    // 731904..731912, which have no lines at all, so nine always exist.
    ASSERT_EQ(expected.size(), 9u);

    LogTail countLog;
    auto r = list("GetJSONListaEspelho_Entrada", "T");
    ASSERT_EQ(r.status, 200) << r.body;
    // The count is the cap of nine, not the eleven that qualify.
    EXPECT_EQ(field(records(r.result(), "FListaEspelho_Entrada")[0], "FQtd_Registro"), "9");
    EXPECT_TRUE(contains(countLog.lines(), "Preparando para receber entrada. Total: 9"));

    LogTail log;
    r = list("GetJSONListaEspelho_Entrada");
    ASSERT_EQ(r.status, 200) << r.body;
    std::vector<std::string> got;
    // Set only when 731901 is among the nine returned; lower-numbered entries from elsewhere could
    // push it out, hence the `if` below.
    const rapidjson::Value* first = nullptr;
    for (const auto& e : records(r.result(), "FListaEspelho_Entrada").GetArray()) {
        got.push_back(field(e, "FNr_Entrada"));
        if (got.back() == "731901") first = &e;
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(std::find(got.begin(), got.end(), "731903") == got.end());  // one line counted
    if (first) {
        EXPECT_EQ(field(*first, "FNo_Fornecedor"), "COMPRAS FORNECEDOR");
        EXPECT_EQ(field(*first, "FNr_Documento"), "NF 1");
        const auto& items = (*first)["fields"]["FItensEspelho_Entrada"];
        ASSERT_TRUE(items.IsArray());
        std::vector<std::string> names;
        for (const auto& i : items.GetArray()) names.push_back(field(i, "FNo_Produto"));
        // Items come ordered by product name, not by NREG: 7319101 (PUR6, BISCOITO) sorts after
        // PUR5 ADITIVO.
        EXPECT_EQ(names, (std::vector<std::string>{"COMPRAS ADITIVO", "COMPRAS BISCOITO", "COMPRAS PARAFUSO"}));
        // Index 2 is PUR4, the only fixture product with a barcode and an original code. Its unit
        // description comes from the UNIDADES row 'PUR'.
        const auto& parafuso = items[2];
        EXPECT_EQ(field(parafuso, "FCd_Codigo_Barra"), "7319000000041");
        EXPECT_EQ(field(parafuso, "FCd_Codigo_Original"), "ORIG-4");
        EXPECT_EQ(field(parafuso, "FCd_Unidade"), "PUR");
        EXPECT_EQ(field(parafuso, "FDs_Unidade"), "COMPRAS UNIDADE");
        EXPECT_EQ(field(parafuso, "FQuantidade"), "30");
        EXPECT_EQ(field(parafuso, "FNreg"), "7319102");
        EXPECT_EQ(field(parafuso, "FLote_Automatico"), "N");
        // Index 0 is PUR5 (automatic lots); index 1 is PUR6, which requires an expiry date.
        EXPECT_EQ(field(items[0], "FLote_Automatico"), "S");
        EXPECT_EQ(field(items[1], "FObriga_Vencimento"), "S");
        EXPECT_TRUE(contains(log.lines(), "Obtendo itens da entrada: 731901"));
    }
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Espelho de Entrada - Processo Finalizado.");
}

TEST_F(Purchasing, ExitCheckMovesSerialNumbersAndRecomputesTheLines) {
    LogTail log;
    const auto r = service_->post(
        "SincronizarCotacao_new",
        saida("731901", "7319", {{"7319011", "1", {"PUR-S1", "PUR-S2", "PUR-S4", "PUR-S5", "PUR-S6", "PUR-S7", "NOPE"}},
                                 {"7319012", "2", {"PUR-B1", "PUR-B2"}},
                                 {"7319014", "4", {"NOPE"}}}));
    ASSERT_EQ(r.status, 200) << r.body;
    // The upload as a whole still succeeds even though individual numbers were skipped or failed.
    EXPECT_TRUE(r.result().IsTrue()) << r.body;

    // Moved and attached: S1, S2; skipped: other stock, other company, inactive, unknown; the
    // movement of S7 (attached elsewhere) failed alone.
    EXPECT_EQ(serial("PUR-S1"), "N/7319011/1");
    EXPECT_EQ(serial("PUR-S2"), "N/7319011/1");
    EXPECT_EQ(serial("PUR-S4"), "S/-/-");
    EXPECT_EQ(serial("PUR-S5"), "S/-/-");
    // PUR-S7 keeps its earlier attachment to 7319031, sequence 1.
    EXPECT_EQ(serial("PUR-S7"), "S/7319031/1");
    // Coils are attached with their own line and sequence: 7319012 and 2.
    EXPECT_EQ(serial("PUR-B1"), "N/7319012/2");
    // Two movements for PUR1 (S1 and S2), type 'S', by operator 7319. COUNT(M.NR_LOTE) is 1
    // because it skips NULLs and only PUR-S2 has a lot, 'LOTE-S2'.
    EXPECT_EQ(scalar("SELECT COUNT(*) || '/' || MIN(M.TIPO_MOV) || '/' || MIN(M.CD_OPERADOR) || '/' || MIN(M.OBSERVACAO) || '/' || COUNT(M.NR_LOTE) "
                     "FROM MOVIMENTO_NUMERO_SERIE M JOIN NUMERO_DE_SERIE N ON N.NREG = M.NREG_NUMERO_SERIE WHERE N.CD_PRODUTO = 'PUR1'"),
              "2/S/7319/Saída pelo Controle de Serviço Nr: 731901/1");

    // Unit value times the serial numbers; coil value times coil weight; nothing attached: 0,
    // unit value kept.
    EXPECT_EQ(line("7319011"), "2.0000/3.0000/200.0000/100.0000");
    // Quantity 2 coils and weight 100 + 50 = 150. Total 100 × 2.5 + 50 × 3 = 400, taken from the
    // CSV_BOBINA values, and unit value 400 / 2 = 200.
    EXPECT_EQ(line("7319012"), "2.0000/150.0000/400.0000/200.0000");
    EXPECT_EQ(line("7319014"), "0.0000/0.0000/0.0000/50.0000");

    const auto lines = log.lines();
    EXPECT_EQ(lines.front(), "Criando variáveis para receber conferência dos números de série...");
    // The failed movement of PUR-S7 is logged with a message whose tail varies, hence the prefix
    // match.
    EXPECT_TRUE(containsPrefix(lines, "Erro: F_Movimenta_Numero_de_Serie - "));
    // The SELECT of each line is logged as a header, the statement flattened onto one line with
    // the NREG quoted, and a footer of 72 hyphens.
    const auto select = std::find(lines.begin(), lines.end(),
                                  "------------SELECT ------------------------------------------------------");
    ASSERT_NE(select, lines.end());
    ASSERT_LT(select + 2, lines.end());
    EXPECT_NE(select[1].find("PC.NREG = '7319011'"), std::string::npos) << select[1];
    EXPECT_EQ(select[1].find('\n'), std::string::npos) << select[1];
    EXPECT_EQ(select[2], std::string(72, '-'));
    // The UPDATE is logged with every new value quoted, for 7319011 quantity 2, weight 3, total
    // 200 and unit 100, followed by 54 hyphens.
    const auto update = std::find(lines.begin(), lines.end(),
                                  "------------UPDATE ------------------------------------------------------");
    ASSERT_NE(update, lines.end());
    ASSERT_LT(update + 2, lines.end());
    EXPECT_NE(update[1].find("QUANTIDADE = '2', PESO_TOTAL = '3', VL_TOTAL = '200', VL_UNITARIO = '100' WHERE NREG = 7319011"),
              std::string::npos)
        << update[1];
    EXPECT_EQ(update[2], std::string(54, '-'));
    EXPECT_TRUE(contains(lines, "Commit - Controle de serviço 731901 atualizada com êxito !"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Processo Finalizado.");
    EXPECT_EQ(lines.back(), kHyphens);

    // The line now at quantity 0 takes a serial number again: its kept unit value, no division
    // by zero.
    const auto again = service_->post("SincronizarCotacao_new", saida("731901", "7319", {{"7319014", "4", {"PUR-S3"}}}));
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_TRUE(again.result().IsTrue()) << again.body;
    EXPECT_EQ(line("7319014"), "1.0000/1.2500/50.0000/50.0000");
}

TEST_F(Purchasing, ExitCheckFailuresLeaveNothingHalfWritten) {
    // An empty operator reaches the movement as NULL: every movement fails, the lines are still
    // recomputed and committed.
    auto r = service_->post("SincronizarCotacao_new", saida("731901", "", {{"7319011", "1", {"PUR-S1"}}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue());
    EXPECT_EQ(serial("PUR-S1"), "S/-/-");
    EXPECT_EQ(line("7319011"), "0.0000/0.0000/0.0000/100.0000");

    // A line code that is no number fails the upload: the movement before it is undone.
    run(kDrop);
    run(kFixture);
    LogTail log;
    // The second line's NREG is not a number, which fails the whole upload after PUR-S1 was
    // already moved for the first line.
    r = service_->post("SincronizarCotacao_new",
                       saida("731901", "7319", {{"7319011", "1", {"PUR-S1"}}, {"7319012 OR 1=1", "2", {"PUR-B1"}}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse());
    EXPECT_EQ(serial("PUR-S1"), "S/-/-");
    EXPECT_EQ(line("7319011"), "3.0000/4.5000/300.0000/100.0000");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MOVIMENTO_NUMERO_SERIE M JOIN NUMERO_DE_SERIE N ON N.NREG = M.NREG_NUMERO_SERIE "
                     "WHERE N.CD_PRODUTO LIKE 'PUR%'"),
              "0");
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    // The run ends with the error line and then the separator.
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("Erro: ")) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), kHyphens);

    // JSON null: false, no line; not the list class: the silent abort.
    LogTail nullLog;
    // The literal JSON null: false, with only the opening log line written.
    r = service_->post("SincronizarCotacao_new", "null");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse());
    EXPECT_EQ(nullLog.lines(), (std::vector<std::string>{"Criando variáveis para receber conferência dos números de série..."}));
    LogTail badLog;
    // A purchase-request document sent to the service-control endpoint gives status 500, and the
    // endpoint logs an error line.
    r = service_->post("SincronizarCotacao_new", upload::document("utCompra", "Compra", {}));
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_TRUE(containsPrefix(badLog.lines(), "SincronizarCotacao_new - Erro:"));
}

// Builds a purchase-request upload with one request (date, operator 7319, observation) and one
// item per entry of product, quantity and stock. Quantities are passed as text, so "2,5" uses a
// decimal comma.
std::string compra(const std::string& data, const std::string& observacao,
                   const std::vector<std::array<std::string, 3>>& itens) {
    std::vector<Obj> lines;
    for (const auto& i : itens)
        lines.push_back(Obj("utCompra.TItensCompra", {{"FCd_Produto", i[0]}, {"FQtd_Solicitada", i[1]}, {"FCd_Estoque", i[2]}}));
    return upload::document(
        "utCompra", "Compra",
        {Obj("utCompra.TCompra", {{"FData", data}, {"FCd_Operador", "7319"}, {"FObservacao", observacao}}).list("FItensCompra", lines)});
}

TEST_F(Purchasing, PurchaseRequestsWithTheirLinesAndStocks) {
    // A counted PUR1 line of 7 on entry 731903. PUR1 then expects 7.0000 as its last purchase
    // quantity, and PUR4 expects 12.0000 from 731903's counted line, not the 30 of 731901's
    // uncounted line.
    run("INSERT INTO ITENS_ENTRADA_ESTOQUE (NREG, NR_ENTRADA, CD_PRODUTO, UNIDADE_ENTRADA, QTD_ENTRADA, QTD_ESPELHO) "
        "VALUES (7319303, 731903, 'PUR1', 'PUR', 7, 7)");
    LogTail log;
    // The apostrophe in the observation must be stored intact, and "2,5" must become 2.5000.
    auto r = service_->post("SincronizarCompra",
                            compra("11/03/2026 08:30:00", "PUR-TESTE D'ÁGUA",
                                   {{"PUR4", "5", "73191"}, {"PUR1", "2,5", "73191"}, {"PUR1", "1", "73192"}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue()) << r.body;
    // The request number is assigned by the service, so it is found through the unique
    // observation.
    const std::string numero = scalar("SELECT NR_SOLICITACAO FROM SOLICITACAO_COMPRA WHERE OBSERVACAO = 'PUR-TESTE D''ÁGUA'");
    ASSERT_FALSE(numero.empty());
    // The time of day is kept, NR_PROCESSO repeats the request number, and SITUACAO is 'A' with
    // AO_MOBILE 'S'.
    EXPECT_EQ(scalar("SELECT DATA_SOLICITACAO || '/' || NR_PROCESSO || '/' || SITUACAO || '/' || CD_OPERADOR || '/' || AO_MOBILE "
                     "FROM SOLICITACAO_COMPRA WHERE NR_SOLICITACAO = ?",
                     {Value::text(numero)}),
              "2026-03-11 08:30:00/" + numero + "/A/7319/S");
    // Lines come back in NREG order, which matches the upload order. Each line carries the request
    // number and AO_ALTERADO 'S'.
    EXPECT_EQ(scalar("SELECT string_agg(CD_PRODUTO || ':' || QTD_SOLICITADA || ':' || CD_ESTOQUE || ':' || NR_PROCESSO || ':' || "
                     "AO_ALTERADO || ':' || QTD_ULTIMA_COMPRA, ' ' ORDER BY NREG) FROM ITENS_SOLICITACAO_COMPRA WHERE NR_SOLICITACAO = ?",
                     {Value::text(numero)}),
              "PUR4:5.0000:73191:" + numero + ":S:12.0000 PUR1:2.5000:73191:" + numero + ":S:7.0000 PUR1:1.0000:73192:" +
                  numero + ":S:7.0000");
    // Two lines on one stock: one row for it.
    EXPECT_EQ(scalar("SELECT string_agg(CAST(CD_ESTOQUE AS varchar2(10)), ',' ORDER BY CD_ESTOQUE) FROM SOLICITACAO_COMPRA_ESTOQUE "
                     "WHERE NR_SOLICITACAO = ?",
                     {Value::text(numero)}),
              "73191,73192");
    const auto lines = log.lines();
    // The exact log: opening line, the number inserted, the commit, the finish and the separator.
    EXPECT_EQ(lines, (std::vector<std::string>{"Criando variáveis para receber solicitações de compra",
                                               "Inserindo Compra: " + numero,
                                               "Commit - Processo de compra realizada com êxito !",
                                               "Processo Finalizado.", kHyphens}));

    // An unknown product fails the request: nothing of it stays.
    r = service_->post("SincronizarCompra", compra("11/03/2026 08:30:00", "PUR-TESTE 2", {{"PUR4", "1", "73191"}, {"NOPE", "1", "73191"}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SOLICITACAO_COMPRA WHERE OBSERVACAO = 'PUR-TESTE 2'"), "0");
    // A quantity that is no number: the same.
    r = service_->post("SincronizarCompra", compra("11/03/2026 08:30:00", "PUR-TESTE 3", {{"PUR4", "1; DROP", "73191"}}));
    EXPECT_TRUE(r.result().IsFalse());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SOLICITACAO_COMPRA WHERE OBSERVACAO = 'PUR-TESTE 3'"), "0");
}

// One typed lot: name, quantity text (decimal comma allowed) and expiry as dd/mm/yyyy or empty.
struct Lote {
    std::string lote, quantidade, validade;
};
// One line of a receiving check: entry-line NREG, counted quantity, product code, the
// automatic-lot flag "S" or "N", and its typed lots.
struct LinhaEspelho {
    std::string nreg, quantidade, produto, automatico;
    std::vector<Lote> lotes;
};
// Builds a receiving-check upload for one entry. The date is fixed at "12/03/2026 14:00:00", and
// the lot rows below expect it as their DATA.
std::string espelho(const std::string& entrada, const std::vector<LinhaEspelho>& linhas) {
    std::vector<Obj> items;
    for (const auto& l : linhas) {
        std::vector<Obj> lotes;
        for (const auto& lote : l.lotes)
            lotes.push_back(Obj("utEspelho_Preenchido.TItensEspelho_Lote",
                                {{"FLote", lote.lote}, {"FQuantidade", lote.quantidade}, {"FDt_Validade", lote.validade}}));
        items.push_back(Obj("utEspelho_Preenchido.TItensEspelho_Preenchido", {{"FNreg", l.nreg},
                                                                              {"FQtd_Produto", l.quantidade},
                                                                              {"FCd_Produto", l.produto},
                                                                              {"FLote_Automatico", l.automatico}})
                            .list("FItensEspelho_Lote", lotes));
    }
    return upload::document("utEspelho_Preenchido", "Espelho_Preenchido",
                            {Obj("utEspelho_Preenchido.TEspelho_Preenchido",
                                 {{"FNr_Entrada", entrada}, {"FData", "12/03/2026 14:00:00"}})
                                 .list("FItensEspelho_Preenchido", items)});
}

// The lot mask of these tests: placeholders #W and #W#W (the shorter one first, so it eats the
// longer one) and #P, the product's name and code; a formula that fails is added where asked. The
// demo's placeholders (letters, after '#') find nothing left to replace.
class Lots : public Purchasing {
protected:
    // Runs the fixture load first, then swaps in the test mask and placeholder formulas.
    void SetUp() override {
        Purchasing::SetUp();
        // Saved before it is overwritten, so that TearDown can put it back; TearDown only
        // reinserts a value that is not empty.
        mask_ = scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'MASCARA_LOTE'");
        run(R"(
DELETE FROM PARAMETRO WHERE CHAVE = 'MASCARA_LOTE';
INSERT INTO PARAMETRO (CHAVE, VALOR) VALUES ('MASCARA_LOTE', 'L-#W#W-#P');
DELETE FROM LOTE_MASCARA WHERE SIGLA LIKE '#%';
INSERT INTO LOTE_MASCARA (SIGLA, FORMULA) VALUES
  ('#W', 'SELECT ''X'' FROM DUAL'),
  ('#W#W', 'SELECT ''NUNCA'' FROM DUAL'),
  ('#P', 'SELECT NO_PRODUTO || '':'' || :CODIGO FROM PRODUTO WHERE CD_PRODUTO = :CODIGO'))");
    }
    // Removes the test placeholders and mask first, then restores the saved mask.
    void TearDown() override {
        run("DELETE FROM LOTE_MASCARA WHERE SIGLA LIKE '#%';\nDELETE FROM PARAMETRO WHERE CHAVE = 'MASCARA_LOTE'");
        if (!mask_.empty()) erp().execute("INSERT INTO PARAMETRO (CHAVE, VALOR) VALUES ('MASCARA_LOTE', ?)", {Value::text(mask_)});
    }
    std::string mask_;
};

TEST_F(Lots, ReceivingCheckWithTypedAndGeneratedLots) {
    // With the mask 'L-#W#W-#P', #W is replaced first, both times, by X, giving 'L-XX-#P'. #P then
    // runs its formula with :CODIGO bound to PUR5, giving 'L-XX-COMPRAS ADITIVO:PUR5'.
    EXPECT_EQ(service_->call("F_Gera_Lote", {"PUR5"}).result().GetString(), std::string("L-XX-COMPRAS ADITIVO:PUR5"));

    LogTail log;
    // The lines are sent out of NREG order. PUR6 has two typed lots, only one with an expiry. The
    // automatic PUR5 line carries a lot name ("ignorado") that the generated one replaces, and
    // PUR4 has no lots.
    auto r = service_->post("SincronizarEspelho",
                            espelho("731901", {{"7319101", "12", "PUR6", "N", {{"L-01", "10", "31/12/2027"}, {"L-02", "2", ""}}},
                                               {"7319103", "7,5", "PUR5", "S", {{"ignorado", "7,5", ""}}},
                                               {"7319102", "30", "PUR4", "N", {}}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue()) << r.body;
    // Every line now holds its counted quantity, including the "7,5" sent with a decimal comma.
    EXPECT_EQ(scalar("SELECT string_agg(NREG || ':' || QTD_ESPELHO, ' ' ORDER BY NREG) FROM ITENS_ENTRADA_ESTOQUE WHERE NR_ENTRADA = 731901"),
              "7319101:12.0000 7319102:30.0000 7319103:7.5000");
    // Each lot row is keyed by the entry number, dated from the document and stamped with company
    // 7319. Typed lots repeat their name in LOTE_ORIGINAL, and only L-01 has an expiry. The
    // generated lot has no LOTE_ORIGINAL.
    EXPECT_EQ(scalar("SELECT string_agg(CHAVE || '|' || NR_LOTE || '|' || NVL(LOTE_ORIGINAL, '-') || '|' || CD_PRODUTO || '|' || QUANTIDADE || '|' || "
                     "TIPO || TIPO_MOV || '|' || DATA || '|' || NVL(CAST(DT_VALIDADE AS varchar2(30)), '-') || '|' || ID, ' ' ORDER BY NREG) "
                     "FROM LOTE_PRODUTO WHERE CD_PRODUTO LIKE 'PUR%'"),
              "731901|L-01|L-01|PUR6|10.0000|EE|2026-03-12 14:00:00|2027-12-31 00:00:00|7319 "
              "731901|L-02|L-02|PUR6|2.0000|EE|2026-03-12 14:00:00|-|7319 "
              "731901|L-XX-COMPRAS ADITIVO:PUR5|-|PUR5|7.5000|EE|2026-03-12 14:00:00|-|7319");
    const auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "Commit - Entrada 731901 atualizada com êxito !"));
    EXPECT_EQ(lines.front(), "Criando variáveis para receber conferência das entradas de estoque...");
    EXPECT_EQ(lines.back(), kHyphens);

    // A formula that fails fails the whole check; a bad expiry date too.
    run("INSERT INTO LOTE_MASCARA (SIGLA, FORMULA) VALUES ('#Z', 'SELECT 1/0 FROM DUAL')");
    r = service_->post("SincronizarEspelho",
                       espelho("731902", {{"7319201", "5", "PUR5", "S", {{"", "5", ""}}}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse());
    run("DELETE FROM LOTE_MASCARA WHERE SIGLA = '#Z'");
    // The PUR6 lot is given 31/02/2027, a date that does not exist, so the check is refused.
    r = service_->post("SincronizarEspelho",
                       espelho("731902", {{"7319201", "5", "PUR6", "N", {{"L-9", "5", "31/02/2027"}}}}));
    EXPECT_TRUE(r.result().IsFalse());
    EXPECT_EQ(scalar("SELECT QTD_ESPELHO FROM ITENS_ENTRADA_ESTOQUE WHERE NREG = 7319201"), "-1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOTE_PRODUTO WHERE CHAVE = '731902'"), "0");
}

}  // namespace
}  // namespace e2e
