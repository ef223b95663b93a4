// The download frame on its reference member, the customer download: modes and paging, the JSON
// shape, nested addresses and contacts, the final consumer, the log lines, and the operator code
// that stands as a number in the statement.
#include <algorithm>
#include <map>
#include <set>

#include "shared_fixtures.h"
#include "harness.h"

namespace e2e {
namespace {

using syncservice::db::Value;


// Shared suite for the customer download. The data is loaded and the service started once for all
// tests. The final consumer's code and display name are read from the database here, so later
// expectations can put that customer in its place without hard-coding it.
class Customers : public ServiceSuite<Customers> {
protected:
    static void SetUpTestSuite() {
        // Drop runs first so leftovers from an earlier run cannot collide with the operator and
        // customer rows inserted next.
        run(fixtures::kDrop);
        run(fixtures::kOperators);
        run(fixtures::kCustomers);
        startService();
        // The final consumer's code comes from a parameter function, not from the inserted rows.
        // Every expectation that mentions the consumer uses this value.
        consumer_ = scalar("SELECT F_VERIFICA_PARAMETRO('COD_CLIENTE_CONSUMIDOR') FROM DUAL");
        // Binds the code as text and builds first name, a blank, then surname. LogLinesOfEachMode
        // expects "Obtendo Cliente: " followed by exactly this string.
        consumerName_ = scalar("SELECT NO_CLIENTE||' '||SOBRENOME FROM CLIENTE WHERE CD_CLIENTE = ?", {Value::text(consumer_)});
    }
    static void TearDownTestSuite() { stopService(fixtures::kDrop); }

    // Calls GetJSONListaCliente with a fixed date, the operator, the mode and the page bounds.
    // Under mode "I" the bounds pick rows inicio..fim, counted from 1 and inclusive. The "0"
    // defaults serve the modes that ignore the bounds.
    static Response list(std::string_view operador, std::string_view tipo, std::string_view inicio = "0",
                         std::string_view fim = "0") {
        return service_->call("GetJSONListaCliente", {"01/01/2026", operador, tipo, inicio, fim});
    }
    // Collects FCd_Cliente of every FListaCliente record in response order, so comparing vectors
    // checks the ordering as well as the members.
    static std::vector<std::string> codes(const Response& r) { return column(r, "FListaCliente", "FCd_Cliente"); }
    // Operator 730501's customers in customer-code order: the final consumer comes first
    // (its code is smaller than the fixtures').
    static std::vector<std::string> all() { return {consumer_, "7305001", "7305002", "7305003"}; }
    // Written once in SetUpTestSuite and then only read by the tests.
    static inline std::string consumer_, consumerName_;
};

// The rows in order are the consumer, 7305001, 7305002 and 7305003. Under "I", bounds 2..3 take
// the second and third rows, 7305001 and 7305002. 4..9 is clipped at the end and gives only
// 7305003.
TEST_F(Customers, ModesPageTheCustomerCodeOrder) {
    ASSERT_FALSE(consumer_.empty()) << "the stand-in names a final consumer";
    // all() puts the consumer first, which holds only if its code sorts below the first customer
    // code.
    ASSERT_LT(std::stoll(consumer_), 7305001);
    struct Case {
        const char* tipo;
        const char* inicio;
        const char* fim;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"I", "1", "100", all()},
        {"I", "2", "3", {"7305001", "7305002"}},
        {"I", "4", "4", {"7305003"}},
        {"I", "4", "9", {"7305003"}},
        {"", "2", "3", all()},   // any mode but "T" and "I" returns every row
        {"X", "0", "0", all()},
        {"i", "2", "2", all()},  // modes are case-sensitive
    };
    for (const auto& c : cases) {
        // Labels each failure with the mode in quotes and its bounds, so an empty mode is still
        // visible.
        SCOPED_TRACE(std::string("vTipo=\"") + c.tipo + "\" " + c.inicio + ".." + c.fim);
        const auto r = list("730501", c.tipo, c.inicio, c.fim);
        // The status is checked before codes() parses the body, so a refused call reports its body
        // instead of a parse failure.
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(codes(r), c.expected);
    }
}

// Mode "T" answers with one record whose FQtd_Registro holds the row count, 4 for operator 730501
// with the consumer included. Its code is empty and its nested lists are null.
TEST_F(Customers, CountModeGivesOneRecordWithTheRowCount) {
    const auto r = list("730501", "T", "2", "3");  // the count ignores the page bounds
    ASSERT_EQ(r.status, 200) << r.body;
    const auto& recs = records(r.result(), "FListaCliente");
    ASSERT_EQ(recs.Size(), 1u);
    EXPECT_EQ(field(recs[0], "FQtd_Registro"), "4");
    EXPECT_EQ(field(recs[0], "FCd_Cliente"), "");
    EXPECT_TRUE(recs[0]["fields"]["FEnderecoCliente"].IsNull());
    EXPECT_TRUE(recs[0]["fields"]["FContatoCliente"].IsNull());
}

// Four rows and a window starting at row 5 select nothing. The answer is then a result array
// holding one JSON null, not an empty list, so the whole body is compared.
TEST_F(Customers, AWindowPastTheEndIsJsonNull) {
    const auto r = list("730501", "I", "5", "100");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, R"({"result":[null]})");
}

