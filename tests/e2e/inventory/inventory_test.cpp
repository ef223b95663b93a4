// Stock counting: the inventory downloads, the upload frame on SincronizarInventario, the direct
// count setting and scan-and-add.
#include <map>
#include <set>
#include <thread>

#include "shared_fixtures.h"
#include "standin_db.h"
#include "harness.h"
#include "upload_body.h"

namespace e2e {
namespace {

using syncservice::db::Value;

// Drives a running service through its inventory calls and checks the results against the
// database. The suite starts one service for all its tests and stops it at the end, while SetUp
// drops and reloads the fixtures before each test, so counts written by one test do not carry
// over. Each test calls the service (call for arguments, post for an upload body), then reads back
// item counts, block marks or scalar queries through erp(). A LogTail taken before a call captures
// the log lines that call writes. kOpening is the first line every SincronizarInventario upload
// logs.
const std::string kOpening = "Criando variáveis para receber conferência de inventário...";

// An upload of counted items: {FNreg, FQuantidade, FCd_Produto, FNr_Inventario} each.
std::string conferido(const std::vector<std::array<std::string, 4>>& items) {
    // Each item becomes one object with the four fields in the order given; an empty list still
    // makes a valid document.
    std::vector<upload::Object> list;
    for (const auto& i : items)
        list.push_back(upload::Object("utInventario_conferido.TInventario_conferido",
                                      {{"FNreg", i[0]}, {"FQuantidade", i[1]}, {"FCd_Produto", i[2]}, {"FNr_Inventario", i[3]}}));
    return upload::document("utInventario_conferido", "Inventario_conferido", list);
}

class Inventory : public ServiceSuite<Inventory> {
protected:
    // One service for the whole suite; its teardown also drops the fixtures.
    static void SetUpTestSuite() { startService(); }
    static void TearDownTestSuite() { stopService(fixtures::kDrop); }
    void SetUp() override {
        // Dropping comes first, and the stocks are loaded before the inventories that refer to
        // them.
        run(fixtures::kDrop);
        run(fixtures::kOperators);  // the stocks
        run(fixtures::kInventory);
    }

