// Snapshot paging of the download frame, like a device downloads a list: a count, then page
// windows in one session. Pages cut from a snapshot must equal the frame's own pages on unchanged
// data; a row written between two pages must neither shift nor repeat rows; a list past the memory
// budget runs page by page as the frame does; a new count starts the list afresh.
#include <map>
#include <set>
#include <sstream>

#include "harness.h"
#include "http_client.h"

namespace e2e {
namespace {

// Operator 742201 (stock 74221) with 30 customers 74220001..74220030 (some with addresses and
// contacts, varied discount limits) and 30 products 7422P001..7422P030 of group 7422 in its stock
// (NULLs, decimals and negative stock among them). Codes of the 7422 range belong to this test.
constexpr std::string_view kDrop = R"(
DELETE FROM CONTATO WHERE CD_CLIENTE BETWEEN 74220000 AND 74229999;
DELETE FROM ENDERECO WHERE CD_CLIENTE BETWEEN 74220000 AND 74229999;
DELETE FROM CLIENTE_CATEGORIA_OPERADOR WHERE CD_OPERADOR = 742201;
DELETE FROM CLIENTE WHERE CD_CLIENTE BETWEEN 74220000 AND 74229999;
DELETE FROM PRODUTO_ESTOQUE WHERE CD_ESTOQUE = 74221;
DELETE FROM PRODUTO WHERE CD_PRODUTO LIKE '7422P%';
DELETE FROM GRUPO_MOBILE WHERE CD_OPERADOR = 742201;
DELETE FROM GRUPO WHERE CD_GRUPO = 7422;
DELETE FROM OPERADOR WHERE CD_OPERADOR = 742201;
DELETE FROM TIPO_DE_ENDERECO WHERE TP_ENDERECO = 7422;
DELETE FROM TIPO_DE_CLIENTE WHERE TP_CLIENTE = 7422;
DELETE FROM CATEGORIA_COTACAO_ORCAMENTO WHERE CD_CATEGORIA = 7422;
DELETE FROM ESTOQUE WHERE CD_ESTOQUE = 74221;
DELETE FROM EMPRESA WHERE ID = 7422
)";

constexpr std::string_view kData = R"(
INSERT INTO EMPRESA (ID, NO_EMPRESA) VALUES (7422, 'PAGINAS MATRIZ');
INSERT INTO ESTOQUE (CD_ESTOQUE, DESCRICAO, ID) VALUES (74221, 'PAGINAS DEPÓSITO', 7422);
INSERT INTO CATEGORIA_COTACAO_ORCAMENTO (CD_CATEGORIA, DS_CATEGORIA) VALUES (7422, 'PAGINAS VAREJO');
INSERT INTO TIPO_DE_CLIENTE (TP_CLIENTE, DS_TIPO_CLIENTE, LIMITE_DESCONTO_PECAS) VALUES (7422, 'PAGINAS', 2.5);
INSERT INTO TIPO_DE_ENDERECO (TP_ENDERECO, DS_ENDERECO) VALUES (7422, 'PAGINAS ENTREGA');
INSERT INTO OPERADOR (CD_OPERADOR, NO_OPERADOR, SUPERVISAO, NIVEL_APROVACAO, CD_CATEGORIA, AO_MOBILE, AO_ATIVO, CD_ESTOQUE) VALUES
  (742201, 'ZZ PAGINAS', 'N', 1, 7422, 'S', 'S', 74221);
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, SOBRENOME, APELIDO, TELEFONE, EMAIL, TAB_PRECO_UTIL, TP_CLIENTE)
SELECT 74220000 + n, 'PÁGINA ' || n, CASE WHEN n % 3 = 0 THEN NULL ELSE 'SOBRENOME ' || n END,
       CASE WHEN n % 4 = 0 THEN 'APELIDO ' || n END, '(11) 3000-' || LPAD(CAST(n AS text), 4, '0'),
       CASE WHEN n % 5 = 0 THEN 'c' || n || '@paginas.test' END, n % 3, 7422
  FROM generate_series(1, 30) n;