TEST_F(Customers, PageWireFormIsExact) {
    // A customer without surname, addresses or contacts: empty texts, null lists, ids 1 and 2.
    const auto r = list("730501", "I", "3", "3");
    ASSERT_EQ(r.status, 200) << r.body;
    // The exact body fixes the field order and the numbering: the list object has id 1 and its
    // record id 2. FNome_Cliente "BETA " keeps the blank joined before the empty surname.
    // FLimite_Desconto is "0", not empty.
    EXPECT_EQ(r.body,
              R"({"result":[{"type":"utCliente.TListaCliente","id":1,"fields":{"FListaCliente":[)"
              R"({"type":"utCliente.TCliente","id":2,"fields":{"FCd_Cliente":"7305002","FCd_Categoria":"7305",)"
              R"("FDs_Categoria":"FRAMES VAREJO","FNome_Cliente":"BETA ","FApelido":"","FCPF":"","FTelefone":"",)"
              R"("FCelular":"","FEmail":"","FConsumidorFinal":"N","FTabela_Preco":"","FQtd_Registro":"",)"
              R"("FLimite_Desconto":"0","FEnderecoCliente":null,"FContatoCliente":null}}]}}]})");
}

TEST_F(Customers, NestedAddressesAndContactsBelongToTheirCustomer) {
    const auto r = list("730501", "I", "1", "100");
    ASSERT_EQ(r.status, 200) << r.body;
    // Records are indexed by code because the test does not pin the order of the records. Each
    // code is expected to be unique, so four entries means four distinct customers.
    std::map<std::string, const rapidjson::Value*> byCode;
    for (const auto& c : records(r.result(), "FListaCliente").GetArray()) byCode[field(c, "FCd_Cliente")] = &c;
    ASSERT_EQ(byCode.size(), 4u);

    const auto& alfa = *byCode["7305001"];
    EXPECT_EQ(field(alfa, "FNome_Cliente"), "ALFA UM");
    // The discount limit uses a decimal comma.
    EXPECT_EQ(field(alfa, "FLimite_Desconto"), "7,25");
    EXPECT_EQ(field(alfa, "FTabela_Preco"), "3");
    EXPECT_EQ(field(alfa, "FDs_Categoria"), "FRAMES VAREJO");
    const auto& enderecos = alfa["fields"]["FEnderecoCliente"];
    ASSERT_TRUE(enderecos.IsArray());
    std::map<std::string, const rapidjson::Value*> byStreet;
    // Addresses are keyed by their formatted street text, since their order within the list is not
    // asserted.
    for (const auto& e : enderecos.GetArray()) byStreet[field(e, "FDs_Endereco")] = &e;
    ASSERT_EQ(byStreet.size(), 2u);
    ASSERT_TRUE(byStreet.count("RUA DAS ACÁCIAS, 12")) << "street, comma, blank, number";
    ASSERT_TRUE(byStreet.count("ESTRADA SEM NÚMERO")) << "no number: the street alone";
    const auto& withNumber = *byStreet["RUA DAS ACÁCIAS, 12"];
    // The address id is generated, so it is compared with the NREG read back from ENDERECO for the
    // numbered address.
    EXPECT_EQ(field(withNumber, "FCd_Endereco"),
              scalar("SELECT NREG FROM ENDERECO WHERE CD_CLIENTE = 7305001 AND NR_ENDERECO = '12'"));
    EXPECT_EQ(field(withNumber, "FCd_Cliente"), "7305001");
    EXPECT_EQ(field(withNumber, "FBairro"), "CENTRO");
    EXPECT_EQ(field(withNumber, "FCidade"), "SANTOS");
    EXPECT_EQ(field(withNumber, "FCEP"), "11010000");
    EXPECT_EQ(field(withNumber, "FEstado"), "SP");
    EXPECT_EQ(field(withNumber, "FPonto_Ref"), "AO LADO DO BANCO");
    EXPECT_EQ(field(withNumber, "FTp_Endereco"), "7305");
    EXPECT_EQ(field(withNumber, "FDs_Tipo_Endereco"), "FRAMES ENTREGA");
    EXPECT_EQ(field(*byStreet["ESTRADA SEM NÚMERO"], "FCEP"), "");

    // Each contact becomes "name|phone|extension|email" in a set, so the order does not matter.
    // Missing values show up as empty parts: "FINANCEIRO ALFA|||".
    std::set<std::string> contatos;
    for (const auto& c : alfa["fields"]["FContatoCliente"].GetArray()) {
        EXPECT_EQ(field(c, "FCd_Cliente"), "7305001");
        contatos.insert(field(c, "FNo_Contato") + "|" + field(c, "FTelefone") + "|" + field(c, "FRamal") + "|" +
                        field(c, "FEmail"));
    }
    EXPECT_EQ(contatos, (std::set<std::string>{"COMPRAS ALFA|(11) 4000-0001|21|compras@frames.test",
                                               "FINANCEIRO ALFA|||"}));

    const auto& gama = *byCode["7305003"];
    EXPECT_EQ(field(gama, "FNome_Cliente"), "GAMA D'ÁGUA");
    EXPECT_EQ(field(gama, "FDs_Categoria"), "FRAMES ATACADO");
    // A customer without addresses gets null, not an empty array, as in the count record.
    EXPECT_TRUE(gama["fields"]["FEnderecoCliente"].IsNull());
    ASSERT_TRUE(gama["fields"]["FContatoCliente"].IsArray());
    ASSERT_EQ(gama["fields"]["FContatoCliente"].Size(), 1u);
    EXPECT_EQ(field(gama["fields"]["FContatoCliente"][0], "FNo_Contato"), "CONTATO GAMA");
    // The contact id is also generated and is checked against CONTATO's NREG.
    EXPECT_EQ(field(gama["fields"]["FContatoCliente"][0], "FCd_Contato"),
              scalar("SELECT NREG FROM CONTATO WHERE CD_CLIENTE = 7305003"));
}