    // "QTD_CONTADA/QTD_CONFERIDA" of the product's item in the inventory, in their text forms
    // ("null" for NULL); "" when there is no such item.
    static std::string counts(const char* produto, const char* inventario = "730501") {
        syncservice::db::Query q(erp());
        q.setSql("SELECT QTD_CONTADA, QTD_CONFERIDA FROM ITENS_INVENTARIO_ESTOQUE WHERE CD_PRODUTO = ? AND NR_INVENTARIO = ?");
        q.bind(Value::text(produto));
        q.bind(Value::text(inventario));
        q.open();
        // No row gives "" so a missing item is told apart from an item whose counts are NULL
        // ("null/null").
        if (q.empty()) return "";
        auto text = [&](const char* column) {
            const auto& v = q.value(0, column);
            return v.isNull() ? std::string("null") : v.asText();
        };
        return text("QTD_CONTADA") + "/" + text("QTD_CONFERIDA");
    }
    static std::string blocked(const char* produto) {
        // A product without a mark reads as "".
        return scalar("SELECT BLOQUEADO FROM PRODUTO WHERE CD_PRODUTO = ?", {Value::text(produto)});
    }
    static Response scan(const std::string& code, const std::string& inventario = "730501") {
        // The scanned code can be a bar code, package code, product code or serial number; the
        // inventory defaults to 730501.
        return service_->call("RetornaQtdProdutoInventario", {code, inventario});
    }
};

TEST_F(Inventory, OpenInventoriesWithTheirItems) {
    LogTail log;
    // Mode "X" returns every row, "T" one record carrying only the count in FQtd_Registro, and "I"
    // a page; here "I" with 1 and 1 yields one record.
    const auto r = service_->call("GetJSONListaInventario", {"", "", "X", "0", "0"});
    ASSERT_EQ(r.status, 200) << r.body;
    std::map<std::string, const rapidjson::Value*> byNumber;
    for (const auto& i : records(r.result(), "FListaInventario").GetArray()) byNumber[field(i, "FNr_Inventario")] = &i;
    // The service must list exactly the inventories this query finds: open, not cancelled, status
    // 'A' and holding at least one item.
    EXPECT_EQ(std::to_string(byNumber.size()),
              scalar("SELECT COUNT(*) FROM INVENTARIO_ESTOQUE I WHERE DT_ENCERRAMENTO IS NULL AND DT_CANCELAMENTO IS NULL "
                     "AND STATUS = 'A' AND EXISTS (SELECT 1 FROM ITENS_INVENTARIO_ESTOQUE II WHERE II.NR_INVENTARIO = I.NR_INVENTARIO)"));
    for (const char* absent : {"730503", "730504", "730505", "730506"})
        EXPECT_EQ(byNumber.count(absent), 0u) << absent << ": without items, closed, cancelled or not 'A'";
    ASSERT_EQ(byNumber.count("730501"), 1u);
    ASSERT_EQ(byNumber.count("730502"), 1u);

    const auto& inv = *byNumber["730501"];
    EXPECT_EQ(field(inv, "FDt_Inventario"), "05/03/2026 14:30:00");
    EXPECT_EQ(field(*byNumber["730502"], "FDt_Inventario"), "06/03/2026");
    EXPECT_EQ(field(inv, "FCd_Estoque"), "73051");
    EXPECT_EQ(field(inv, "FDescricao"), "FRAMES DEPÓSITO");
    // In row mode the count field stays empty.
    EXPECT_EQ(field(inv, "FQtd_Registro"), "");
    const auto& items = inv["fields"]["FItensInventario"];
    ASSERT_TRUE(items.IsArray());
    ASSERT_EQ(items.Size(), 3u);
    // By product name: A (FRM2), B (FRM1), C (FRM'Q).
    EXPECT_EQ(field(items[0], "FCd_Produto"), "FRM2");
    EXPECT_EQ(field(items[1], "FCd_Produto"), "FRM1");
    EXPECT_EQ(field(items[2], "FCd_Produto"), "FRM'Q");
    EXPECT_EQ(field(items[0], "FQtd_Conferida"), "5");
    EXPECT_EQ(field(items[1], "FQtd_Conferida"), "0") << "a count not yet recorded reads as 0";
    const auto& b = items[1];
    EXPECT_EQ(field(b, "FNreg"), scalar("SELECT NREG FROM ITENS_INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = 730501 AND CD_PRODUTO = 'FRM1'"));
    EXPECT_EQ(field(b, "FDescricao"), "FRAMES PRODUTO B");
    EXPECT_EQ(field(b, "FCd_Produto_Original"), "FRM-ORIG-1");
    EXPECT_EQ(field(b, "FDsPlano_Contas"), "FRAMES PLANO");
    EXPECT_EQ(field(b, "FDsEndereco"), "CORREDOR 7 - PRATELEIRA 3") << "cut to 25 characters";
    EXPECT_EQ(field(b, "FDsGrupo"), "FRAMES GRUPO");
    EXPECT_EQ(field(b, "FDsFabricante"), "FRAMES FABRICANTE");
    EXPECT_EQ(field(items[2], "FDsEndereco"), "");
    const auto& other = (*byNumber["730502"])["fields"]["FItensInventario"];
    ASSERT_TRUE(other.IsArray());
    ASSERT_EQ(other.Size(), 1u);
    EXPECT_EQ(field(other[0], "FCd_Produto"), "FRM1");

    const auto lines = log.lines();
    // One "Obtendo inventário" line per inventory, and the call ends with the closing line and the
    // hyphen line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo inventário: 730501"), 1);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Inventário estoque - Processo Finalizado.", kHyphens}));

    const auto count = service_->call("GetJSONListaInventario", {"", "", "T", "0", "0"});
    // Count mode reports as many records as row mode returned.
    EXPECT_EQ(field(records(count.result(), "FListaInventario")[0], "FQtd_Registro"), std::to_string(byNumber.size()));
    const auto page = service_->call("GetJSONListaInventario", {"", "", "I", "1", "1"});
    EXPECT_EQ(records(page.result(), "FListaInventario").Size(), 1u);
}

// For sites whose logs grow too fast: the count and closing lines only.
TEST_F(Inventory, QuietDownloadLogWritesNoRowLines) {
    // A second service instance started with the quiet option, beside the suite's own.
    Service quiet({{"download-log-quiet", "yes"}});
    LogTail log;
    const auto count = quiet.call("GetJSONListaInventario", {"", "", "T", "0", "0"});
    const auto rows = quiet.call("GetJSONListaInventario", {"", "", "X", "0", "0"});
    ASSERT_EQ(rows.status, 200) << rows.body;
    EXPECT_GE(records(rows.result(), "FListaInventario").Size(), 2u);
    const auto lines = log.lines();
    // No per-row lines from either call; the "Total" line appears once across both calls, and each
    // call still writes its closing line, hence 2.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Obtendo inventário", 0) == 0; }), 0);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Preparando para receber inventário. Total: ", 0) == 0; }),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Inventário estoque - Processo Finalizado."), 2);
}

TEST_F(Inventory, BarCodesOfTheOpenInventoriesProducts) {
    using Row = std::array<std::string, 5>;  // product, bar code, description, quantity, original code
    // Only FRM products are kept, so rows from other data in the database do not affect the
    // comparison. A multiset compares whole rows, so FRM2's two packages that share one code but
    // differ in description both count.
    auto mine = [](const Response& r) {
        std::multiset<Row> out;
        for (const auto& b : records(r.result(), "FListaInventario_barra").GetArray()) {
            if (field(b, "FCd_Produto").rfind("FRM", 0) != 0) continue;
            out.insert({field(b, "FCd_Produto"), field(b, "FCodigo_Barra"), field(b, "FDescricao"), field(b, "FQuantidade"),
                        field(b, "FCd_Produto_Original")});
        }
        return out;
    };
    LogTail log;
    const auto all = service_->call("GetJSONListaInventario_barra", {"", "", "X", "0", "0"});
    ASSERT_EQ(all.status, 200) << all.body;
    // FRM1 is in two open inventories and appears once; FRM2 has no main bar code: only its
    // packages; FRM4 is only in closed inventories; FRM'Q has no bar code at all.
    const std::multiset<Row> expected{
        {"FRM1", "7305000000011", "FRAMES UNIDADE", "1", "FRM-ORIG-1"},
        {"FRM1", "7305000000028", "FRAMES UNIDADE", "1", "FRM-ORIG-1"},
        {"FRM1", "17305000000018", "FRAMES FARDO 12", "12", "FRM-ORIG-1"},
        {"FRM2", "17305000000025", "FRAMES CAIXA 6", "6", "FRM-ORIG-2"},
        {"FRM2", "17305000000025", "FRAMES CAIXA 6 B", "6", "FRM-ORIG-2"},
    };
    EXPECT_EQ(mine(all), expected);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo Produto: FRM1 - FRAMES FARDO 12 - Código barra: 17305000000018"), 1);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Códigos de barra - Processo Finalizado.", kHyphens}));

    // Never paged: page mode returns every row as well.
    const auto page = service_->call("GetJSONListaInventario_barra", {"", "", "I", "1", "1"});
    EXPECT_EQ(records(page.result(), "FListaInventario_barra").Size(), records(all.result(), "FListaInventario_barra").Size());
    EXPECT_EQ(mine(page), expected);
    const auto count = service_->call("GetJSONListaInventario_barra", {"", "", "T", "1", "1"});
    // Count mode reports the full number of rows even with page arguments given.
    EXPECT_EQ(field(records(count.result(), "FListaInventario_barra")[0], "FQtd_Registro"),
              std::to_string(records(all.result(), "FListaInventario_barra").Size()));
}

