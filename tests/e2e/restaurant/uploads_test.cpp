// The restaurant's uploads (customers on tabs, launches, bill closing), the status check and the
// bill notice.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "suite.h"
#include "upload_body.h"

namespace restaurant_test {
namespace {

using syncservice::db::Value;

using Obj = upload::Object;

// ---- customers on tabs ---------------------------------------------------------------------------

struct Vinculo {
    // One customer-to-tab link; the tests expect an empty customer code or dynamic field to be
    // stored as NULL.
    std::string cliente, comanda, nome, dinamico1, dinamico2;
};
// Builds the body for SincronizarControleClienteComanda: one TControleClienteComanda object for
// each link, in the order given, wrapped by upload::document.
std::string vinculos(const std::vector<Vinculo>& all) {
    std::vector<Obj> items;
    for (const auto& v : all)
        items.push_back(Obj("utControleClienteComanda.TControleClienteComanda",
                            {{"FCd_Cliente", v.cliente}, {"FCd_Comanda", v.comanda}, {"FNo_Cliente", v.nome},
                             {"FDinamico1", v.dinamico1}, {"FDinamico2", v.dinamico2}}));
    // An empty vector still gives a document, with an empty list, which the empty-upload test
    // relies on.
    return upload::document("utControleClienteComanda", "ControleClienteComanda", items);
}

// ---- launches ------------------------------------------------------------------------------------

struct Prato {
    // One dish of a launch; the quantity is text so that malformed numbers can be sent, and the
    // table code is given for each dish.
    std::string produto, quantidade, mesa, operador, observacao, cortesia;
    // Each complement code becomes its own nested TItensLancamentoComplemento object under the
    // dish.
    std::vector<std::string> complementos;
};
// A launch with its customer, tab and table codes, any of which may be empty, and its dishes.
struct Lancamento {
    std::string cliente, comanda, mesa;
    std::vector<Prato> pratos;
};
// Builds the SincronizarLancamento body with three levels of nesting: complements inside dishes,
// and dishes inside launches.
std::string lancamentos(const std::vector<Lancamento>& all) {
    std::vector<Obj> launches;
    for (const auto& l : all) {
        std::vector<Obj> dishes;
        for (const auto& p : l.pratos) {
            std::vector<Obj> comps;
            for (const auto& c : p.complementos)
                comps.push_back(Obj("utLancamento.TItensLancamentoComplemento", {{"FCd_Produto_Complemento", c}}));
            // Every dish carries the courtesy operator 731501, whatever its courtesy flag is.
            dishes.push_back(Obj("utLancamento.TItensLancamento",
                                 {{"FCd_Produto", p.produto}, {"FQtd_Produto", p.quantidade}, {"FCd_Local_Rest", p.mesa},
                                  {"FCd_Operador", p.operador}, {"FObservacao", p.observacao},
                                  {"FAo_Cortesia", p.cortesia}, {"FCd_Operador_Cortesia", "731501"}})
                                 .list("FItensLancamentoComplemento", comps));
        }
        // The launch's own table code is sent apart from the table codes of its dishes.
        launches.push_back(Obj("utLancamento.TLancamento",
                               {{"FCd_Cliente", l.cliente}, {"FCd_Comanda", l.comanda}, {"FCd_Local_Rest", l.mesa}})
                               .list("FItensLancamento", dishes));
    }
    return upload::document("utLancamento", "Lancamento", launches);
}

// ---- bill closing --------------------------------------------------------------------------------

struct Fechamento {
    // One bill-closing request: the service-fee and cover flags, the number of people, and the tab
    // or table numbers to close.
    std::string taxa, couvert, pessoas;
    std::vector<std::string> codigos;
};
// Builds the SincronizarFechamentoRestaurante body: one request object for each entry, with one
// item for each code.
std::string fechamentos(const std::vector<Fechamento>& all) {
    std::vector<Obj> requests;
    for (const auto& f : all) {
        std::vector<Obj> items;
        for (const auto& c : f.codigos) items.push_back(Obj("utFechamentoRestaurante.TItensFechamentoRestaurante", {{"FCodigo", c}}));
        requests.push_back(Obj("utFechamentoRestaurante.TFechamentoRestaurante",
                               {{"FAo_Cobra_Taxa", f.taxa}, {"FAo_Cobra_Couvert", f.couvert}, {"FQtd_Pessoa", f.pessoas}})
                               .list("FItensFechamentoRestaurante", items));
    }
    return upload::document("utFechamentoRestaurante", "FechamentoRestaurante", requests);
}

// Rows of a query as "a|b|c" texts (NULL as "null").
std::vector<std::string> rowsOf(const std::string& sql, std::vector<Value> params = {}) {
    // Runs a parameterized query on the ERP connection; the parameters are bound in the order of
    // the ? marks.
    syncservice::db::Query q(e2e::erp());
    q.setSql(sql);
    for (auto& p : params) q.bind(std::move(p));
    q.open();
    std::vector<std::string> out;
    for (std::size_t r = 0; r < q.rowCount(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < q.columnCount(); ++c) {
            const auto& v = q.value(r, c);
            // The separator goes only before the second and later columns. NULL is written as
            // "null" so that it can be told apart from an empty text.
            row += (c ? "|" : "") + (v.isNull() ? std::string("null") : v.asText());
        }
        out.push_back(row);
    }
    return out;
}

// The opening log line that both the link upload and the launch upload write, as the tests expect.
const std::string kOpeningLancamento = "Criando variáveis para receber lançamentos do restaurante...";
// The opening log line of the bill-closing upload.
const std::string kOpeningFechamento = "Criando variáveis para receber fechamentos do restaurante...";

class Uploads : public Restaurant {
protected:
    // The customer-control code linked to the tab, or "null" when scalar gives an empty text for a
    // NULL column or a missing row.
    static std::string link(const char* comanda) {
        const auto v = scalar("SELECT CD_CONTROLE_CLIENTE_REST FROM COMANDA WHERE CD_COMANDA = ?", {text(comanda)});
        return v.empty() ? "null" : v;
    }
    // What the uploads wrote for the fixture: launches with their dishes and complements, customer
    // controls, bill requests.
    static std::string written() {
        // Five counts over the fixture's code ranges, joined by "/". "0/0/0/0/0" means nothing was
        // written. The fixture's own controls 731501 and 731502 are left out of the count.
        return scalar("SELECT (SELECT COUNT(*) FROM LANCAMENTO_REST WHERE CD_COMANDA BETWEEN 731500 AND 731599 "
                      "OR CD_LOCAL_REST BETWEEN 731500 AND 731599 OR CD_CLIENTE BETWEEN 7315000 AND 7315999) || '/' || "
                      "(SELECT COUNT(*) FROM ITENS_LANCAMENTO_REST WHERE CD_PRODUTO LIKE 'RST%') || '/' || "
                      "(SELECT COUNT(*) FROM ITENS_LANCAMENTO_REST_COMP WHERE CD_PRODUTO_COMPLEMENTO BETWEEN 731500 AND 731599) || '/' || "
                      "(SELECT COUNT(*) FROM CONTROLE_CLIENTE_REST WHERE CD_CONTROLE_CLIENTE_REST NOT IN (731501, 731502) "
                      "AND (CD_CLIENTE BETWEEN 7315000 AND 7315999 OR NO_CLIENTE LIKE 'RST %')) || '/' || "
                      "(SELECT COUNT(*) FROM COMESA_CODIGO_BARRA_ITEM WHERE COMESA BETWEEN 731500 AND 731599)");
    }
    // Lists the blocked tabs and tables of the fixture range in ascending order, as one text that
    // can be compared in a single check.
    static std::string blocked() {
        const auto tabs = rowsOf("SELECT CD_COMANDA FROM COMANDA WHERE CD_COMANDA BETWEEN 731500 AND 731599 "
                                 "AND AO_BLOQUEADA = 'S' ORDER BY 1");
        const auto tables = rowsOf("SELECT CD_LOCAL_REST FROM LOCAL_REST WHERE CD_LOCAL_REST BETWEEN 731500 AND 731599 "
                                   "AND AO_BLOQUEADA = 'S' ORDER BY 1");
        std::string out = "tabs:";
        for (const auto& t : tabs) out += " " + t;
        out += " tables:";
        for (const auto& t : tables) out += " " + t;
        return out;
    }
};

TEST_F(Uploads, CustomersAreLinkedToTabs) {
    LogTail log;
    // Two links: one with a customer and a name holding an apostrophe, quotes and an accent, and
    // one with no customer at all.
    const auto r = service_->post("SincronizarControleClienteComanda",
                                  vinculos({{"7315001", "731502", "RST D'ÁVILA \"CHEF\"", "Mesa da janela", ""},
                                            {"", "731503", "RST SEM CADASTRO", "", ""}}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue()) << r.body;
    // The new control codes are read back through the tabs they were linked to.
    const std::string um = link("731502");
    const std::string dois = link("731503");
    ASSERT_NE(um, "null");
    ASSERT_NE(dois, "null");
    EXPECT_LT(std::stoll(um), std::stoll(dois)) << "codes drawn in array order";
    // The name is stored unchanged; the empty customer and dynamic fields come back as NULL.
    EXPECT_EQ(rowsOf("SELECT CD_CLIENTE, NO_CLIENTE, DINAMICO1, DINAMICO2 FROM CONTROLE_CLIENTE_REST "
                     "WHERE CD_CONTROLE_CLIENTE_REST IN (?, ?) ORDER BY CD_CONTROLE_CLIENTE_REST",
                     {text(um), text(dois)}),
              (std::vector<std::string>{"7315001|RST D'ÁVILA \"CHEF\"|Mesa da janela|null",
                                        "null|RST SEM CADASTRO|null|null"}));
    // Only one commit line, naming the last tab of the upload.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{kOpeningLancamento, "Commit - Comanda 731503 atualizado com êxito !",
                                                     "Processo Finalizado.", kHyphens}));
}

