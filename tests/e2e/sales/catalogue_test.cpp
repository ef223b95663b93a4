// The sales catalogue and commercial-terms downloads, called like a device over HTTP against the
// stand-in ERP: rows, defaults, modes and log lines of each download, the price-table filters,
// scaled-price ranges, contracts and payment forms, and the product pictures with their folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "catalogue_fixtures.h"
#include "picture_fixtures.h"
#include "server/pictures.h"
#include "server/server_methods.h"
#include "test_support.h"
#include "upload_body.h"

namespace catalogue_test {
namespace {

namespace fs = std::filesystem;
using namespace e2e;
using testsupport::writeJpeg;
using testsupport::writePng;

// Thirty hyphens: the separator line that the product download is expected to log last.
const std::string k30(30, '-');


// One fixture for the whole suite: the database fixtures, the picture share and the running
// service are set up once and shared by every test, so a test that changes rows or files must put
// them back.
class Catalogue : public ServiceSuite<Catalogue> {
protected:
    // The steps run in order: drop the fixtures, load the data, load the picture rows, write the
    // share's files, and only then start the service with the path map. Removing the folder first
    // means files left by an earlier process with the same pid cannot leak into this run.
    // danificada.jpg holds plain text, so it can never decode as a picture.
    static void SetUpTestSuite() {
        run(fixtures::kDrop);
        run(fixtures::kData);
        run(fixtures::kPictures);
        // The pid in the folder name gives each test process its own share.
        share_ = fs::temp_directory_path() / ("ss-catalogue-share-" + std::to_string(::getpid()));
        fs::remove_all(share_);
        writeJpeg(share_ / "produtos" / "velha.jpg", 64, 48, 1);
        writeJpeg(share_ / "produtos" / "nova.jpg", 160, 120, 2);
        std::ofstream(share_ / "produtos" / "danificada.jpg") << "this is no picture";
        writePng(share_ / "produtos" / "Figura.PNG", 20, 10);
        startService({{"path-map", pathMap()}});
    }
    static void TearDownTestSuite() {
        // Stops the service, handing it the drop script, before deleting the share it was reading
        // from.
        stopService(fixtures::kDrop);
        fs::remove_all(share_);
    }