TEST_F(Inventory, UploadReplacesCountsInOneTransaction) {
    LogTail log;
    // Both "12,5" and "0.25" are read as numbers and stored as "12,5" and "0,25". FRM3 has no item
    // in this inventory, and the code containing quotes matches no product, so it changes no row.
    const auto r = service_->post("SincronizarInventario",
                                  conferido({{"1", "12,5", "FRM1", "730501"},
                                             {"", "7", "FRM2", "730501"},
                                             {"", "0.25", "FRM'Q", "730501"},  // a quote in a value
                                             {"", "3", "FRM3", "730501"},      // not an item: nothing to update
                                             {"", "9", "FRM1' OR '1'='1", "730501"}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue()) << r.body;
    EXPECT_EQ(counts("FRM1"), "12,5/12,5");
    EXPECT_EQ(counts("FRM2"), "7/7");
    EXPECT_EQ(counts("FRM'Q"), "0,25/0,25");
    // The FRM1 item of 730502 keeps its NULL counts, so the update is limited by inventory number
    // and the quoted code matched nothing there.
    EXPECT_EQ(counts("FRM1", "730502"), "null/null") << "another inventory's item";
    EXPECT_EQ(counts("FRM3"), "");
    // All three items of 730501 were in the upload, so each got its DT_MOBILE set and none is left
    // NULL.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITENS_INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = 730501 AND DT_MOBILE IS NULL"), "0");
    EXPECT_EQ(blocked("FRM1"), "") << "the upload writes no block mark";
    // A successful upload logs exactly three lines.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{kOpening, "Processo Finalizado.", kHyphens}));
}

TEST_F(Inventory, FailingRecordLeavesNothingWritten) {
    struct Case {
        std::array<std::string, 4> second;
        const char* error;
    };
    // "1e3" is refused although it reads as a number in exponent form. The last case fails in the
    // database, so only the "Erro: " prefix is checked.
    const Case cases[] = {
        {{"", "abc", "FRM2", "730501"}, R"("abc" is not a valid number)"},
        {{"", "1e3", "FRM2", "730501"}, R"("1e3" is not a valid number)"},
        {{"", "2", "FRM2", "não é número"}, ""},  // the database refuses the inventory number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second[1] + " / " + c.second[3]);
        LogTail log;
        const auto r = service_->post("SincronizarInventario",
                                      conferido({{"", "12", "FRM1", "730501"}, c.second, {"", "4", "FRM'Q", "730501"}}));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsFalse()) << r.body;
        // The fixture values stay: FRM1's count of 12 from the first record was undone with the
        // failing second one, and the third record was never written.
        EXPECT_EQ(counts("FRM1"), "null/null");
        EXPECT_EQ(counts("FRM2"), "5/5");
        EXPECT_EQ(counts("FRM'Q"), "1/1");
        const auto lines = log.lines();
        // A failed upload logs the opening line, the error and the hyphen line, with no closing
        // line.
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], kOpening);
        EXPECT_EQ(lines[1].rfind(std::string("Erro: ") + c.error, 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], kHyphens);
    }
}