TEST_F(Customers, ACustomerInTwoCategoriesCarriesItsNestedRowsOnBothRecords) {
    // Linked twice to one operator under two categories: the union keeps both rows, and both
    // records must carry the customer's addresses and contacts.
    run("INSERT INTO CLIENTE_CATEGORIA_OPERADOR (CD_CATEGORIA, CD_OPERADOR, CD_CLIENTE, AO_MOBILE) VALUES "
        "(7305, 730502, 7305001, 'S'), (7306, 730502, 7305001, 'S')");
    // Operator 730502 owns no customers of its own, so the only customer-specific rows in its list
    // come from the two links inserted just above.
    const auto r = list("730502", "I", "1", "100");
    // The links are deleted before any ASSERT can return early, so a failure cannot leave them
    // behind for later tests.
    run("DELETE FROM CLIENTE_CATEGORIA_OPERADOR WHERE CD_OPERADOR = 730502");
    ASSERT_EQ(r.status, 200) << r.body;
    std::set<std::string> categories;
    for (const auto& c : records(r.result(), "FListaCliente").GetArray()) {
        // Only 7305001's two records are checked. Each must carry the full 2 addresses and 2
        // contacts, not a share of them.
        if (field(c, "FCd_Cliente") != "7305001") continue;
        categories.insert(field(c, "FCd_Categoria"));
        ASSERT_TRUE(c["fields"]["FEnderecoCliente"].IsArray());
        EXPECT_EQ(c["fields"]["FEnderecoCliente"].Size(), 2u);
        ASSERT_TRUE(c["fields"]["FContatoCliente"].IsArray());
        EXPECT_EQ(c["fields"]["FContatoCliente"].Size(), 2u);
    }
    EXPECT_EQ(categories, (std::set<std::string>{"7305", "7306"}));
}

TEST_F(Customers, FinalConsumerIsInEveryOperatorsList) {
    // 730502 has no customers of its own; 739999 is no operator at all.
    for (const char* operador : {"730501", "730502", "739999"}) {
        SCOPED_TRACE(operador);
        // "X" is neither "T" nor "I", so the list comes unpaged.
        const auto r = list(operador, "X");
        ASSERT_EQ(r.status, 200) << r.body;
        int consumers = 0;
        for (const auto& c : records(r.result(), "FListaCliente").GetArray()) {
            // Exactly one record per operator may be the consumer, with "S", category "-1" and
            // "CONSUMIDOR FINAL". Every other record must say "N".
            if (field(c, "FCd_Cliente") == consumer_) {
                ++consumers;
                EXPECT_EQ(field(c, "FConsumidorFinal"), "S");
                EXPECT_EQ(field(c, "FCd_Categoria"), "-1");
                EXPECT_EQ(field(c, "FDs_Categoria"), "CONSUMIDOR FINAL");
            } else {
                EXPECT_EQ(field(c, "FConsumidorFinal"), "N");
            }
        }
        EXPECT_EQ(consumers, 1);
    }
}