    // The ERP's picture share, and below it the folders of the photo uploads (\\srv\imagens).
    static std::string pathMap() {
        // Two mappings joined by ';', each written as "UNC prefix=local folder". For example,
        // \\srv\cat\produtos\nova.jpg resolves to <share>/produtos/nova.jpg, the pair the refusal
        // lines below expect.
        return R"(\\srv\cat=)" + share_.string() + R"(;\\srv\imagens=)" + (share_ / "imagens").string();
    }
    static Response call(std::string_view method, std::string_view operador, std::string_view tipo,
                         std::string_view inicio = "0", std::string_view fim = "0") {
        // Every list takes date, operator, mode, start and end. The fixed date reappears in the
        // "Data: 13/12/2026" log lines. Mode "" sends the whole list, "T" one count record, and
        // "I" the rows from start to end, counted from 1 and inclusive.
        return service_->call(method, {"13/12/2026", operador, tipo, inicio, fim});
    }
    // Keeps, in order, the entries that start with prefix, because rfind from position 0 only
    // matches there. This filters out rows from other data in shared tables.
    static std::vector<std::string> only(const std::vector<std::string>& all, std::string_view prefix) {
        std::vector<std::string> out;
        for (const auto& x : all)
            if (x.rfind(prefix, 0) == 0) out.push_back(x);
        return out;
    }
    // Declared inline static so it needs no out-of-class definition. Written once in
    // SetUpTestSuite and read by both suites.
    static inline fs::path share_;
};

// Products come back by code. 73110003 is missing here, although the stock list below does list
// it.
TEST_F(Catalogue, ProductsOfTheOperatorsGroupsAndStockWithDefaults) {
    LogTail log;
    const auto r = call("GetJSONListaProduto", "731101", "");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(column(r, "FListaProduto", "FCd_Produto"),
              (std::vector<std::string>{"73110001", "73110002", "73110006", "73110007", "73110008"}));
    const auto& recs = records(r.result(), "FListaProduto");
    // The first record is the product with nothing filled in: its prices and cost default to 0,
    // its minimum quantity to 1, and its negative stock is sent as 0.
    const auto& bare = recs[0];
    EXPECT_EQ(field(bare, "FValor"), "0");
    EXPECT_EQ(field(bare, "FMenorValor"), "0");
    EXPECT_EQ(field(bare, "FVl_Custo"), "0");
    EXPECT_EQ(field(bare, "FQtd_Minima"), "1");
    EXPECT_EQ(field(bare, "FQtd_Estoque"), "0");  // negative stock
    const auto& full = recs[1];
    // Decimals use a comma ("19,9", "10,5"). FImagem stays empty in this list, and FQtd_Registro
    // is filled only in count mode.
    const std::map<std::string, std::string> expected = {
        {"FCd_Original", "ORIG-2"}, {"FCd_Barra", "7311000000027"}, {"FNo_Produto", "ZZ CAT COMPLETO"},
        {"FValor", "19,9"}, {"FMenorValor", "19,9"}, {"FCd_Grupo", "7311"}, {"FImagem", ""},
        {"FQtd_Minima", "6"}, {"FAo_Multiplo_Venda_Minima", "S"}, {"FQtd_Estoque", "10,5"}, {"FVl_Custo", "10"},
        {"FQtd_Registro", ""}, {"FCd_Estoque", "73111"}, {"FDinamico1", "Din um"}, {"FDinamico2", ""},
        {"FDinamico8", "Din oito"}, {"FCd_Plano_Contas_Produto", "1"}, {"FObriga_Observacao_Venda_Mobile", "S"},
        {"FCd_Adicional", "ADIC-2"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(field(full, name.c_str()), value) << name;
    const auto lines = log.lines();
    // Five "Obtendo" lines, one per product, plus the closing line and the separator make seven.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Obtendo Produto: ZZ CAT SEM PRECO");
    EXPECT_EQ(lines[lines.size() - 2], "Produto - Processo Finalizado.");
    EXPECT_EQ(lines.back(), k30);
}

// Each list, asked in count mode, answers one record whose FQtd_Registro is the total, and logs a
// matching "Preparando ... Total" line. Operator 731104 still gets that single record, with "0".
TEST_F(Catalogue, CountsPagesAndEmptyResults) {
    struct Case {
        const char* method;
        const char* list;
        const char* operador;
        const char* count;
        const char* countLine;
    } cases[] = {
        {"GetJSONListaProduto", "FListaProduto", "731101", "5", "Preparando para receber produtos. Total: 5"},
        {"GetJSONListaGrupo_Produto", "FListaGrupo_Produto", "731101", "2", "Preparando para receber grupo. Total: 2"},
        {"GetJSONListaEstoque", "FListaEstoque", "731101", "6", "Preparando para receber estoque. Total: 6"},
        {"GetJSONListaTabela_Preco", "FListaTabela_Preco", "731101", "3",
         "Preparando para receber tabela de preço. Total: 3"},
        {"GetJSONListaEscalonado", "FListaEscalonado", "731101", "2", "Preparando para receber escalonado. Total: 2"},
        {"GetJSONListaContratoProduto", "FListaContratoProduto", "731101", "6",
         "Preparando para receber contrato. Total: 6"},
        {"GetJSONListaProduto", "FListaProduto", "731104", "0", "Preparando para receber produtos. Total: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.operador);
        LogTail log;
        // Start 2 and end 3 are passed on purpose: the count ignores them (5, not 2).
        const auto r = call(c.method, c.operador, "T", "2", "3");
        ASSERT_EQ(r.status, 200) << r.body;
        const auto& recs = records(r.result(), c.list);
        ASSERT_EQ(recs.Size(), 1u);
        EXPECT_EQ(field(recs[0], "FQtd_Registro"), c.count);
        const auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.countLine), lines.end());
    }
    // A page, a page past the end (null), and an operator with nothing to sell (null).
    EXPECT_EQ(column(call("GetJSONListaProduto", "731101", "I", "2", "3"), "FListaProduto", "FCd_Produto"),
              (std::vector<std::string>{"73110002", "73110006"}));
    // Rows 6 to 10 of 5 products: a page wholly past the end answers null, not an empty array.
    EXPECT_TRUE(call("GetJSONListaProduto", "731101", "I", "6", "10").result().IsNull());
    EXPECT_TRUE(call("GetJSONListaGrupo_Produto", "731104", "").result().IsNull());
    // An empty operator code answers null as well, and no error.
    EXPECT_TRUE(call("GetJSONListaEstoque", "", "").result().IsNull());
}

TEST_F(Catalogue, GroupsAndStockAskNoMobileFlagButAStockRow) {
    LogTail log;
    const auto g = call("GetJSONListaGrupo_Produto", "731101", "");
    ASSERT_EQ(g.status, 200) << g.body;
    // By name: ALIMENTOS (7312, thanks to products not for devices too) before BEBIDAS; VAZIO's
    // only product has no stock row.
    EXPECT_EQ(column(g, "FListaGrupo_Produto", "FCd_Grupo"), (std::vector<std::string>{"7312", "7311"}));
    EXPECT_EQ(column(g, "FListaGrupo_Produto", "FNo_Grupo"),
              (std::vector<std::string>{"ZZ CATALOGO ALIMENTOS", "ZZ CATALOGO BEBIDAS"}));
    auto lines = log.lines();
    // Log lines follow the sorted order, so the first names ALIMENTOS.
    EXPECT_EQ(lines.front(), "Obtendo grupo: ZZ CATALOGO ALIMENTOS");
    EXPECT_EQ(lines[lines.size() - 2], "Atualização de grupo de produto - Processo Finalizado.");
    EXPECT_EQ(lines.back(), kHyphens);

    // Interval 1 to 100 is wider than the list, so every stock row comes back.
    const auto s = call("GetJSONListaEstoque", "731101", "I", "1", "100");
    ASSERT_EQ(s.status, 200) << s.body;
    // By name, then by code for the two of one name; the one not for devices is listed.
    EXPECT_EQ(column(s, "FListaEstoque", "FCd_Produto"),
              (std::vector<std::string>{"73110006", "73110007", "73110008", "73110002", "73110003", "73110001"}));
    // 73110001 reads 0 here too, as in the product list. The quantities use a decimal comma.
    EXPECT_EQ(column(s, "FListaEstoque", "FQuantidade"), (std::vector<std::string>{"1", "2", "2", "10,5", "3", "0"}));
}

TEST_F(Catalogue, PriceTablesFollowSupervisionLevelAndCategory) {
    struct Case {
        const char* operador;
        // For each operator, the price-table codes the download is expected to answer.
        std::vector<std::string> tables;
    } cases[] = {
        {"731101", {"73111", "73112", "73114"}},  // supervised, level 2
        {"731102", {"73111", "73112"}},           // not supervised: supervision 'N' or none
        {"731103", {"73111"}},                    // supervised without a level: level 0
        {"739999", {}},                           // unknown operator: nothing, no error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operador);
        LogTail log;
        const auto r = call("GetJSONListaTabela_Preco", c.operador, "");
        ASSERT_EQ(r.status, 200) << r.body;
        // For 739999 the column is empty and the status still 200.
        EXPECT_EQ(column(r, "FListaTabela_Preco", "FCd_Tabela"), c.tables);
        const auto lines = log.lines();
        EXPECT_EQ(lines.front(), "Inicializando tabela preço - Data: 13/12/2026");
        EXPECT_EQ(lines[lines.size() - 2], "Tabela de preço - Processo Finalizado.");
    }
    // Interval 1 to 1 keeps only the first table of operator 731101, 73111, which is then checked
    // field by field.
    const auto r = call("GetJSONListaTabela_Preco", "731101", "I", "1", "1");
    const auto& t = records(r.result(), "FListaTabela_Preco")[0];
    const std::map<std::string, std::string> expected = {
        {"FAo_Vl_Custo", "S"}, {"FLucro_Produto", "12,5"}, {"FNreg_Itens", "7311011"}, {"FCd_Tabela", "73111"},
        {"FCd_Grupo", "7311"}, {"FCd_Categoria", "7311"}, {"FSupervisao", "N"}, {"FNivel_Aprovacao", ""},
        {"FCor", "clVerde"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(field(t, name.c_str()), value) << name;

    // Without the ERP's switch for price tables the list is empty.
    const auto off = [] {
        e2e::SavedParameter tables("AO_UTILIZA_TABELA_PRECO", "N");
        return call("GetJSONListaTabela_Preco", "731101", "");
    }();
    EXPECT_TRUE(off.result().IsNull()) << off.body;
}

// The tiers are sorted by minimum quantity, not by code. Each maximum is the next minimum less
// one, and the last is 999999. Example: minima 1, 5, 20 give maxima 4, 19, 999999.
TEST_F(Catalogue, ScaledPricesEndOneBelowTheNextTier) {
    LogTail log;
    const auto r = call("GetJSONListaEscalonado", "731101", "");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto& recs = records(r.result(), "FListaEscalonado");
    ASSERT_EQ(recs.Size(), 2u);  // the inactive product's tiers are not listed
    struct Tier {
        std::string nreg, min, max, valor;
        // The defaulted equality lets EXPECT_EQ compare whole tier vectors member by member.
        bool operator==(const Tier&) const = default;
    };
    // Reads the FEscalonadoItens array nested in the record's "fields" object into comparable
    // tuples.
    auto tiers = [](const rapidjson::Value& rec) {
        std::vector<Tier> out;
        for (const auto& t : rec["fields"]["FEscalonadoItens"].GetArray())
            out.push_back({field(t, "FCd_Escalonado"), field(t, "FQtd_Minima"), field(t, "FQtd_Maxima"), field(t, "FValor")});
        return out;
    };
    EXPECT_EQ(field(recs[0], "FCd_Produto"), "73110001");
    EXPECT_EQ(tiers(recs[0]), (std::vector<Tier>{{"7311102", "1", "9", "0"},  // no price from the ERP: 0
                                                 {"7311103", "10", "49", "0"},
                                                 {"7311101", "50", "999999", "0"}}));
    EXPECT_EQ(field(recs[1], "FCd_Produto"), "73110002");
    // Cost 10 and margin 50: 15; a fifth off the margin: 14; ten percent off the price: 13,5.
    EXPECT_EQ(tiers(recs[1]), (std::vector<Tier>{{"7311104", "1", "4", "15"},
                                                 {"7311105", "5", "19", "14"},
                                                 {"7311106", "20", "999999", "13,5"}}));
    const auto lines = log.lines();
    EXPECT_EQ(lines[0], "Obtendo produto escalonado: 73110001");
    EXPECT_EQ(lines[2], "Produtos escalonados - Processo Finalizado.");
    // Count mode runs no tier query and carries no tiers.
    const auto c = call("GetJSONListaEscalonado", "731101", "T");
    // FEscalonadoItens is null, not an empty array.
    EXPECT_TRUE(records(c.result(), "FListaEscalonado")[0]["fields"]["FEscalonadoItens"].IsNull()) << c.body;
}

TEST_F(Catalogue, BarCodesOfOpenEntriesAreTheSameForEveryOperator) {
    LogTail log;
    const auto a = call("GetJSONListaCodigo_Barra", "731101", "");
    ASSERT_EQ(a.status, 200) << a.body;
    const auto b = call("GetJSONListaCodigo_Barra", "", "");
    // The whole body must match byte for byte, so the operator code plays no part in this list.
    EXPECT_EQ(a.body, b.body);
    std::vector<std::string> mine;
    for (const auto& rec : records(a.result(), "FListaCodigo_Barra").GetArray())
        if (field(rec, "FCd_Produto").rfind("7311000", 0) == 0) {
            mine.push_back(field(rec, "FCd_Produto") + " " + field(rec, "FCodigo_Barra") + " " + field(rec, "FQuantidade"));
            EXPECT_EQ(field(rec, "FCd_Produto_Original"), "");
        }
    // 73110002 twice in the open entry, once listed with its own code (1) and its box (12);
    // 73110001 has no bar code; 73110006 is not awaited (quantity 3 / closed entry).
    EXPECT_EQ(mine, (std::vector<std::string>{"73110002 17311000000024 12", "73110002 7311000000027 1"}));
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Obtendo código de barra: 7311000000027"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Código de barra - Processo Finalizado."), lines.end());
}

TEST_F(Catalogue, ContractItemsOfOwnAndStandardContracts) {
    LogTail log;
    const auto r = call("GetJSONListaContratoProduto", "731101", "");
    ASSERT_EQ(r.status, 200) << r.body;
    std::vector<std::string> rows;
    for (const auto& rec : records(r.result(), "FListaContratoProduto").GetArray())
        rows.push_back(field(rec, "FNreg") + " " + field(rec, "FTipo_Item") + " " + field(rec, "FCd_Produto") + " " +
                       field(rec, "FForma_Vl") + " " + field(rec, "FValor") + " " + field(rec, "FAlteraValor") + " " +
                       field(rec, "FCd_Cliente") + " " + field(rec, "FTp_Contrato"));
    // Rows are ordered by item type (G, L, P, S) and then by item code. G and L items carry a
    // percentage form (P), while P and S items carry values (V).
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "731101 G 7311 P 3 S 7311001 C",
                        "731101 G 7312 P 7 N 7311003 P",     // the standard contract, with the customer's code
                        "731101 L 1 P 5 S 7311001 C",
                        "731101 P 73110002 V 18,5 S 7311001 C",
                        "731101 P 73119999 V 0 S 7311001 C",  // unknown product: listed, no value reads 0
                        "731101 S 7311901 V 150 S 7311001 C",
                    }));
    const auto lines = log.lines();
    // The first log line names the customer and the first item of the first contract.
    EXPECT_EQ(lines[0], "Obtendo Contrato - Cliente: 7311001 - Item: 7311");
    EXPECT_EQ(lines[lines.size() - 2], "Contratos - Processo Finalizado.");
}