TEST_F(Inventory, NullAndEmptyUploads) {
    {
        LogTail log;
        const auto r = service_->post("SincronizarInventario", "null");
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsFalse());
        // A null body answers false after two lines and writes no hyphen line.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{kOpening, "Lista inventário preenchido não associada!"}));
    }
    {
        LogTail log;
        const auto r = service_->post("SincronizarInventario", conferido({}));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsTrue()) << "an empty list commits an empty transaction";
        EXPECT_EQ(log.lines(), (std::vector<std::string>{kOpening, "Processo Finalizado.", kHyphens}));
    }
}

TEST_F(Inventory, UploadThatIsNoInventoryListIsAnError) {
    // A different list type, a single item instead of a list, a list without its field, an array
    // and a bare string: each is refused with status 500.
    const char* bodies[] = {
        R"({"type":"utCliente.TListaCliente","id":1,"fields":{"FListaCliente":null}})",
        R"({"type":"utInventario_conferido.TInventario_conferido","id":1,"fields":{}})",
        R"({"type":"utInventario_conferido.TListaInventario_conferido","fields":{}})",
        "[1,2,3]",
        R"("texto")",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        LogTail log;
        const auto r = service_->post("SincronizarInventario", body);
        EXPECT_EQ(r.status, 500) << r.body;
        EXPECT_EQ(r.error(), "Operation aborted");
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], kOpening);
        EXPECT_EQ(lines[1].rfind("SincronizarInventario - Erro:", 0), 0u) << lines[1];
        EXPECT_GT(lines[1].size(), std::string("SincronizarInventario - Erro:").size()) << "the message follows";
    }
    // None of the refused bodies changed the fixture count.
    EXPECT_EQ(counts("FRM2"), "5/5");
}