INSERT INTO CLIENTE_CATEGORIA_OPERADOR (CD_CATEGORIA, CD_OPERADOR, CD_CLIENTE, AO_MOBILE)
SELECT 7422, 742201, 74220000 + n, 'S' FROM generate_series(1, 30) n;
INSERT INTO ENDERECO (CD_CLIENTE, TP_ENDERECO, DS_ENDERECO, NR_ENDERECO, BAIRRO, CIDADE, ESTADO)
SELECT 74220000 + n, 7422, 'RUA ' || n, CASE WHEN n % 2 = 0 THEN CAST(n AS text) END, 'CENTRO', 'SANTOS', 'SP'
  FROM generate_series(1, 30, 2) n;
INSERT INTO CONTATO (CD_CLIENTE, NO_CONTATO, TELEFONE)
SELECT 74220000 + n, 'CONTATO ' || n, '(13) 4000-0000' FROM generate_series(1, 30, 3) n;
INSERT INTO GRUPO (CD_GRUPO, DS_GRUPO) VALUES (7422, 'ZZ PAGINAS GRUPO');
INSERT INTO GRUPO_MOBILE (CD_GRUPO, CD_OPERADOR) VALUES (7422, 742201);
INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO, CODIGO_BARRA, ATIVO, CD_GRUPO, VL_CUSTO, VL_VENDA, QTD_MINIMA,
                     DINAMICO1, AO_ENVIA_MOBILE)
SELECT '7422P' || LPAD(CAST(n AS text), 3, '0'), 'ZZ PAGINAS PRODUTO ' || n,
       CASE WHEN n % 2 = 0 THEN '7422' || n END, 'S', 7422, CASE WHEN n % 3 <> 0 THEN n * 1.25 END,
       CASE WHEN n % 4 <> 0 THEN n + 0.99 END, CASE WHEN n % 5 = 0 THEN 6 END,
       CASE WHEN n % 7 = 0 THEN 'Dinâmico ' || n END, 'S'
  FROM generate_series(1, 30) n;
INSERT INTO PRODUTO_ESTOQUE (CD_PRODUTO, CD_ESTOQUE, QTD_ESTOQUE)
SELECT '7422P' || LPAD(CAST(n AS text), 3, '0'), 74221, n - 10 FROM generate_series(1, 30) n
)";

struct Window {
    int first, last;
};
// Windows a device asks for, and a few it should not: overlapping, single rows, past the end,
// empty and inverted.
const Window kWindows[] = {{1, 10}, {11, 20}, {21, 30}, {31, 40}, {5, 7}, {30, 30}, {25, 1000},
                           {32, 50}, {0, 0}, {9, 3}, {-5, 2}};

struct List {
    const char* method;
    const char* listField;
};
const List kLists[] = {{"GetJSONListaCliente", "FListaCliente"}, {"GetJSONListaProduto", "FListaProduto"}};

class Paging : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run(kDrop);
        run(kData);
        snap_ = new Service;
        plain_ = new Service({{"download-snapshots", "false"}});
    }
    static void TearDownTestSuite() {
        delete snap_;
        delete plain_;
        snap_ = plain_ = nullptr;
        run(kDrop);
    }
    void TearDown() override { run("DELETE FROM CLIENTE_CATEGORIA_OPERADOR WHERE CD_CLIENTE = 74220000; DELETE FROM CLIENTE WHERE CD_CLIENTE = 74220000"); }

    static Response call(Service& s, std::string& session, const char* method, std::string_view tipo, int first = 0,
                         int last = 0) {
        const std::string a = std::to_string(first), b = std::to_string(last);
        return s.call(session, method, {"01/01/2026", "742201", tipo, a, b});
    }
    // The frame without snapshots, in a session of its own.
    static Response frame(const char* method, std::string_view tipo, int first = 0, int last = 0) {
        std::string fresh;
        return call(*plain_, fresh, method, tipo, first, last);
    }
    static std::uint64_t metric(Service& s, const std::string& name) {
        const auto value = testnet::metric(s.port(), name);
        if (value.empty()) ADD_FAILURE() << "no metric " << name;
        return value.empty() ? 0 : std::stoull(value);
    }
    static std::vector<std::string> codes(const Response& r, const char* listField, const char* codeField) {
        std::vector<std::string> out;
        if (r.result().IsNull()) return out;
        for (const auto& c : records(r.result(), listField).GetArray()) out.push_back(field(c, codeField));
        return out;
    }

    static inline Service* snap_ = nullptr;
    static inline Service* plain_ = nullptr;
};