TEST_F(Catalogue, PaymentFormsAndTypesOfTheOperatorsCompany) {
    // The prefix 7311 on the form code drops forms from other data. Each row joins customer, form
    // description, operation flag, type code and type description with '|'. Each form appears once
    // for each payment type the operator may use.
    auto mine = [](const Response& r) {
        std::vector<std::string> rows;
        for (const auto& rec : records(r.result(), "FListaPagamento").GetArray())
            if (field(rec, "FCd_Forma_Pagto").rfind("7311", 0) == 0)
                rows.push_back(field(rec, "FCd_Cliente") + "|" + field(rec, "FDs_Forma_Pagto") + "|" +
                               field(rec, "FAo_Operacao_Forma_Pagto") + "|" + field(rec, "FCd_Tipo_Pagto") + "|" +
                               field(rec, "FDs_Tipo_Pagto"));
        return rows;
    };
    LogTail log;
    // Operator 731101 has a default company, so its company's type 731102 (MATRIZ) joins the type
    // of no company, 731101.
    const auto withCompany = call("GetJSONListaPagamento", "731101", "");
    ASSERT_EQ(withCompany.status, 200) << withCompany.body;
    EXPECT_EQ(mine(withCompany), (std::vector<std::string>{
                                     "7311001|ZZ CAT FORMA ABERTA|S|731101|ZZ CAT TIPO LIVRE",
                                     "7311001|ZZ CAT FORMA ABERTA|S|731102|ZZ CAT TIPO MATRIZ",
                                     "|ZZ CAT FORMA GERAL||731101|ZZ CAT TIPO LIVRE",
                                     "|ZZ CAT FORMA GERAL||731102|ZZ CAT TIPO MATRIZ",
                                 }));
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Obtendo Pagamento - Cliente: 7311001 - Forma: ZZ CAT FORMA ABERTA - Tipo: ZZ CAT TIPO LIVRE"),
              lines.end());
    EXPECT_EQ(lines[lines.size() - 2], "Pagamentos - Processo Finalizado.");
    // No default company: only the types of no company.
    EXPECT_EQ(mine(call("GetJSONListaPagamento", "731102", "")),
              (std::vector<std::string>{"7311001|ZZ CAT FORMA ABERTA|S|731101|ZZ CAT TIPO LIVRE",
                                        "|ZZ CAT FORMA GERAL||731101|ZZ CAT TIPO LIVRE"}));
}