TEST_F(Inventory, SettingACountReplacesItAndMarksTheProduct) {
    const std::string nreg = scalar("SELECT NREG FROM ITENS_INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = 730501 AND CD_PRODUTO = 'FRM2'");
    // Arguments: the item's NREG, the inventory number written into the mark, the product and the
    // new quantity.
    auto set = [&](const std::string& inventario, const std::string& quantidade) {
        return service_->call("AtualizaProdutoInventario", {nreg, inventario, "FRM2", quantidade});
    };
    auto r = set("730501", "3,5");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue());
    EXPECT_EQ(counts("FRM2"), "3,5/3,5");
    // The mark is "I-" followed by the inventory number, and the item's DT_MOBILE is set.
    EXPECT_EQ(blocked("FRM2"), "I-730501");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITENS_INVENTARIO_ESTOQUE WHERE NREG = ? AND DT_MOBILE IS NOT NULL", {Value::text(nreg)}), "1");

    // A quote inside the inventory number is written as it is.
    r = set("7305'01", "4");
    EXPECT_TRUE(r.result().IsTrue()) << r.body;
    EXPECT_EQ(blocked("FRM2"), "I-7305'01");

    // An unreadable quantity: false, nothing changed.
    r = set("730501", "quatro");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse());
    // The count from the previous call, 4, stays.
    EXPECT_EQ(counts("FRM2"), "4/4");

    // The mark does not fit: false, and the count set before it stays.
    r = set("730501-com-texto-longo-demais", "8");
    EXPECT_TRUE(r.result().IsFalse()) << r.body;
    // Unlike the scan, the count written here stays when the mark fails, and the earlier mark
    // remains.
    EXPECT_EQ(counts("FRM2"), "8/8");
    EXPECT_EQ(blocked("FRM2"), "I-7305'01");
}

TEST_F(Inventory, ScanAddsToTheCount) {
    // Read first, because the cost stored for a newly added item depends on this parameter.
    const std::string custoEmpresa = scalar("SELECT F_VERIFICA_PARAMETRO('AO_UTILIZA_CUSTO_INDIVIDUAL_EMPRESA') FROM DUAL");
    struct Case {
        const char* code;
        bool found;
        const char* produto;
        const char* counts;
    };
    // The cases run in order against one database, so their counts build up: FRM1 goes from 0 to
    // 12 with its package of 12, then to 13 with its bar code, and FRM2 goes from the fixture's 5
    // to 6.
    const Case cases[] = {
        {"17305000000018", true, "FRM1", "12/12"},  // package of 12; a count not yet recorded is 0
        {"7305000000028", true, "FRM1", "13/13"},   // bar code: 1
        {"17305000000025", true, "FRM2", "6/6"},    // two packages: found by its additional code, 1
        {"FRM3", false, "FRM3", ""},                          // a product code and another product's original code
        {"NADA-7305", false, "FRM3", ""},
        {"FRM-SERIE-1", true, "FRM3", "1/1"},       // serial number of a product not counted yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto r = scan(c.code);
        ASSERT_EQ(r.status, 200) << r.body;
        // A code that is not found answers false and leaves every count unchanged; a found one
        // also marks the product with the inventory.
        EXPECT_EQ(r.result().IsTrue(), c.found) << r.body;
        EXPECT_EQ(counts(c.produto), c.counts);
        if (c.found) {
            EXPECT_EQ(blocked(c.produto), "I-730501");
        }
    }
    syncservice::db::Query q(erp());
    q.setSql("SELECT CD_PRODUTO_DISPLAY, UNIDADE_ESTOQUE, VL_CUSTO, AUTORIZADO FROM ITENS_INVENTARIO_ESTOQUE "
             "WHERE NR_INVENTARIO = 730501 AND CD_PRODUTO = 'FRM3'");
    q.open();
    // The serial-number scan added exactly one new item for FRM3, filled from the product.
    ASSERT_EQ(q.rowCount(), 1u);
    EXPECT_EQ(q.text(0, "CD_PRODUTO_DISPLAY"), "FRM3");
    EXPECT_EQ(q.text(0, "UNIDADE_ESTOQUE"), "FRM");
    EXPECT_EQ(q.text(0, "AUTORIZADO"), "N");
    // The company's mean cost of its stocks when costs are kept per company, else the product's own.
    EXPECT_EQ(q.text(0, "VL_CUSTO"), custoEmpresa == "S" ? "4,5" : "3,75");
    EXPECT_EQ(counts("FRM'Q"), "1/1") << "untouched by the ambiguous code";
}