TEST_F(Uploads, FailingLinkLeavesNothingWritten) {
    struct Case {
        Vinculo second;
        const char* why;
    };
    // Each case pairs a valid first link with an invalid second one; nothing from the first may
    // remain either, so the whole upload is one transaction.
    const Case cases[] = {
        {{"7315002", "comanda-x", "RST DOIS", "", ""}, "a tab code that is no number"},
        {{"cliente", "731503", "RST DOIS", "", ""}, "a customer code that is no number"},
        {{"7315002", "731503", std::string(101, 'N'), "", ""}, "a name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LogTail log;
        const auto r = service_->post("SincronizarControleClienteComanda",
                                      vinculos({{"7315001", "731502", "RST UM", "", ""}, c.second}));
        ASSERT_EQ(r.status, 200) << r.body;
        // A failure still answers with status 200, with false as the result.
        EXPECT_TRUE(r.result().IsFalse()) << r.body;
        EXPECT_EQ(link("731502"), "null");
        EXPECT_EQ(link("731503"), "null");
        EXPECT_EQ(written(), "0/0/0/0/0");
        const auto lines = log.lines();
        // Opening, error and separator only: neither the commit line nor the "Processo
        // Finalizado." line appears.
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], kOpeningLancamento);
        EXPECT_EQ(lines[1].rfind("Erro: ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], kHyphens);
    }
}

TEST_F(Uploads, LaunchesWithAndWithoutComplementsAndLinks) {
    LogTail log;
    // Three launches: a linked tab with two dishes, a table with no dishes, and an unlinked tab
    // whose only dish has a complement.
    const auto r = service_->post(
        "SincronizarLancamento",
        lancamentos({
            // A linked tab: two dishes, the first with two complements.
            {"7315001", "731501", "",
             {{"RST1", "1,5", "731501", "731501", "sem sal, 'bem passado'", "N", {"731501", "731502"}},
              {"RST2", "2", "", "", "", "S", {}}}},
            // A table, no tab and no dish.
            {"", "", "731503", {}},
            // A tab that has no customer.
            {"7315002", "731502", "731501", {{"RST1", "0.25", "731501", "", "", "", {"731501"}}}},
        }));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue()) << r.body;

    const auto launches = rowsOf(
        "SELECT CD_LANCAMENTO_REST, CD_CLIENTE, CD_COMANDA, CD_LOCAL_REST, CD_CONTROLE_CLIENTE_REST FROM LANCAMENTO_REST "
        "WHERE CD_COMANDA BETWEEN 731500 AND 731599 OR CD_LOCAL_REST BETWEEN 731500 AND 731599 ORDER BY CD_LANCAMENTO_REST");
    ASSERT_EQ(launches.size(), 3u) << ::testing::PrintToString(launches);
    // The first column is the launch code drawn by the database; the checks below build on it
    // because its value is not known in advance.
    auto code = [&](std::size_t i) { return launches[i].substr(0, launches[i].find('|')); };
    // CD_CONTROLE_CLIENTE_REST comes from the tab's link, not from the upload.
    EXPECT_EQ(launches[0], code(0) + "|7315001|731501|null|731501") << "the tab's customer goes with the launch";
    // The empty customer and tab codes are stored as NULL.
    EXPECT_EQ(launches[1], code(1) + "|null|null|731503|null");
    EXPECT_EQ(launches[2], code(2) + "|7315002|731502|731501|null") << "an unlinked tab: no customer";

    const auto dishes = rowsOf("SELECT CD_ITENS_LANCAMENTO_REST, CD_LANCAMENTO_REST, CD_PRODUTO, QUANTIDADE, CD_LOCAL_REST, "
                               "CD_OPERADOR, OBSERVACAO, AO_CORTESIA FROM ITENS_LANCAMENTO_REST WHERE CD_PRODUTO LIKE 'RST%' "
                               "ORDER BY CD_ITENS_LANCAMENTO_REST");
    ASSERT_EQ(dishes.size(), 3u) << ::testing::PrintToString(dishes);
    auto dishCode = [&](std::size_t i) { return dishes[i].substr(0, dishes[i].find('|')); };
    // The quantity "1,5" is stored as 1,5. The note keeps its comma and its single quotes.
    EXPECT_EQ(dishes[0], dishCode(0) + "|" + code(0) + "|RST1|1,5|731501|731501|sem sal, 'bem passado'|N");
    // The empty table, operator and note of the second dish come back as NULL.
    EXPECT_EQ(dishes[1], dishCode(1) + "|" + code(0) + "|RST2|2|null|null|null|S");
    // "0.25" comes back as 0,25, so the point is also taken as a decimal mark. The empty courtesy
    // flag is stored as NULL.
    EXPECT_EQ(dishes[2], dishCode(2) + "|" + code(2) + "|RST1|0,25|731501|null|null|null");

    // Each complement row points at its own dish: two for the first dish and one for the third.
    EXPECT_EQ(rowsOf("SELECT CD_ITENS_LANCAMENTO_REST, CD_PRODUTO_COMPLEMENTO FROM ITENS_LANCAMENTO_REST_COMP "
                     "WHERE CD_PRODUTO_COMPLEMENTO BETWEEN 731500 AND 731599 ORDER BY 1, 2"),
              (std::vector<std::string>{dishCode(0) + "|731501", dishCode(0) + "|731502", dishCode(2) + "|731501"}));
    // The commit line names only the last launch's code.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{kOpeningLancamento, "Commit - Lançamento " + code(2) + " atualizado com êxito !",
                                                     "Processo Finalizado.", kHyphens}));

    // The uploads do not look at a tab's status: a blocked tab takes a launch all the same.
    const auto blockedTab = service_->post("SincronizarLancamento", lancamentos({{"", "731503", "", {}}}));
    // Tab 731503 is blocked in the fixture, yet the launch is accepted.
    EXPECT_TRUE(blockedTab.result().IsTrue()) << blockedTab.body;
}