TEST_F(Catalogue, CancellationReasonsByDescription) {
    LogTail log;
    const auto r = call("GetJSONListaStatusCancela", "731101", "");
    ASSERT_EQ(r.status, 200) << r.body;
    // Reasons are sorted by description. The prefix filter leaves out reasons from other data.
    EXPECT_EQ(only(column(r, "FListaStatusCancela", "FDs_Motivo"), "ZZ CAT"),
              (std::vector<std::string>{"ZZ CAT MOTIVO A", "ZZ CAT MOTIVO B", "ZZ CAT MOTIVO C"}));
    // The empty operator code gets a body identical to operator 731101's.
    EXPECT_EQ(call("GetJSONListaStatusCancela", "", "").body, r.body);  // the same for everyone
    const auto lines = log.lines();
    EXPECT_EQ(lines.front(), "Inicializando status cancela - Data: 13/12/2026");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Obtendo status de cancelamento: ZZ CAT MOTIVO A"), lines.end());
    EXPECT_EQ(lines[lines.size() - 2], "Status de cancelamento - Processo Finalizado.");
    EXPECT_EQ(lines.back(), kHyphens);
}

TEST_F(Catalogue, HostileOperatorCodesAreRefusedCleanly) {
    // Files planted in the picture root and in the base folder: if any bad code reached the folder
    // emptying outside an operator's own folder, one of them would be gone at the end.
    const fs::path root = e2e::baseFolder() / "Imagem_Mobile";
    fs::create_directories(root);
    std::ofstream(root / "guarda.txt") << "keep";
    std::ofstream(e2e::baseFolder() / "guarda.txt") << "keep";
    // Codes with parent-folder steps (with / or \), a quote and comment, SQL-like text, and
    // letters. Each of them must turn into an error, not data.
    for (const char* bad : {"..", "../..", "1/../..", "731101'--", "1 OR 1=1", "abc", "731101\\..\\.."}) {
        SCOPED_TRACE(bad);
        for (const char* method : {"GetJSONListaProduto", "GetJSONListaTabela_Preco", "GetJSONListaPagamento"}) {
            const auto r = call(method, bad, "");
            EXPECT_NE(r.error(), "") << r.body;
        }
        // The picture list takes no date, so the operator comes first. Its error must name the
        // parameter vCd_Operador.
        const auto p = service_->call("GetJSONListaImagem_Produto", {bad, "", "0", "0"});
        EXPECT_NE(p.error().find("vCd_Operador"), std::string::npos) << p.body;
    }
    EXPECT_TRUE(fs::exists(root / "guarda.txt"));
    EXPECT_TRUE(fs::exists(e2e::baseFolder() / "guarda.txt"));
    // The service still answers.
    EXPECT_EQ(call("GetJSONListaProduto", "731101", "T").status, 200);
}