// A package whose quantity is NULL adds 0: the count already made stays.
TEST_F(Inventory, ScanOfAPackageWithoutQuantityKeepsTheCount) {
    run("INSERT INTO EMBALAGEM_PRODUTO (CD_PRODUTO, DESCRICAO, CODIGO_BARRA, QUANTIDADE) "
        "VALUES ('FRM2', 'FRAMES CAIXA SEM QTD', '17305000000099', NULL)");
    const auto r = scan("17305000000099");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue());
    // The fixture count of 5 plus 0 stays 5, and the call still answers true.
    EXPECT_EQ(counts("FRM2"), "5/5");
}

// The count and the block mark are one: when the mark fails, nothing is counted, so the device's
// retry counts once.
TEST_F(Inventory, ScanCountsOnceWhenTheBlockMarkFailsAndIsRetried) {
    // NOT VALID leaves existing rows unchecked, so only a new mark on FRM1 is refused; the
    // constraint is dropped right after the scan, before anything else runs.
    run("ALTER TABLE PRODUTO ADD CONSTRAINT FRM_SEM_BLOQUEIO CHECK (CD_PRODUTO <> 'FRM1' OR BLOQUEADO IS NULL) NOT VALID");
    const auto failed = scan("17305000000018");
    run("ALTER TABLE PRODUTO DROP CONSTRAINT FRM_SEM_BLOQUEIO");
    EXPECT_EQ(failed.status, 500) << failed.body;
    // The failed scan left no count, so the retry below adds 12 once rather than 24.
    EXPECT_EQ(counts("FRM1"), "null/null");
    const auto retried = scan("17305000000018");
    ASSERT_EQ(retried.status, 200) << retried.body;
    EXPECT_EQ(counts("FRM1"), "12/12");
    EXPECT_EQ(blocked("FRM1"), "I-730501");
}

// Two first scans of a product the inventory does not hold yet: one item, both quantities.
TEST_F(Inventory, TwoFirstScansOfOneProductMakeOneItem) {
    // The test holds the product while both scans start, so that they meet.
    auto hold = testsupport::openStandIn();
    // The row lock on FRM3 is held until the commit, so both scans start while it is held and meet
    // when it is released.
    hold->startTransaction();
    hold->execute("SELECT CD_PRODUTO FROM PRODUTO WHERE CD_PRODUTO = 'FRM3' FOR UPDATE", {});
    std::vector<std::thread> scans;
    std::vector<Response> answers(2);
    for (int i = 0; i < 2; ++i) scans.emplace_back([&, i] { answers[i] = scan("7305000000042"); });
    // Gives both threads time to send their scans before the lock is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    hold->commit();
    for (auto& t : scans) t.join();
    for (const auto& a : answers) EXPECT_TRUE(a.status == 200 && a.result().IsTrue()) << a.body;
    // Both scans answered true, yet only one item was created, and it holds both quantities: 1 + 1
    // = 2.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITENS_INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = 730501 AND CD_PRODUTO = 'FRM3'"), "1");
    EXPECT_EQ(counts("FRM3"), "2/2");
}

TEST_F(Inventory, ScanOfAnUnknownInventoryIsAnError) {
    // FRM1's package code on an inventory number absent from the fixtures.
    const auto r = scan("17305000000018", "739999");
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_NE(r.error().find("739999"), std::string::npos) << r.body;
    // The error names the inventory, no item is created for it and FRM1 gets no mark.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITENS_INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = 739999"), "0");
    EXPECT_EQ(blocked("FRM1"), "");
}

}  // namespace
}  // namespace e2e