TEST_F(Paging, SnapshotPagesEqualTheFramesPages) {
    for (const auto& list : kLists) {
        // A device that counts first, and one that starts with a page.
        for (const bool countFirst : {true, false}) {
            SCOPED_TRACE(std::string(list.method) + (countFirst ? " after a count" : " without a count"));
            const auto hits = metric(*snap_, "syncservice_download_snapshot_hits_total");
            const auto misses = metric(*snap_, "syncservice_download_snapshot_misses_total");
            std::string session;
            if (countFirst) {
                const auto count = call(*snap_, session, list.method, "T", 2, 3);
                ASSERT_EQ(count.status, 200) << count.body;
                EXPECT_EQ(count.body, frame(list.method, "T", 2, 3).body);
            }
            for (const auto& w : kWindows) {
                SCOPED_TRACE("window " + std::to_string(w.first) + ".." + std::to_string(w.last));
                const auto page = call(*snap_, session, list.method, "I", w.first, w.last);
                ASSERT_EQ(page.status, 200) << page.body;
                EXPECT_EQ(page.body, frame(list.method, "I", w.first, w.last).body);
            }
            // The list's statement ran once; every later page came from the snapshot.
            EXPECT_EQ(metric(*snap_, "syncservice_download_snapshot_misses_total") - misses, 1u);
            EXPECT_EQ(metric(*snap_, "syncservice_download_snapshot_hits_total") - hits,
                      std::size(kWindows) - (countFirst ? 0 : 1));
        }
    }
    // The data held the windows' rows: 31 customers (the final consumer too) and 30 products.
    EXPECT_EQ(codes(frame("GetJSONListaCliente", "I", 1, 100), "FListaCliente", "FCd_Cliente").size(), 31u);
    EXPECT_EQ(codes(frame("GetJSONListaProduto", "I", 1, 100), "FListaProduto", "FCd_Produto").size(), 30u);
}

TEST_F(Paging, ARowInsertedBetweenPagesNeitherShiftsNorRepeats) {
    const auto before = codes(frame("GetJSONListaCliente", "", 0, 0), "FListaCliente", "FCd_Cliente");
    ASSERT_EQ(before.size(), 31u);
    std::string session;
    ASSERT_EQ(field(records(call(*snap_, session, "GetJSONListaCliente", "T").result(), "FListaCliente")[0], "FQtd_Registro"), "31");
    std::vector<std::string> got = codes(call(*snap_, session, "GetJSONListaCliente", "I", 1, 10), "FListaCliente", "FCd_Cliente");
    // A customer whose code sorts before every one of the operator's: the frame's windows move by one.
    run("INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, TP_CLIENTE) VALUES (74220000, 'PÁGINA NOVA', 7422);"
        "INSERT INTO CLIENTE_CATEGORIA_OPERADOR (CD_CATEGORIA, CD_OPERADOR, CD_CLIENTE, AO_MOBILE) VALUES (7422, 742201, 74220000, 'S')");
    ASSERT_EQ(codes(frame("GetJSONListaCliente", "I", 11, 20), "FListaCliente", "FCd_Cliente").front(), before[9])
        << "the insertion shifts the frame's own pages";
    for (const Window w : {Window{11, 20}, Window{21, 30}, Window{31, 40}})
        for (auto& code : codes(call(*snap_, session, "GetJSONListaCliente", "I", w.first, w.last), "FListaCliente", "FCd_Cliente"))
            got.push_back(code);
    EXPECT_EQ(got, before);

    // A new count starts the list afresh: the new customer is counted and listed.
    ASSERT_EQ(field(records(call(*snap_, session, "GetJSONListaCliente", "T").result(), "FListaCliente")[0], "FQtd_Registro"), "32");
    const auto after = codes(call(*snap_, session, "GetJSONListaCliente", "I", 1, 100), "FListaCliente", "FCd_Cliente");
    EXPECT_EQ(after.size(), 32u);
    EXPECT_EQ(std::count(after.begin(), after.end(), "74220000"), 1);
}