TEST_F(Uploads, FailingLaunchLeavesNothingWritten) {
    struct Case {
        Prato last;
        const char* error;  // start of the error text, "" for the database's own
        const char* why;
    };
    // A quantity or list error is caught with its own message. A bad dish, a bad complement or a
    // note too long fails in the database, so only the "Erro: " start is checked.
    const Case cases[] = {
        {{"RST2", "dois", "", "", "", "", {}}, R"("dois" is not a valid number)", "a quantity that is no number"},
        {{"RST2", "1,5,0", "", "", "", "", {}}, R"("1,5,0" is not a valid number)", "two decimal marks"},
        {{"RST-NAO-EXISTE", "1", "", "", "", "", {}}, "", "an unknown dish"},
        {{"RST2", "1", "", "", "", "", {"731599"}}, "", "an unknown complement"},
        {{"RST2", "1", "", "", std::string(401, 'x'), "", {}}, "", "a note too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LogTail log;
        // The bad dish is the last dish of the second launch, after one valid launch and one valid
        // dish, so everything written before it must be rolled back.
        const auto r = service_->post(
            "SincronizarLancamento",
            lancamentos({{"7315001", "731501", "", {{"RST1", "1", "731501", "731501", "", "N", {"731501"}}}},
                         {"7315001", "731502", "", {{"RST1", "1", "", "", "", "", {}}, c.last}}}));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsFalse()) << r.body;
        EXPECT_EQ(written(), "0/0/0/0/0");
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], kOpeningLancamento);
        EXPECT_EQ(lines[1].rfind(std::string("Erro: ") + c.error, 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], kHyphens);
    }
}