// Inherits the suite setup and teardown, so this suite also loads the fixtures, writes the share
// and starts its own service.
class Pictures : public Catalogue {
protected:
    static Response pictures(std::string_view operador, std::string_view tipo, std::string_view inicio = "0",
                             std::string_view fim = "0") {
        return service_->call("GetJSONListaImagem_Produto", {operador, tipo, inicio, fim});
    }
    // The operator's own picture folder under Imagem_Mobile in the service's base folder. The
    // picture download empties it and copies into it.
    static fs::path folder(const std::string& operador) { return e2e::baseFolder() / "Imagem_Mobile" / operador; }
};

// This process's memory (the server runs inside it) from /proc, in KiB: "VmRSS", "VmHWM".
long statusKiB(const std::string& field) {
    // Reads its own process's status file, since the service runs in this process.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    // A missing field fails the test and reports 0 rather than throwing.
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

// Runs `call` and answers how far the process's peak memory rose above its memory before, KiB.
template <class F>
long peakGrowthKiB(F&& call) {
    std::ofstream("/proc/self/clear_refs") << "5";  // peak := current
    const long before = statusKiB("VmRSS");
    call();
    // The rise of the peak resident size since the reset, measured against the resident size
    // before the call. Memory freed during the call still counts.
    return statusKiB("VmHWM") - before;
}

std::string photoUpload(const std::string& scanner, const std::string& bytes) {
    // One TFotos object with an empty file name and no position. The photo bytes travel
    // base64-encoded. The test then finds the upload as product 73110008's picture row.
    return upload::document("utFotos", "Fotos",
                            {upload::Object("utFotos.TFotos", {{"FScanner", scanner},
                                                               {"FCd_Operador", "731101"},
                                                               {"FDt_Foto", "13/12/2026 10:00:00"},
                                                               {"FNome_Arquivo", ""},
                                                               {"FFoto", testsupport::base64(bytes)},
                                                               {"FLatitude", ""},
                                                               {"FLongitude", ""}})});
}

// A 12 KB PNG of 10000 x 10000 pixels in the ERP's share and a 590 KB progressive JPEG of as many
// that a device plants through the photo upload as a product's newest picture: decoded, they
// took hundreds of MiB each. They are refused from their headers, sent empty with one line each,
// on every download; the other pictures go out as before.
TEST_F(Pictures, PicturesPastThePixelLimitAreSentEmptyWithinBoundedMemory) {
    struct Restore {
        // The destructor also runs when an ASSERT returns early. It deletes the uploaded row,
        // points row 7311506 back at falta.jpg and restores row 7311507, the state the later
        // picture tests log.
        ~Restore() {
            run(R"(DELETE FROM IMAGEM_PRODUTO WHERE CD_PRODUTO = '73110008';
UPDATE IMAGEM_PRODUTO SET CD_IMAGEM = '\\srv\cat\produtos\falta.jpg' WHERE NREG = 7311506;
INSERT INTO IMAGEM_PRODUTO (NREG, CD_PRODUTO, CD_IMAGEM, AO_EXCLUIDA, TAMANHO_IMG, AO_MOBILE) VALUES
  (7311507, '73110008', 'C:\fotos\fora.jpg', 'N', 'N', 'S'))");
        }
    } restore;
    // 10000 x 10000 = 100,000,000 pixels, four times the 25,000,000 in the refusal text, yet
    // bilevel compression keeps the file under 20000 bytes.
    testsupport::writeBilevelPng(share_ / "produtos" / "bomba.png", 10000, 10000);
    ASSERT_LT(fs::file_size(share_ / "produtos" / "bomba.png"), 20000u);
    // Product 73110007's picture row now points at the large PNG. Removing 7311507 makes the
    // upload the only picture of 73110008.
    run(R"(UPDATE IMAGEM_PRODUTO SET CD_IMAGEM = '\\srv\cat\produtos\bomba.png' WHERE NREG = 7311506)");
    run("DELETE FROM IMAGEM_PRODUTO WHERE NREG = 7311507");

    const std::string bomb = testsupport::progressiveJpeg(10000, 10000);
    const auto up = service_->post("SincronizarFotos", photoUpload("PRODUTO73110008", bomb));
    ASSERT_EQ(up.status, 200) << up.body;
    EXPECT_TRUE(up.result().GetBool());
    // Where the service stored the upload. The path map resolves it to the local file, which must
    // hold the device's bytes unchanged.
    const std::string planted = scalar("SELECT CD_IMAGEM FROM IMAGEM_PRODUTO WHERE CD_PRODUTO = '73110008'");
    ASSERT_FALSE(planted.empty());
    const auto plantedFile = syncservice::server::PathMap::parse(pathMap()).mapped(planted);
    ASSERT_TRUE(plantedFile);
    EXPECT_EQ(testsupport::readFile(*plantedFile), bomb) << "the upload keeps the photo as the device sent it";

    // The reference: nova.jpg re-encoded at quality 30 into the share root, to compare with the
    // first picture sent.
    syncservice::server::ComprimirImagem(30, (share_ / "produtos" / "nova.jpg").string(), (share_ / "q30.jpg").string());
    // Each refusal names the ERP path, the mapped local path, the pixel size and the limit.
    const std::vector<std::string> refusals = {
        R"(Erro na imagem: \\srv\cat\produtos\bomba.png - picture too large: )" + (share_ / "produtos" / "bomba.png").string() +
            " (10000 x 10000 pixels, more than 25000000)",
        "Erro na imagem: " + planted + " - picture too large: " + plantedFile->string() +
            " (10000 x 10000 pixels, more than 25000000)",
    };
    // The second download finds the refusals in the picture cache.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LogTail log;
        Response r;
        // The download runs inside the measured window. It is captured by reference so its
        // response can be checked after the measurement.
        const long growth = peakGrowthKiB([&] { r = pictures("731101", ""); });
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(column(r, "FListaImagem_Produto", "FCd_Produto"),
                  (std::vector<std::string>{"73110001", "73110002", "73110006", "73110007", "73110008"}));
        const auto images = column(r, "FListaImagem_Produto", "FImagem");
        EXPECT_EQ(syncservice::server::DecodeFile(images[0]).bytes, testsupport::readFile(share_ / "q30.jpg"));
        EXPECT_EQ(images[1], "");  // damaged
        EXPECT_EQ(syncservice::server::DecodeFile(images[2]).bytes, testsupport::readFile(share_ / "produtos" / "Figura.PNG"));
        // The large PNG of 73110007 is refused, and the large JPEG of 73110008 below it.
        EXPECT_EQ(images[3], "");
        EXPECT_EQ(images[4], "");
        std::vector<std::string> refused;
        for (const auto& line : log.lines())
            if (line.find("picture too large") != std::string::npos) refused.push_back(line);
        EXPECT_EQ(refused, refusals);
        // Decoding either took 380 to 580 MiB.
        RecordProperty("peak_growth_kib_round_" + std::to_string(round), std::to_string(growth));
        // 64 MiB is far below the decoding cost stated in the comment above, so decoding either
        // large file would fail here.
        EXPECT_LT(growth, 64 * 1024) << "peak memory rose by " << growth << " KiB";
    }
}