TEST_F(Paging, AWholeListRunsItsStatementAndEachNestedStatementOnce) {
    // A whole list as a device downloads it at each sync: the count and every page of 10. With a
    // snapshot the database runs the list's statement once and each nested list once for the whole
    // list (customers: their addresses and contacts; products have none), whatever the number of
    // pages; the frame without snapshots runs the list and its nested lists for every page.
    struct Case {
        const char* method;
        const char* listField;
        std::uint64_t nestedLists;
    };
    const Case cases[] = {{"GetJSONListaCliente", "FListaCliente", 2}, {"GetJSONListaProduto", "FListaProduto", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        std::string session;
        // The session's first call opens its database connection; the list is then run afresh.
        ASSERT_EQ(call(*snap_, session, c.method, "T").status, 200);
        const auto before = metric(*snap_, "syncservice_db_statements_total");
        const auto count = call(*snap_, session, c.method, "T");
        ASSERT_EQ(count.status, 200) << count.body;
        const int rows = std::stoi(field(records(count.result(), c.listField)[0], "FQtd_Registro"));
        ASSERT_GE(rows, 30);
        std::vector<std::string> pages;
        for (int first = 1; first <= rows; first += 10) {
            const auto page = call(*snap_, session, c.method, "I", first, first + 9);
            ASSERT_EQ(page.status, 200) << page.body;
            pages.push_back(page.body);
        }
        // (The counter is the process's: the frame's server below adds to it too.)
        EXPECT_EQ(metric(*snap_, "syncservice_db_statements_total") - before, 1 + c.nestedLists);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const int first = 1 + 10 * static_cast<int>(i);
            EXPECT_EQ(pages[i], frame(c.method, "I", first, first + 9).body) << "page from " << first;
        }
    }
}

TEST_F(Paging, AnotherOperatorReplacesTheSnapshot) {
    // Another set of values for the same list replaces the session's snapshot of it; the
    // all-rows mode never reads one.
    const auto misses = metric(*snap_, "syncservice_download_snapshot_misses_total");
    std::string session, fresh;
    EXPECT_EQ(call(*snap_, session, "GetJSONListaProduto", "I", 1, 5).body, frame("GetJSONListaProduto", "I", 1, 5).body);
    const auto other = snap_->call(session, "GetJSONListaProduto", {"01/01/2026", "1", "I", "1", "5"});
    EXPECT_EQ(other.body, plain_->call(fresh, "GetJSONListaProduto", {"01/01/2026", "1", "I", "1", "5"}).body);
    EXPECT_EQ(call(*snap_, session, "GetJSONListaProduto", "I", 6, 8).body, frame("GetJSONListaProduto", "I", 6, 8).body);
    EXPECT_EQ(metric(*snap_, "syncservice_download_snapshot_misses_total") - misses, 3u);
    EXPECT_EQ(call(*snap_, session, "GetJSONListaProduto", "").body, frame("GetJSONListaProduto", "").body);
}

TEST_F(Paging, AListPastTheBudgetRunsPageByPageAsTheFrameDoes) {
    // 1 KiB holds a few rows of the products, not 30.
    Service tight({{"download-snapshot-session-kb", "1"}});
    const auto misses = metric(tight, "syncservice_download_snapshot_misses_total");
    const auto fallbacks = metric(tight, "syncservice_download_snapshot_fallbacks_total");
    const auto hits = metric(tight, "syncservice_download_snapshot_hits_total");
    std::string session;
    EXPECT_EQ(call(tight, session, "GetJSONListaProduto", "T").body, frame("GetJSONListaProduto", "T").body);
    for (const auto& w : kWindows) {
        SCOPED_TRACE("window " + std::to_string(w.first) + ".." + std::to_string(w.last));
        EXPECT_EQ(call(tight, session, "GetJSONListaProduto", "I", w.first, w.last).body,
                  frame("GetJSONListaProduto", "I", w.first, w.last).body);
    }
    // One run of the whole list, then the pages as the frame runs them; none from a snapshot.
    EXPECT_EQ(metric(tight, "syncservice_download_snapshot_misses_total") - misses, 1u);
    EXPECT_EQ(metric(tight, "syncservice_download_snapshot_fallbacks_total") - fallbacks, std::size(kWindows));
    EXPECT_EQ(metric(tight, "syncservice_download_snapshot_hits_total") - hits, 0u);
}

}  // namespace
}  // namespace e2e