TEST_F(Uploads, NullEmptyAndMalformedUploads) {
    struct Method {
        const char* name;
        // A reference to the namespace constants, which outlive the array.
        const std::string& opening;
        std::string empty;
        // Written with two spaces, where the code of the last item would stand.
        const char* commit;  // of an empty list
    };
    const Method methods[] = {
        {"SincronizarControleClienteComanda", kOpeningLancamento, vinculos({}), "Commit - Comanda  atualizado com êxito !"},
        {"SincronizarLancamento", kOpeningLancamento, lancamentos({}), "Commit - Lançamento  atualizado com êxito !"},
        {"SincronizarFechamentoRestaurante", kOpeningFechamento, fechamentos({}),
         "Commit - Fechamento Restaurante  solicitado com êxito !"},
    };
    for (const auto& m : methods) {
        SCOPED_TRACE(m.name);
        {
            LogTail log;
            // A "null" body gives false and logs only the opening line.
            const auto r = service_->post(m.name, "null");
            ASSERT_EQ(r.status, 200) << r.body;
            EXPECT_TRUE(r.result().IsFalse());
            EXPECT_EQ(log.lines(), (std::vector<std::string>{m.opening})) << "no line for a missing list";
        }
        {
            LogTail log;
            const auto r = service_->post(m.name, m.empty);
            ASSERT_EQ(r.status, 200) << r.body;
            // The end of the log is compared by its last three lines, so anything logged between
            // the opening and the commit does not matter.
            EXPECT_TRUE(r.result().IsTrue()) << "an empty list commits an empty transaction";
            const auto lines = log.lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), m.opening);
            EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
                      (std::vector<std::string>{m.commit, "Processo Finalizado.", kHyphens}));
        }
        // Not the method's list: the method's error line and the silent abort.
        for (const char* body : {R"({"type":"utInventario_conferido.TListaInventario_conferido","id":1,"fields":{}})",
                                 R"({"type":"utLancamento.TListaLancamento","id":1,"fields":{"FListaLancamento":[1]}})",
                                 "[1,2,3]", R"("texto")"}) {
            // Each body parses as JSON but is not the method's list: another type, a list holding
            // a number, a bare array and a string.
            SCOPED_TRACE(body);
            LogTail log;
            const auto r = service_->post(m.name, body);
            EXPECT_EQ(r.status, 500) << r.body;
            // The answer is 500 with "Operation aborted". The log holds the opening and a line
            // that starts with the method name and " - Erro:".
            EXPECT_EQ(r.error(), "Operation aborted");
            const auto lines = log.lines();
            ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
            EXPECT_EQ(lines[0], m.opening);
            EXPECT_EQ(lines[1].rfind(std::string(m.name) + " - Erro:", 0), 0u) << lines[1];
        }
        // Refused before the method runs.
        for (const char* body : {"[1,2", R"({"_parameters":["a","b"]})"}) {
            // A truncated array and a parameter list of the wrong length are refused with 400, and
            // nothing is logged.
            SCOPED_TRACE(body);
            LogTail log;
            const auto r = service_->post(m.name, body);
            EXPECT_EQ(r.status, 400) << r.body;
            EXPECT_TRUE(log.lines().empty());
        }
    }
    // None of the calls above wrote anything.
    EXPECT_EQ(written(), "0/0/0/0/0");
}