TEST_F(Customers, OperatorCodeThatIsNoNumberIsRefused) {
    for (const char* code : {"abc", "1 OR 1=1", "1' OR '1'='1", "", "1.5", "-", "730501; DROP TABLE CLIENTE"}) {
        SCOPED_TRACE(std::string("vCd_Operador=\"") + code + "\"");
        // A new LogTail per case, so lines() covers only this call and must stay empty for a
        // refused code.
        LogTail log;
        const auto r = list(code, "I", "1", "100");
        EXPECT_EQ(r.status, 400) << r.body;
        // The error text must name the offending parameter, vCd_Operador.
        EXPECT_NE(r.error().find("vCd_Operador"), std::string::npos) << r.body;
        EXPECT_TRUE(log.lines().empty()) << "nothing ran, nothing was logged";
    }
    // The row is still there after the case carrying "DROP TABLE CLIENTE".
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CLIENTE WHERE CD_CLIENTE = 7305001"), "1");
}

TEST_F(Customers, LogLinesOfEachMode) {
    {
        LogTail log;
        // The count mode logs the total (4), then the closing line and the hyphen rule.
        ASSERT_EQ(list("730501", "T").status, 200);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Preparando para receber clientes. Total: 4",
                                                         "Cliente - Processo Finalizado.", kHyphens}));
    }
    {
        LogTail log;
        ASSERT_EQ(list("730501", "I", "1", "2").status, 200);
        // Bounds 1..2 log one "Obtendo Cliente" line per row on the page, consumer first, before
        // the closing lines.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Obtendo Cliente: " + consumerName_, "Obtendo Cliente: ALFA UM",
                                                         "Cliente - Processo Finalizado.", kHyphens}));
    }
    {
        LogTail log;
        ASSERT_EQ(list("730501", "I", "50", "60").status, 200);
        // A page past the end logs only the closing lines.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Cliente - Processo Finalizado.", kHyphens}));
    }
}

// More customers than one nested statement takes: every customer still gets exactly its own
// address and contact.
TEST_F(Customers, NestedRowsOfALargePage) {
    // Inserts 520 customers, 7305101 to 7305620, all linked to 730502. Each has one address "RUA
    // n", and only even n get a contact.
    run(R"(
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, TP_CLIENTE) SELECT 7305100 + n, 'LOTE ' || n, 7305 FROM generate_series(1, 520) n;
INSERT INTO CLIENTE_CATEGORIA_OPERADOR (CD_CATEGORIA, CD_OPERADOR, CD_CLIENTE, AO_MOBILE) SELECT 7305, 730502, 7305100 + n, 'S' FROM generate_series(1, 520) n;
INSERT INTO ENDERECO (CD_CLIENTE, TP_ENDERECO, DS_ENDERECO) SELECT 7305100 + n, 7305, 'RUA ' || n FROM generate_series(1, 520) n;
INSERT INTO CONTATO (CD_CLIENTE, NO_CONTATO) SELECT 7305100 + n, 'CONTATO ' || n FROM generate_series(1, 520) n WHERE n % 2 = 0
)");
    // Bounds 1..1000 cover all 521 rows: the 520 inserted customers plus the consumer.
    const auto r = list("730502", "I", "1", "1000");
    // The body is truncated to 500 characters in the message, since a page this large would flood
    // the output.
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 500);
    const auto& recs = records(r.result(), "FListaCliente");
    ASSERT_EQ(recs.Size(), 521u);
    int checked = 0;
    for (const auto& c : recs.GetArray()) {
        const std::string code = field(c, "FCd_Cliente");
        if (code == consumer_) continue;
        // The test recovers n from the code. 7305142 gives n 42, which is even, so it expects "RUA
        // 42" and "CONTATO 42".
        const long n = std::stol(code) - 7305100;
        const auto& enderecos = c["fields"]["FEnderecoCliente"];
        ASSERT_TRUE(enderecos.IsArray() && enderecos.Size() == 1) << code;
        EXPECT_EQ(field(enderecos[0], "FDs_Endereco"), "RUA " + std::to_string(n));
        EXPECT_EQ(field(enderecos[0], "FCd_Cliente"), code);
        const auto& contatos = c["fields"]["FContatoCliente"];
        if (n % 2 == 0) {
            ASSERT_TRUE(contatos.IsArray() && contatos.Size() == 1) << code;
            EXPECT_EQ(field(contatos[0], "FNo_Contato"), "CONTATO " + std::to_string(n));
        } else {
            // Odd n have no contact, so the list must be null rather than borrowing a neighbour's
            // row.
            EXPECT_TRUE(contatos.IsNull()) << code;
        }
        ++checked;
    }
    // Only the consumer was skipped, so all 520 inserted customers must have been checked.
    EXPECT_EQ(checked, 520);
}

}  // namespace
}  // namespace e2e