// The limit is the setting picture-max-pixels: nova.jpg has 160 x 120 = 19200 pixels.
TEST_F(Pictures, ThePixelLimitIsASetting) {
    // Passes at exactly its own pixel count and is refused one below it, so the limit itself is
    // allowed. The message says "more than" the limit.
    for (const long limit : {19200L, 19199L}) {
        SCOPED_TRACE(limit);
        // A separate service per limit, so the first round's cached result cannot answer the
        // second.
        Service limited({{"path-map", pathMap()}, {"picture-max-pixels", std::to_string(limit)}, {"picture-decodes", "1"}});
        LogTail log;
        // Interval 1 to 1 keeps only product 73110001, whose picture is nova.jpg.
        const auto r = limited.call("GetJSONListaImagem_Produto", {"731101", "I", "1", "1"});
        ASSERT_EQ(r.status, 200) << r.body;
        const auto images = column(r, "FListaImagem_Produto", "FImagem");
        ASSERT_EQ(images.size(), 1u);
        const auto lines = log.lines();
        const std::string refusal = R"(Erro na imagem: \\srv\cat\produtos\nova.jpg - picture too large: )" +
                                    (share_ / "produtos" / "nova.jpg").string() + " (160 x 120 pixels, more than 19199)";
        if (limit == 19200) {
            EXPECT_NE(images[0], "");
            EXPECT_EQ(std::count(lines.begin(), lines.end(), refusal), 0);
        } else {
            EXPECT_EQ(images[0], "");
            EXPECT_EQ(std::count(lines.begin(), lines.end(), refusal), 1) << testing::PrintToString(lines);
        }
    }
}