TEST_F(Uploads, BillClosingBlocksByNumberAsTheParameterSays) {
    struct Case {
        std::optional<std::string> tipo;
        const char* blocked;  // besides the fixture's blocked tabs 731503, 731504 and table 731502
    };
    // Numbers 731501 (two tabs, a table) and 731590 (tab 731505, table 731505).
    const Case cases[] = {
        {"C", "tabs: 731501 731503 731504 731505 731507 tables: 731502"},
        {"A", "tabs: 731501 731503 731504 731505 731507 tables: 731502"},
        {"M", "tabs: 731503 731504 tables: 731501 731502 731505"},
        {"", "tabs: 731503 731504 tables: 731502"},
        {"c", "tabs: 731503 731504 tables: 731502"},
        {std::nullopt, "tabs: 731503 731504 tables: 731502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipo ? "'" + *c.tipo + "'" : "missing");
        // The rows are rebuilt for every case, because the previous case left tabs and tables
        // blocked.
        run(fixtures::kDrop);
        run(fixtures::kRows);
        // A missing value (std::nullopt) sets the parameter's row aside under another key, so the
        // service finds no such key.
        setParametro(kTipoControle, c.tipo);
        LogTail log;
        const auto r = service_->post("SincronizarFechamentoRestaurante",
                                      fechamentos({{"S", "N", "4", {"731501"}}, {"N", "S", "", {"731590"}}}));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsTrue()) << r.body;
        EXPECT_EQ(blocked(), c.blocked);

        // Two requests, two codes; each item carries its own request's code.
        const auto requests = rowsOf(
            "SELECT C.CODIGO, I.COMESA, C.AO_MOBILE, C.AO_COBRA_COUVERT, C.AO_COBRA_TX, C.QTD_PESSOA, "
            "CASE WHEN C.DT_GERACAO > LOCALTIMESTAMP(0) - interval '1 hour' THEN 'agora' END "
            "FROM COMESA_CODIGO_BARRA C JOIN COMESA_CODIGO_BARRA_ITEM I ON I.CODIGO = C.CODIGO "
            "WHERE I.COMESA BETWEEN 731500 AND 731599 ORDER BY I.COMESA");
        ASSERT_EQ(requests.size(), 2u) << ::testing::PrintToString(requests);
        const std::string first = requests[0].substr(0, requests[0].find('|'));
        const std::string second = requests[1].substr(0, requests[1].find('|'));
        // Both codes start with "@$" and go on with a number, and the second number is the greater
        // one.
        EXPECT_EQ(first.rfind("@$", 0), 0u) << first;
        EXPECT_EQ(second.rfind("@$", 0), 0u) << second;
        EXPECT_LT(std::stoll(first.substr(2)), std::stoll(second.substr(2)));
        // AO_MOBILE is always S. The columns read cover then fee, so "S","N" sent comes back as
        // N|S. The empty count of people becomes null.
        EXPECT_EQ(requests[0], first + "|731501|S|N|S|4|agora");
        EXPECT_EQ(requests[1], second + "|731590|S|S|N|null|agora");

        const auto lines = log.lines();
        std::vector<std::string> expected{kOpeningFechamento};
        // Only the missing parameter adds this log line; an empty or unknown value logs nothing.
        if (!c.tipo) expected.push_back("Parâmetro não encontrado : \"AO_TIPO_CONTROLE_RESTAURANTE\"");
        // The commit line names the code of the second request only.
        expected.insert(expected.end(), {"Commit - Fechamento Restaurante " + second + " solicitado com êxito !",
                                         "Processo Finalizado.", kHyphens});
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(Uploads, FailingBillClosingLeavesNothingWritten) {
    // With "C", a closing that succeeded would block the tabs of 731501; the unchanged blocked
    // list proves the rollback.
    setParametro(kTipoControle, "C");
    struct Case {
        Fechamento second;
        const char* why;
    };
    const Case cases[] = {
        {{"S", "S", "2", {"731502", "mesa 3"}}, "a number that is no number"},
        {{"S", "S", "duas", {"731502"}}, "a count of people that is no number"},
        {{"SIM", "S", "2", {"731502"}}, "a flag too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LogTail log;
        const auto r = service_->post("SincronizarFechamentoRestaurante",
                                      fechamentos({{"S", "N", "4", {"731501"}}, c.second}));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsFalse()) << r.body;
        EXPECT_EQ(blocked(), "tabs: 731503 731504 tables: 731502") << "no tab blocked";
        EXPECT_EQ(written(), "0/0/0/0/0");
        // No request header is left without items.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM COMESA_CODIGO_BARRA C WHERE NOT EXISTS "
                         "(SELECT 1 FROM COMESA_CODIGO_BARRA_ITEM I WHERE I.CODIGO = C.CODIGO)"),
                  "0");
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], kOpeningFechamento);
        EXPECT_EQ(lines[1].rfind("Erro: ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], kHyphens);
    }
}

