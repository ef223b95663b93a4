// The carriers' downloads: carriers, vehicles, deliveries with items and volumes (and the mark
// that they were sent), the deliveries' customers and suppliers, and the item statement text.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/log.h"
#include "fixtures.h"
#include "harness.h"

namespace logistics_test {
namespace {

using namespace e2e;
using syncservice::db::Value;



// Copies the map's keys into a vector. A std::map iterates in key order, so the result is sorted,
// and comparisons with an expected vector do not depend on the order the service listed the
// records in.
std::vector<std::string> keys(const std::map<std::string, const rapidjson::Value*>& m) {
    std::vector<std::string> out;
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}

// The database is dropped and seeded once for the whole suite, and only then is the service
// started, so every test here reads the same fixture rows. The delivery test resets the sending
// mark it depends on itself.
class Downloads : public ServiceSuite<Downloads> {
protected:
    static void SetUpTestSuite() {
        run(kDrop);
        run(kBase);
        run(kDeliveries);
        startService();
    }
    static void TearDownTestSuite() { stopService(kDrop); }
    // Every download method takes the same five arguments: a fixed date, the carrier code, a type,
    // and a start and end. The tests use "T" to get a single count record and "I" to get a page by
    // 1-based, inclusive positions. For example, "I", "2", "3" over deliveries 171701..171704
    // gives 171702 and 171703. Any other type, such as the default "X", returns the full list.
    static Response carrier(const char* method, const char* transportadora, const char* tipo = "X",
                            const char* inicio = "0", const char* fim = "0") {
        return service_->call(method, {"13/12/2026", transportadora, tipo, inicio, fim});
    }
};

TEST_F(Downloads, CarriersThatSignInWithTheirPasswords) {
    LogTail log;
    // The carrier "0" still gets the full list. The loop further down shows that the list is the
    // same whatever carrier is passed.
    const auto r = carrier("GetJSONListaTransportadora", "0");
    ASSERT_EQ(r.status, 200) << r.body;
    auto mine = byField(r.result(), "FListaTransportadora", "FCd_Transportadora");
    // rfind(prefix, 0) == 0 is a prefix test, so only codes starting with 1717 are kept. erase
    // returns the next iterator, which keeps the loop valid while it removes entries.
    for (auto it = mine.begin(); it != mine.end();) it = it->first.rfind("1717", 0) == 0 ? std::next(it) : mine.erase(it);
    EXPECT_EQ(keys(mine), (std::vector<std::string>{"17171", "17172"})) << "inactive and password-less carriers never listed";
    const auto& um = *mine["17171"];
    EXPECT_EQ(field(um, "FNo_Transportadora"), "LGT TRANSPORTES UM");
    EXPECT_EQ(field(um, "FNo_Abreviado"), "LGT UM");
    // The password goes out exactly as stored, apostrophe included. The check at the end of the
    // test makes sure its distinctive part never appears in the log file.
    EXPECT_EQ(field(um, "FSenha"), "pw'17171-secreta") << "sent as stored: devices check the sign-in";
    EXPECT_EQ(field(um, "FPermite_Designar"), "S");
    EXPECT_EQ(field(*mine["17172"], "FPermite_Designar"), "N");
    const auto lines = log.lines();
    // Each listed carrier gets one "Obtendo" line, logged by its full name rather than its code.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo Transportadora: LGT TRANSPORTES UM"), 1);
    // Every download ends its log with the "Processo Finalizado" line followed by the hyphen
    // separator. The tests check these last two lines rather than the whole log.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Transportadora - Processo Finalizado.", kHyphens}));

    // The carrier parameter changes nothing, hostile or not.
    for (const char* other : {"17172", "", "1' OR '1'='1"}) {
        // The body must match the first response byte for byte, for another carrier, for an empty
        // code, and for a quoted OR condition alike.
        const auto again = carrier("GetJSONListaTransportadora", other);
        EXPECT_EQ(again.body, r.body) << other;
    }
    // With type "T" the first record carries only FQtd_Registro. Here that count must equal the
    // number of records the full list returned.
    const auto count = carrier("GetJSONListaTransportadora", "17171", "T");
    EXPECT_EQ(field(records(count.result(), "FListaTransportadora")[0], "FQtd_Registro"),
              std::to_string(records(r.result(), "FListaTransportadora").Size()));

    // The password never reaches the log.
    std::ifstream in(syncservice::logFilePath(), std::ios::binary);
    // The whole log file is read into memory, so the password found anywhere in it, in any line,
    // fails the test.
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str().find("17171-secreta"), std::string::npos);
}

TEST_F(Downloads, VehiclesOfTheCarriersDrivers) {
    LogTail log;
    const auto r = carrier("GetJSONListaVeiculoTransportadora", "17171");
    ASSERT_EQ(r.status, 200) << r.body;
    // Records come ordered by vehicle number. Each description is built as the plate, " - ", and
    // then brand and model.
    const auto& v = records(r.result(), "FListaVeiculoTransportadora");
    ASSERT_EQ(v.Size(), 2u);
    EXPECT_EQ(field(v[0], "FNreg_Veiculo"), "17171");
    EXPECT_EQ(field(v[0], "FDescricao"), "LGT1A11 - LGT MARCA LGT MODELO");
    EXPECT_EQ(field(v[0], "FCd_Transportadora"), "17171");
    EXPECT_EQ(field(v[1], "FNreg_Veiculo"), "17172");
    const auto lines = log.lines();
    // The log names the second vehicle by its description, not by its number.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo Veículos da transportadora: LGT2B22 - LGT MARCA LGT MODELO"), 1);
    EXPECT_EQ(lines.back(), kHyphens);
    EXPECT_EQ(lines[lines.size() - 2], "Veículos da transportadora - Processo Finalizado.");

    // Positions 2 through 2 select only the second of the two vehicles, 17172.
    const auto page = carrier("GetJSONListaVeiculoTransportadora", "17171", "I", "2", "2");
    ASSERT_EQ(records(page.result(), "FListaVeiculoTransportadora").Size(), 1u);
    EXPECT_EQ(field(records(page.result(), "FListaVeiculoTransportadora")[0], "FNreg_Veiculo"), "17172");
    // A carrier with no vehicles gets a JSON null result, not an empty array.
    EXPECT_TRUE(carrier("GetJSONListaVeiculoTransportadora", "17174").result().IsNull());
}

TEST_F(Downloads, DeliveriesWithItemsVolumesAndTheirSendingMark) {
    // Clears the sending mark on the whole fixture range, so the count and the first download
    // start from unsent deliveries whatever ran before.
    run("UPDATE LOGISTICA SET AO_MOBILE = 'N', DT_SINCRONISMO_MOBILE = NULL WHERE CD_LOGISTICA BETWEEN 171700 AND 171799");
    // The count sends nothing and marks nothing.
    {
        LogTail log;
        const auto count = carrier("GetJSONListaLogistica", "17171", "T");
        ASSERT_EQ(count.status, 200) << count.body;
        const auto& c = records(count.result(), "FListaLogistica");
        ASSERT_EQ(c.Size(), 1u);
        // The count record carries only the total. The other fields are empty strings and the item
        // list is null.
        EXPECT_EQ(field(c[0], "FQtd_Registro"), "4");
        EXPECT_EQ(field(c[0], "FCd_Logistica"), "");
        EXPECT_TRUE(c[0]["fields"]["FItensLogistica"].IsNull());
        // A count writes exactly three log lines, with no per-delivery "Obtendo" line.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Preparando para receber logísticas. Total: 4",
                                                         "Logística - Processo Finalizado.", kHyphens}));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA WHERE CD_LOGISTICA BETWEEN 171700 AND 171799 AND AO_MOBILE = 'S'"), "0");
    }

    LogTail log;
    const auto r = carrier("GetJSONListaLogistica", "17171");
    ASSERT_EQ(r.status, 200) << r.body;
    // Keyed by FCd_Logistica. Deliveries that are waiting, belong to another carrier, are
    // finished, or have no address for their type must be absent.
    const auto all = byField(r.result(), "FListaLogistica", "FCd_Logistica");
    // 171705: its address is another customer's; 171706: no address for an unknown sale type;
    // 171707 waiting, 171708 another carrier's, 171709 finished.
    EXPECT_EQ(keys(all), (std::vector<std::string>{"171701", "171702", "171703", "171704"}));
    // Stops the test before the .at lookups below if the set of keys differs.
    ASSERT_EQ(all.size(), 4u);

    const auto& venda = *all.at("171701");
    EXPECT_EQ(field(venda, "FTipo_Venda"), "V");
    EXPECT_EQ(field(venda, "FNr_Venda"), "1717001");
    EXPECT_EQ(field(venda, "FStatus"), "D");
    EXPECT_EQ(field(venda, "FTipo"), "C");
    EXPECT_EQ(field(venda, "FCd_Cliente"), "1717001");
    EXPECT_EQ(field(venda, "FNreg_Endereco"), "1717001") << "the sale's delivery address";
    EXPECT_EQ(field(venda, "FCd_Transportadora"), "17171");
    EXPECT_EQ(field(venda, "FCd_Romaneio"), "17170");
    EXPECT_EQ(field(venda, "FNr_Nota"), "5501");
    // Dates go out as DD/MM/YYYY HH:MM:SS.
    EXPECT_EQ(field(venda, "FDt_Designacao"), "03/02/2026 08:30:00");
    EXPECT_EQ(field(venda, "FCd_Retirada"), "1717001");
    EXPECT_EQ(field(venda, "FCd_Fornecedor"), "17171");
    // Outside a count record, FQtd_Registro is empty.
    EXPECT_EQ(field(venda, "FQtd_Registro"), "");
    EXPECT_EQ(field(venda, "FAssinatura_Romaneio"), "");
    // The joined notes are cut to 250 characters, so only the sale's long note shows at the start.
    const std::string obs = field(venda, "FObs_Designacao");
    EXPECT_EQ(obs.size(), 250u) << "the document's note cut with the delivery's own";
    EXPECT_EQ(obs.rfind("NOTA DA VENDA XXX", 0), 0u);

    const auto& orcamento = *all.at("171702");
    EXPECT_EQ(field(orcamento, "FNreg_Endereco"), "1717004") << "no delivery address: the tax address";
    // Notes are joined as the document's note, "\r", and then the delivery's own. Here that is
    // "NOTA DO ORÇAMENTO" + "\r" + "LIGAR ANTES". When both parts are empty the result is just
    // "\r", as with 171704.
    EXPECT_EQ(field(orcamento, "FObs_Designacao"), "NOTA DO ORÇAMENTO\rLIGAR ANTES");
    EXPECT_EQ(field(orcamento, "FCd_Fornecedor"), "17174") << "the budget of the delivery's sequence";
    const auto& transf = *all.at("171703");
    EXPECT_EQ(field(transf, "FNreg_Endereco"), "1717002") << "the customer's delivery-type address";
    EXPECT_EQ(field(transf, "FCd_Fornecedor"), "17172") << "the company of the destination stock";
    EXPECT_EQ(field(transf, "FObs_Designacao"), "NOTA DA TRANSFERÊNCIA\r");
    const auto& saida = *all.at("171704");
    EXPECT_EQ(field(saida, "FNreg_Endereco"), "1717003") << "no delivery-type address: the first one";
    EXPECT_EQ(field(saida, "FCd_Fornecedor"), "17173") << "the customer's supplier record";
    EXPECT_EQ(field(saida, "FObs_Designacao"), "\r");

    // Items: the document lines the delivery carries; quantities counted per volume (demo 'S').
    const auto& itens = venda["fields"]["FItensLogistica"];
    // Items are a JSON array under "fields" of each delivery record.
    ASSERT_TRUE(itens.IsArray());
    ASSERT_EQ(itens.Size(), 2u);
    EXPECT_EQ(field(itens[0], "FCd_Produto"), "LGT1");
    EXPECT_EQ(field(itens[0], "FNo_Produto"), "LGT PRODUTO UM");
    EXPECT_EQ(field(itens[0], "FNreg_Itens"), "1717011");
    EXPECT_EQ(field(itens[0], "FNreg_Conferencia"), "1717101");
    // FQuantidade starts at 0 because volumes are in use. FQuantidade_Original carries the
    // expected 10.
    EXPECT_EQ(field(itens[0], "FQuantidade"), "0");
    EXPECT_EQ(field(itens[0], "FQuantidade_Original"), "10");
    EXPECT_EQ(field(itens[0], "FCd_Item_Logistica"), "1717011");
    EXPECT_EQ(field(itens[1], "FCd_Produto"), "LGT2");
    const auto& orcItens = orcamento["fields"]["FItensLogistica"];
    // Two rows for the same document line collapse into one item, and the lowest row code,
    // 1717023, is the one kept.
    ASSERT_EQ(orcItens.Size(), 1u) << "a line carried by two rows is one item";
    EXPECT_EQ(field(orcItens[0], "FCd_Item_Logistica"), "1717023") << "the first row by code";
    EXPECT_EQ(field(orcItens[0], "FNreg_Conferencia"), "1717103");
    EXPECT_EQ(field(orcItens[0], "FQuantidade_Original"), "4");
    // A transfer line has no check-out number and is sent as "0".
    EXPECT_EQ(field(transf["fields"]["FItensLogistica"][0], "FNreg_Conferencia"), "0");
    EXPECT_EQ(field(transf["fields"]["FItensLogistica"][0], "FCd_Produto"), "LGT2") << "the transfer's own lines";
    EXPECT_EQ(field(saida["fields"]["FItensLogistica"][0], "FCd_Produto"), "LGT1");

    // Volumes with their contents; none for the others (JSON null).
    const auto& volumes = venda["fields"]["FVolumeLogistica"];
    ASSERT_TRUE(volumes.IsArray());
    ASSERT_EQ(volumes.Size(), 2u);
    EXPECT_EQ(field(volumes[0], "FNr_Volume"), "1");
    EXPECT_EQ(field(volumes[0], "FCodigo_Barra"), "LGTVOL1");
    EXPECT_EQ(field(volumes[0], "FCd_Volume_Logistica"), "1717001");
    // Each volume lists its contents under FVolumeItensLogistica. Here volume 1 holds 6 of item
    // 1717011 plus a second entry.
    const auto& conteudo = volumes[0]["fields"]["FVolumeItensLogistica"];
    ASSERT_EQ(conteudo.Size(), 2u);
    EXPECT_EQ(field(conteudo[0], "FCd_Item_Logistica"), "1717011");
    EXPECT_EQ(field(conteudo[0], "FQuantidade"), "6");
    EXPECT_EQ(field(conteudo[1], "FCd_Volume_Itens_Logistica"), "1717002");
    EXPECT_EQ(volumes[1]["fields"]["FVolumeItensLogistica"].Size(), 1u);
    // A delivery without volumes gets null rather than an empty array, and so does one without
    // photos.
    EXPECT_TRUE(orcamento["fields"]["FVolumeLogistica"].IsNull());
    EXPECT_TRUE(venda["fields"]["FLogisticaFoto"].IsNull());

    const auto lines = log.lines();
    // The per-delivery log line gives the delivery code, the sale type and the sale number.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo logística: 171701 - Tipo: V - Código: 1717001"), 1);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Logística - Processo Finalizado.", kHyphens}));

    // Marked as sent, once: a second download keeps the first time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA WHERE CD_LOGISTICA BETWEEN 171700 AND 171799 AND AO_MOBILE = 'S' "
                     "AND DT_SINCRONISMO_MOBILE IS NOT NULL"),
              "4");
    // 171705 is not downloaded, so it stays unmarked even though it is in the range.
    EXPECT_EQ(scalar("SELECT AO_MOBILE FROM LOGISTICA WHERE CD_LOGISTICA = 171705"), "N") << "not sent";
    // Sets a known earlier sync time and downloads again. The check that follows shows a second
    // download does not overwrite a time that is already there.
    run("UPDATE LOGISTICA SET DT_SINCRONISMO_MOBILE = TO_DATE('01/01/2026 10:00:00', 'DD/MM/YYYY HH24:MI:SS') "
        "WHERE CD_LOGISTICA = 171701");
    ASSERT_EQ(carrier("GetJSONListaLogistica", "17171").status, 200);
    EXPECT_EQ(scalar("SELECT DT_SINCRONISMO_MOBILE FROM LOGISTICA WHERE CD_LOGISTICA = 171701"), "01/01/2026 10:00:00");

    // Pages: only the page's deliveries are sent and marked.
    run("UPDATE LOGISTICA SET AO_MOBILE = 'N', DT_SINCRONISMO_MOBILE = NULL WHERE CD_LOGISTICA BETWEEN 171700 AND 171799");
    // After clearing the marks again, positions 2..3 send 171702 and 171703, and only those two
    // get marked.
    const auto page = carrier("GetJSONListaLogistica", "17171", "I", "2", "3");
    EXPECT_EQ(keys(byField(page.result(), "FListaLogistica", "FCd_Logistica")), (std::vector<std::string>{"171702", "171703"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA WHERE CD_LOGISTICA BETWEEN 171700 AND 171799 AND AO_MOBILE = 'S'"), "2");
    // A start of 5 is past the four deliveries, so the result is null.
    EXPECT_TRUE(carrier("GetJSONListaLogistica", "17171", "I", "5", "9").result().IsNull()) << "past the end";
    EXPECT_TRUE(carrier("GetJSONListaLogistica", "17174").result().IsNull()) << "a carrier without deliveries";
}

TEST_F(Downloads, ABadCarrierCodeIsTheDatabasesError) {
    // The quoted OR condition as the carrier code makes the call fail with 500 and an error text.
    const auto r = carrier("GetJSONListaLogistica", "1' OR '1'='1");
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_FALSE(r.error().empty());
    // None of carrier 17172's deliveries were marked as sent, so the failed call did not widen the
    // selection.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA WHERE CD_TRANSPORTADORA = 17172 AND AO_MOBILE = 'S'"), "0");
}

TEST_F(Downloads, CustomersOfTheDeliveriesWithEveryAddress) {
    LogTail log;
    const auto r = carrier("GetJSONListaClienteLogistica", "17171");
    ASSERT_EQ(r.status, 200) << r.body;
    // Only customers of this carrier's deliveries are listed. 1717004's only delivery belongs to
    // another carrier.
    const auto all = byField(r.result(), "FListaCliente", "FCd_Cliente");
    // 1717003's delivery is designated (its address does not matter here); 1717004's is another
    // carrier's.
    EXPECT_EQ(keys(all), (std::vector<std::string>{"1717001", "1717002", "1717003"}));
    ASSERT_EQ(all.size(), 3u);
    const auto& um = *all.at("1717001");
    EXPECT_EQ(field(um, "FNome_Cliente"), "LGT CLIENTE UM");
    EXPECT_EQ(field(um, "FApelido"), "LGT UM");
    EXPECT_EQ(field(um, "FTelefone"), "(11) 1717-1001");
    EXPECT_EQ(field(um, "FEmail"), "um@lgt.test");
    EXPECT_EQ(field(um, "FCd_Categoria"), "");
    EXPECT_EQ(field(um, "FConsumidorFinal"), "");
    // A customer without contacts gets null, not an empty array.
    EXPECT_TRUE(um["fields"]["FContatoCliente"].IsNull());
    // The name is given name, a space, then surname. With no surname the trailing space stays:
    // "LGT ".
    EXPECT_EQ(field(*all.at("1717002"), "FNome_Cliente"), "LGT ") << "no surname";
    const auto& enderecos = (*all.at("1717002"))["fields"]["FEnderecoCliente"];
    ASSERT_EQ(enderecos.Size(), 2u);
    // Compared as a set, because the test does not fix the order of a customer's addresses.
    std::set<std::string> ds;
    for (const auto& e : enderecos.GetArray()) ds.insert(field(e, "FDs_Endereco"));
    EXPECT_EQ(ds, (std::set<std::string>{"LGT AVENIDA A", "LGT AVENIDA B, 300"}));
    EXPECT_EQ(um["fields"]["FEnderecoCliente"].Size(), 2u);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo Cliente logística: LGT CLIENTE UM"), 1);
    EXPECT_EQ(lines[lines.size() - 2], "Cliente logística - Processo Finalizado.");
    const auto count = carrier("GetJSONListaClienteLogistica", "17171", "T");
    EXPECT_EQ(field(records(count.result(), "FListaCliente")[0], "FQtd_Registro"), "3");
}

TEST_F(Downloads, SuppliersOfTheDeliveriesGoods) {
    LogTail log;
    const auto r = carrier("GetJSONListaFornecedorLogistica", "17171");
    ASSERT_EQ(r.status, 200) << r.body;
    // Supplier codes come from each delivery's sale type, so one supplier used by two deliveries
    // (17171) is listed once.
    const auto all = byField(r.result(), "FListaFornecedor", "FCd_Fornecedor");
    // Sale and other-customer sale: 17171; budget 17174; transfer 17172; stock exit 17173.
    EXPECT_EQ(keys(all), (std::vector<std::string>{"17171", "17172", "17173", "17174"}));
    ASSERT_EQ(all.count("17172"), 1u);
    const auto& f = *all.at("17172");
    EXPECT_EQ(field(f, "FDs_Fornecedor"), "LGT FORNECEDOR EMPRESA");
    EXPECT_EQ(field(f, "FEndereco"), "RUA DOIS, 2");
    EXPECT_EQ(field(f, "FBairro"), "NORTE");
    EXPECT_EQ(field(f, "FCEP"), "02002000");
    EXPECT_EQ(field(f, "FCidade"), "SANTOS");
    EXPECT_EQ(field(f, "FEstado"), "SP");
    // A supplier without a phone gets an empty FTelefone, while the mobile number is still sent.
    EXPECT_EQ(field(f, "FTelefone"), "");
    EXPECT_EQ(field(f, "FCelular"), "(11) 91717-0002");
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Obtendo fornecedor logística: LGT FORNECEDOR EMPRESA"), 1);
    EXPECT_EQ(lines[lines.size() - 2], "Fornecedor logística - Processo Finalizado.");
    const auto count = carrier("GetJSONListaFornecedorLogistica", "17171", "T");
    // The count matches the four distinct suppliers.
    EXPECT_EQ(field(records(count.result(), "FListaFornecedor")[0], "FQtd_Registro"), "4");
}

// The item statement's text runs on the ERP and gives the download's items; the sale type picks
// the view; values are quoted literals.
TEST_F(Downloads, ItemStatementTextMatchesTheDownload) {
    // The download's items are the reference that the SQL text's rows are compared against, row by
    // row.
    const auto list = carrier("GetJSONListaLogistica", "17171");
    ASSERT_EQ(list.status, 200) << list.body;
    struct Case {
        const char* logistica;
        const char* tipo;
        const char* venda;
        const char* view;
    };
    // The sale type picks the view: V, O, T and SE map to the four views below.
    const Case cases[] = {
        {"171701", "V", "1717001", "V_DETALHES_VB_LOGISTICA"},
        {"171702", "O", "1717001", "V_DETALHES_ORC_LOGISTICA"},
        {"171703", "T", "1717001", "V_DETALHES_TRANSF_LOGISTICA"},
        {"171704", "SE", "1717001", "V_DETALHES_SAIDA_ESTOQUE"},
    };
    const auto all = byField(list.result(), "FListaLogistica", "FCd_Logistica");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logistica);
        // This method returns SQL text as a JSON string. It does not return rows.
        const auto r = service_->call("RetornaSQLItensLogistica", {c.logistica, c.tipo, c.venda});
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_TRUE(r.result().IsString());
        const std::string text = r.result().GetString();
        // The view appears with alias B, with a space on each side.
        EXPECT_NE(text.find(std::string(" ") + c.view + " B "), std::string::npos);
        // The delivery code is embedded as a quoted literal, not as a bind parameter.
        EXPECT_NE(text.find(std::string("'") + c.logistica + "'"), std::string::npos);
        // The same text is run with the volume parameter off ("N") and then on ("S").
        for (int volumes : {0, 1}) {
            // The parameter changed for this connection only, never committed.
            auto& conn = e2e::erp();
            // The parameter change is made inside a transaction on the test's ERP connection and
            // rolled back after the query, so the stored value is untouched for later tests.
            conn.startTransaction();
            conn.execute("UPDATE PARAMETRO SET VALOR = ? WHERE CHAVE = 'UTILIZA_VOLUME_LOGISTICA'",
                         {Value::text(volumes ? "S" : "N")});
            syncservice::db::Query q(conn);
            q.setSql(text);
            q.open();
            const auto& itens = (*all.at(c.logistica))["fields"]["FItensLogistica"];
            // Rows must come in the same order as the download's items, since they are compared by
            // index.
            ASSERT_EQ(q.rowCount(), itens.Size());
            for (std::size_t i = 0; i < q.rowCount(); ++i) {
                EXPECT_EQ(q.text(i, "CD_PRODUTO"), field(itens[i], "FCd_Produto"));
                EXPECT_EQ(q.text(i, "NREG_ITENS"), field(itens[i], "FNreg_Itens"));
                EXPECT_EQ(q.text(i, "NREG_CONFERENCIA"), field(itens[i], "FNreg_Conferencia"));
                EXPECT_EQ(q.text(i, "QTD"), field(itens[i], "FQuantidade_Original"));
                EXPECT_EQ(q.text(i, "CD_ITEM_LOGISTICA"), field(itens[i], "FCd_Item_Logistica"));
                // With volumes on, QTD_VOLUME is 0, matching the download's FQuantidade. With
                // volumes off it equals QTD.
                EXPECT_EQ(q.text(i, "QTD_VOLUME"), volumes ? "0" : q.text(i, "QTD"));
            }
            conn.rollback();
        }
    }
    // Of the sale's first line (12) the other deliveries carry nothing and 2 came back: 10 remain.
    {
        const auto r = service_->call("RetornaSQLItensLogistica", {"171701", "V", "1717001"});
        syncservice::db::Query q(e2e::erp());
        q.setSql(r.result().GetString());
        q.open();
        ASSERT_GE(q.rowCount(), 1u);
        // MAX is the quantity still open on the line: 12 ordered, 0 on other deliveries, 2
        // returned, so 12 - 0 - 2 = 10.
        EXPECT_EQ(q.text(0, "MAX"), "10");
    }
    const auto hostile = service_->call("RetornaSQLItensLogistica", {"1' OR '1'='1", "TR", "2"});
    ASSERT_EQ(hostile.status, 200) << hostile.body;
    const std::string text = hostile.result().GetString();
    // Each apostrophe in the code is doubled inside the literal, so the whole input stays one
    // string value.
    EXPECT_NE(text.find("'1'' OR ''1''=''1'"), std::string::npos);
    // The unknown type "TR" still yields the transfer view.
    EXPECT_NE(text.find(" V_DETALHES_TRANSF_LOGISTICA B "), std::string::npos);
}

}  // namespace
}  // namespace logistics_test