TEST_F(Pictures, TheNewestPictureOfEachProductCompressedAndEncoded) {
    fs::create_directories(folder("731101"));
    // A stale file that the download must delete before it copies.
    std::ofstream(folder("731101") / "antiga.jpg") << "stale";
    LogTail log;
    const auto r = pictures("731101", "");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(column(r, "FListaImagem_Produto", "FCd_Produto"),
              (std::vector<std::string>{"73110001", "73110002", "73110006", "73110007", "73110008"}));
    // FLinha numbers the rows from 1, the same numbers that open the "Obtendo imagem" log lines.
    EXPECT_EQ(column(r, "FListaImagem_Produto", "FLinha"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    const auto images = column(r, "FListaImagem_Produto", "FImagem");

    // The JPEG: re-encoded at quality 30, the copy left in the operator's folder.
    const std::string copy = testsupport::readFile(folder("731101") / "nova.jpg");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(syncservice::server::DecodeFile(images[0]).bytes, copy);
    syncservice::server::ComprimirImagem(30, (share_ / "produtos" / "nova.jpg").string(),
                                         (share_ / "q30.jpg").string());
    // The copy equals a fresh quality-30 re-encoding of the share's nova.jpg, so the copy is the
    // compressed file, not the original.
    EXPECT_EQ(copy, testsupport::readFile(share_ / "q30.jpg"));
    EXPECT_EQ(images[1], "");  // damaged
    // The PNG is sent as stored, without re-encoding.
    EXPECT_EQ(syncservice::server::DecodeFile(images[2]).bytes, testsupport::readFile(share_ / "produtos" / "Figura.PNG"));
    EXPECT_EQ(images[3], "");  // missing: no log line
    EXPECT_EQ(images[4], "");  // outside every mapping: no log line
    EXPECT_FALSE(fs::exists(folder("731101") / "antiga.jpg"));  // the folder was emptied first
    // velha.jpg is never copied.
    EXPECT_FALSE(fs::exists(folder("731101") / "velha.jpg"));

    const auto lines = log.lines();
    const std::vector<std::string> expected = {
        "1 - Obtendo imagem: \\\\srv\\cat\\produtos\\nova.jpg do produto: 73110001",
        "2 - Obtendo imagem: \\\\srv\\cat\\produtos\\danificada.jpg do produto: 73110002",
    };
    // Five "Obtendo" lines, one error for the damaged file, the closing line and the separator.
    // The missing and the unmapped files add nothing.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[1], expected[1]);
    // Only the start of the error line is fixed, because the decoder's message follows the dash.
    EXPECT_EQ(lines[2].rfind("Erro na imagem: \\\\srv\\cat\\produtos\\danificada.jpg - ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "3 - Obtendo imagem: \\\\srv\\cat\\produtos\\Figura.PNG do produto: 73110006");
    EXPECT_EQ(lines[4], "4 - Obtendo imagem: \\\\srv\\cat\\produtos\\falta.jpg do produto: 73110007");
    EXPECT_EQ(lines[5], "5 - Obtendo imagem: C:\\fotos\\fora.jpg do produto: 73110008");
    EXPECT_EQ(lines[6], "Atualização de imagens de produto - Processo Finalizado.");
    EXPECT_EQ(lines[7], kHyphens);

    // A second download of the page answers the same bytes.
    const auto again = pictures("731101", "I", "1", "3");
    EXPECT_EQ(column(again, "FListaImagem_Produto", "FImagem"),
              (std::vector<std::string>{images[0], images[1], images[2]}));
}

TEST_F(Pictures, CountModePreparesTheFolderAndAnEmptyResultLeavesItAlone) {
    fs::create_directories(folder("731101"));
    std::ofstream(folder("731101") / "antiga.jpg") << "stale";
    // Count mode answers the total of five pictures with no picture data, and still empties and
    // keeps the operator's folder.
    const auto r = pictures("731101", "T");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto& recs = records(r.result(), "FListaImagem_Produto");
    ASSERT_EQ(recs.Size(), 1u);
    EXPECT_EQ(field(recs[0], "FQtd_Imagem"), "5");
    EXPECT_EQ(field(recs[0], "FImagem"), "");
    EXPECT_FALSE(fs::exists(folder("731101") / "antiga.jpg"));
    EXPECT_TRUE(fs::is_directory(folder("731101")));

    // No picture to send: the list is null and the folder stays as it was; a count still answers
    // (with 0) and so still prepares the folder.
    fs::create_directories(folder("731104"));
    std::ofstream(folder("731104") / "fica.jpg") << "keep";
    // Neither the full list nor a page of 731104 touches its folder.
    EXPECT_TRUE(pictures("731104", "").result().IsNull());
    EXPECT_TRUE(pictures("731104", "I", "1", "10").result().IsNull());
    EXPECT_TRUE(fs::exists(folder("731104") / "fica.jpg"));
    // The count answers 0 and empties 731104's folder all the same.
    const auto zero = pictures("731104", "T");
    EXPECT_EQ(field(records(zero.result(), "FListaImagem_Produto")[0], "FQtd_Imagem"), "0") << zero.body;
    EXPECT_FALSE(fs::exists(folder("731104") / "fica.jpg"));

    // An empty operator code: nothing listed, a count of 0, and no folder emptied (it has none of
    // its own; the files beside the operators' folders stay).
    const fs::path root = e2e::baseFolder() / "Imagem_Mobile";
    std::ofstream(root / "raiz.txt") << "keep";
    // With an empty code the operator folder would be Imagem_Mobile itself. The file beside the
    // operators' folders proves it is not emptied.
    EXPECT_TRUE(pictures("", "").result().IsNull());
    const auto none = pictures("", "T");
    ASSERT_EQ(none.status, 200) << none.body;
    EXPECT_EQ(field(records(none.result(), "FListaImagem_Produto")[0], "FQtd_Imagem"), "0") << none.body;
    EXPECT_TRUE(fs::exists(root / "raiz.txt"));
    // Removed so the planted file does not outlive this test.
    fs::remove(root / "raiz.txt");
}

}  // namespace
}  // namespace catalogue_test