TEST_F(Uploads, StatusOfTabsAndTables) {
    struct Case {
        const char* mov;
        const char* tipo;
        const char* codigo;
        const char* obriga;  // AO_OBRIGA_VINCULO_COMANDA_CLIENTE
        const char* expected;
    };
    // An empty expected text means the check passes; a filled one is the message sent back to the
    // device.
    const Case cases[] = {
        {"LANCAMENTO", "C", "731599", "N", "Comanda não encontrada"},
        {"LANCAMENTO", "C", "731590", "N", "Comanda não encontrada"},  // a number, not a code
        {"LANCAMENTO", "C", "731501", "S", ""},                        // linked
        {"LANCAMENTO", "A", "731504", "N", "Comanda bloqueada"},       // linked and blocked
        {"LANCAMENTO", "C", "731502", "S", "Comanda não vinculada ao cliente"},
        {"LANCAMENTO", "C", "731502", "N", ""},
        {"LANCAMENTO", "C", "731503", "S", "Comanda não vinculada ao cliente"},  // unlinked and blocked
        {"LANCAMENTO", "A", "731503", "N", ""},                                  // the block is not looked at
        {"LANCAMENTO", "C", "731503", "s", ""},
        {"LANCAMENTO", "M", "731501", "S", ""},
        {"LANCAMENTO", "M", "731502", "N", "Mesa bloqueada"},
        {"LANCAMENTO", "M", "731505", "N", ""},  // no block flag at all
        {"LANCAMENTO", "M", "731590", "N", "Mesa não encontrada"},
        {"LANCAMENTO", "X", "não é código", "S", ""},  // no look-up at all
        {"LANCAMENTO", "", "731503", "S", ""},
        {"VINCULO", "C", "731599", "N", "Comanda não encontrada"},
        {"VINCULO", "M", "731501", "N", "Comanda já vinculada ao cliente"},  // always a tab
        {"VINCULO", "", "731504", "N", "Comanda já vinculada ao cliente"},   // linked and blocked
        {"VINCULO", "C", "731503", "S", "Comanda bloqueada"},                // unlinked and blocked
        {"VINCULO", "C", "731502", "S", ""},
        {"FECHAMENTO", "C", "731503", "S", ""},
        {"lancamento", "C", "731599", "S", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mov) + " " + c.tipo + " " + c.codigo + " obriga=" + c.obriga);
        // The link parameter is set again for each case; lower-case "s" behaves like "N".
        setParametro(kObrigaVinculo, c.obriga);
        LogTail log;
        // The parameters are the movement, the kind (tab or table) and the code; the answer is a
        // string.
        const auto r = service_->call("VerificaStatusComandaMesa", {c.mov, c.tipo, c.codigo});
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_TRUE(r.result().IsString()) << r.body;
        EXPECT_EQ(std::string(r.result().GetString()), c.expected);
        // A status check never writes to the log.
        EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
    }
    // No status check wrote anything.
    EXPECT_EQ(written(), "0/0/0/0/0");

    // A code is a value: a quote cannot widen the look-up; the database's refusal reaches the device.
    const auto r = service_->call("VerificaStatusComandaMesa", {"VINCULO", "C", "731599' OR '1'='1"});
    // The quoted text is looked up as a plain code; the earlier not-found case answers with a text
    // and status 200, while this one fails with 500.
    EXPECT_EQ(r.status, 500) << r.body;
}

TEST_F(Uploads, BillNoticeToTheDesk) {
    // The operator the notice goes to is read from the database parameter. An empty value stands
    // for NULL in the stored row.
    const std::string destino = scalar("SELECT F_VERIFICA_PARAMETRO('CD_OPERADOR_MOBILE_AVISO') FROM DUAL");
    LogTail log;
    auto r = service_->call("SolicitaFechamentoRestaurante", {"731501", "Mesa 4 pede a conta"});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue()) << r.body;
    // The key, type and customer of the stored notice are NULL; the origin is the tab code given.
    EXPECT_EQ(rowsOf("SELECT CHAVE, CD_OPERADOR_ORIGEM, MENSAGEM, TIPO, CD_OPERADOR_DESTINO, CD_CLIENTE "
                     "FROM MENSAGEM_AVISO_MOBILE WHERE CD_OPERADOR_ORIGEM = '731501'"),
              (std::vector<std::string>{"null|731501|Mesa 4 pede a conta|null|" + (destino.empty() ? "null" : destino) +
                                        "|null"}));
    EXPECT_TRUE(log.lines().empty());

    // The procedure refuses a notice without a message: false, and nothing in the log.
    r = service_->call("SolicitaFechamentoRestaurante", {"731502", ""});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse()) << r.body;
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
    // The refused notice leaves no row for its origin.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM MENSAGEM_AVISO_MOBILE WHERE CD_OPERADOR_ORIGEM = '731502'"), "0");
}

}  // namespace
}  // namespace restaurant_test
