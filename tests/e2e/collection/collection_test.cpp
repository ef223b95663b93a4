// Waste collection: the seven downloads and the upload of checked collections with their photos.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

#include "harness.h"
#include "test_support.h"
#include "upload_body.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using syncservice::db::Value;

// Collections 731801..731805 of customer 7318001: 731801 residues none checked, 731802 residues
// partly checked and recyclables none, 731803 recyclables partly checked, 731804 all checked,
// 731805 cancelled. Classifications 7318/7319 active and inactive; products CLT1 (collectable),
// CLT2 (collectable, contracted by two customers), CLT3 (not collectable).
constexpr std::string_view kFixture = R"(
INSERT INTO EMPRESA (ID, NO_EMPRESA) VALUES (7318, 'COLETA EMPRESA');
INSERT INTO TIPO_DE_CLIENTE (TP_CLIENTE, DS_TIPO_CLIENTE) VALUES (7318, 'COLETA');
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, APELIDO, TP_CLIENTE) VALUES (7318001, 'COLETA UM', 'COLETA APELIDO', 7318), (7318002, 'COLETA DOIS', NULL, 7318);
INSERT INTO UNIDADES (CD_UNIDADE, DS_UNIDADE) VALUES ('CLT', 'COLETA UNIDADE');
INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO, ATIVO, UNIDADE_ESTOQUE, AO_PRODUTO_COLETA) VALUES
  ('CLT1', 'COLETA LATA', 'S', 'CLT', 'S'), ('CLT2', 'COLETA CAIXA', 'S', 'CLT', 'S'), ('CLT3', 'COLETA OUTRO', 'S', 'CLT', 'N');
INSERT INTO CLIENTE_PRODUTO_COLETA (CD_CLIENTE, CD_PRODUTO, AO_CONTRATO) VALUES (7318002, 'CLT2', 'N'), (7318001, 'CLT2', 'S');
INSERT INTO RESIDUO (CD_RESIDUO, DESCRICAO) VALUES (7318, 'COLETA ÓLEO');
INSERT INTO COLETA_NOTA_CLASSIFICACAO (CD_COLETA_NOTA_CLASSIFICACAO, DESCRICAO, ATIVO) VALUES (7318, 'COLETA NOTA ATIVA', 'S'), (7319, 'COLETA NOTA INATIVA', 'N');
INSERT INTO COLETA_TIPO_CLASSIFICACAO (CD_COLETA_TIPO_CLASSIFICACAO, DESCRICAO, ATIVO) VALUES (7318, 'COLETA TIPO ATIVO', 'S'), (7319, 'COLETA TIPO INATIVO', 'N');
INSERT INTO COLETA (CD_COLETA, CD_CLIENTE, ID, CONFERE_PESO_NOTA, DT_CANCELAMENTO) VALUES
  (731801, 7318001, 7318, 'N', NULL), (731802, 7318001, 7318, 'N', NULL), (731803, 7318002, 7318, 'S', NULL),
  (731804, 7318001, 7318, 'N', NULL), (731805, 7318001, 7318, 'N', LOCALTIMESTAMP(0));
INSERT INTO ITEM_COLETA_RESIDUO (CD_ITEM_COLETA_RESIDUO, CD_COLETA, CD_RESIDUO, PESO, STATUS_MOBILE) VALUES
  (7318011, 731801, 7318, 1.5, NULL), (7318012, 731801, 7318, 2, NULL),
  (7318021, 731802, 7318, 3, 'C'), (7318022, 731802, 7318, 4, NULL),
  (7318041, 731804, 7318, 5, 'C'), (7318051, 731805, 7318, 6, NULL);
INSERT INTO ITEM_COLETA_RECICLADO (CD_ITEM_COLETA_RECICLADO, CD_COLETA, CD_PRODUTO, PESO, CD_UNIDADE, STATUS_MOBILE, AO_DESTRUICAO) VALUES
  (7318023, 731802, 'CLT1', 10.25, 'CLT', NULL, 'S'),
  (7318031, 731803, 'CLT1', 11, 'CLT', 'C', 'N'), (7318032, 731803, 'CLT2', 12, NULL, NULL, 'N'),
  (7318042, 731804, 'CLT2', 13, 'CLT', 'C', 'N')
)";

// Deletes the fixture's rows, and any rows the uploads add within the same code ranges, starting
// with photos, remarks, classifications and items, then collections and lookups, and ending with
// customers and the company. It runs before the fixture to clear what an interrupted run left
// behind, and again at teardown.
constexpr std::string_view kDrop = R"(
DELETE FROM COLETA_FOTO WHERE CD_COLETA BETWEEN 731800 AND 731899;
DELETE FROM COLETA_OBSERVACAO_RESIDUO WHERE CD_COLETA BETWEEN 731800 AND 731899;
DELETE FROM COLETA_OBSERVACAO_RECICLADO WHERE CD_ITEM_COLETA_RECICLADO BETWEEN 7318000 AND 7318999;
DELETE FROM ITEM_COLETA_REC_CLASSIFICACAO WHERE CD_ITEM_COLETA_RECICLADO BETWEEN 7318000 AND 7318999;
DELETE FROM ITEM_COLETA_RECICLADO WHERE CD_COLETA BETWEEN 731800 AND 731899;
DELETE FROM ITEM_COLETA_RESIDUO WHERE CD_COLETA BETWEEN 731800 AND 731899;
DELETE FROM COLETA WHERE CD_COLETA BETWEEN 731800 AND 731899;
DELETE FROM COLETA_NOTA_CLASSIFICACAO WHERE CD_COLETA_NOTA_CLASSIFICACAO IN (7318, 7319);
DELETE FROM COLETA_TIPO_CLASSIFICACAO WHERE CD_COLETA_TIPO_CLASSIFICACAO IN (7318, 7319);
DELETE FROM RESIDUO WHERE CD_RESIDUO = 7318;
DELETE FROM CLIENTE_PRODUTO_COLETA WHERE CD_PRODUTO LIKE 'CLT%';
DELETE FROM PRODUTO WHERE CD_PRODUTO LIKE 'CLT%';
DELETE FROM UNIDADES WHERE CD_UNIDADE = 'CLT';
DELETE FROM CLIENTE WHERE CD_CLIENTE IN (7318001, 7318002);
DELETE FROM TIPO_DE_CLIENTE WHERE TP_CLIENTE = 7318;
DELETE FROM EMPRESA WHERE ID = 7318
)";

using testsupport::contains;

// The records of a download keyed by one field, only those whose key starts with `prefix`.
std::map<std::string, const rapidjson::Value*> byKey(const Response& r, const char* listField, const char* keyField,
                                                     std::string_view prefix) {
    // byField maps each record's key to the record. Keys not starting with prefix are then
    // dropped, so other data in the database cannot disturb comparisons; for example, prefix
    // "7318" keeps "7318011" and drops "100".
    auto out = byField(r.result(), listField, keyField);
    std::erase_if(out, [&](const auto& entry) { return !entry.first.starts_with(prefix); });
    return out;
}

// A single service is started for the whole suite over the loaded fixture. The download tests only
// read, so nothing is reset between them.
class CollectionDownloads : public ServiceSuite<CollectionDownloads> {
protected:
    static void SetUpTestSuite() {
        run(kDrop);
        run(kFixture);
        startService();
    }
    static void TearDownTestSuite() { stopService(kDrop); }
    static Response coletas(std::string_view tipoColeta, std::string_view tipo = "X", std::string_view inicio = "0",
                            std::string_view fim = "0") {
        // The date and "1" are fixed. The tests use tipo "X" for the listing, "T" for a single
        // count record and "I" with inicio and fim for a window of rows.
        return service_->call("GetJSONListaColeta", {"01/01/2026", "1", tipoColeta, tipo, inicio, fim});
    }
};

TEST_F(CollectionDownloads, CollectionsToCheckByKindWithTheirStatus) {
    struct Case {
        const char* tipoColeta;
        std::map<std::string, std::string> statusByCode;  // the fixture's collections listed
        const char* viewCondition;
    };
    // Under kind "S", 731803 has no residues, so 0 equals 0 checked and it is absent. 731804 is
    // fully checked and 731805 is cancelled, so they are absent too. Under "R", 731801 has no
    // recyclables. The lowercase "s" falls into the any-other-kind case.
    const Case cases[] = {
        {"S", {{"731801", "Não conferido"}, {"731802", "Parcialmente conferido"}},
         "QTD_RESIDUO <> QTD_RESIDUO_CONFERIDO"},
        {"R", {{"731802", "Não conferido"}, {"731803", "Parcialmente conferido"}},
         "QTD_RECICLADO <> QTD_RECICLADO_CONFERIDO"},
        // Any other kind: every collection of the view, no status.
        {"s", {{"731801", ""}, {"731802", ""}, {"731803", ""}, {"731804", ""}}, "1 = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tipoColeta);
        LogTail log;
        const auto r = coletas(c.tipoColeta);
        ASSERT_EQ(r.status, 200) << r.body;
        const auto mine = byKey(r, "FListaColeta", "FCd_Coleta", "7318");
        std::map<std::string, std::string> status;
        for (const auto& [code, rec] : mine) status[code] = field(*rec, "FStatus");
        EXPECT_EQ(status, c.statusByCode);
        // The listed total must equal the view's rows under the same condition. The check covers
        // every row in the view, not only the fixture's.
        EXPECT_EQ(std::to_string(records(r.result(), "FListaColeta").Size()),
                  scalar(std::string("SELECT COUNT(*) FROM V_COLETA_MOBILE WHERE ") + c.viewCondition));
        // std::map orders keys, so begin() is the lowest code. Only the "S" and lowercase "s"
        // cases start at 731801; the "R" case starts at 731802 and skips the field checks.
        const auto& first = *mine.begin()->second;
        if (mine.begin()->first == "731801") {
            // FNo_Cliente carries the customer's APELIDO, not NO_CLIENTE.
            EXPECT_EQ(field(first, "FCd_Cliente"), "7318001");
            EXPECT_EQ(field(first, "FNo_Cliente"), "COLETA APELIDO");
            EXPECT_EQ(field(first, "FNo_Empresa"), "COLETA EMPRESA");
            EXPECT_EQ(field(first, "FConfere_Peso_Nota"), "N");
        }
        // Every download ends its log with the closing message followed by the kHyphens separator
        // line, so the last two lines are checked.
        const auto lines = log.lines();
        EXPECT_TRUE(contains(lines, "Obtendo coleta: " + mine.begin()->first));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "Coleta - Processo Finalizado.");
        EXPECT_EQ(lines.back(), kHyphens);
    }
}

TEST_F(CollectionDownloads, CountAndPagesWalkTheCollectionsInCodeOrder) {
    LogTail log;
    // Count mode returns a single record: FQtd_Registro holds the total and the code is left
    // empty.
    const auto count = coletas("X", "T");
    ASSERT_EQ(count.status, 200) << count.body;
    const auto& counted = records(count.result(), "FListaColeta");
    ASSERT_EQ(counted.Size(), 1u);
    const std::string total = scalar("SELECT COUNT(*) FROM V_COLETA_MOBILE");
    EXPECT_EQ(field(counted[0], "FQtd_Registro"), total);
    EXPECT_EQ(field(counted[0], "FCd_Coleta"), "");
    EXPECT_TRUE(contains(log.lines(), "Preparando para receber coleta. Total: " + total));

    // Windows of two, in code order, neither overlapping nor skipping; past the end JSON null.
    std::vector<long long> codes;
    // first takes the values 1, 3, 5, and so on, giving windows 1–2, 3–4, 5–6. The loop stops when
    // the service answers JSON null, and ASSERT_LT ends a run that never reaches null.
    for (int first = 1;; first += 2) {
        const auto page = coletas("X", "I", std::to_string(first), std::to_string(first + 1));
        ASSERT_EQ(page.status, 200) << page.body;
        if (page.result().IsNull()) break;
        for (const auto& rec : records(page.result(), "FListaColeta").GetArray())
            codes.push_back(std::stoll(field(rec, "FCd_Coleta")));
        ASSERT_LT(first, 1000);
    }
    // The count matches the total, the codes are sorted and none repeats, so the windows neither
    // overlap nor skip.
    EXPECT_EQ(std::to_string(codes.size()), total);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    EXPECT_EQ(std::set<long long>(codes.begin(), codes.end()).size(), codes.size());
}

// The six other downloads: the fixture's rows they list (and leave out), one record's fields and
// the log lines.
TEST_F(CollectionDownloads, ClassificationsProductsAndItems) {
    struct Case {
        const char* method;
        const char* listField;
        const char* keyField;
        const char* prefix;
        std::set<std::string> keys;                     // the fixture's keys listed
        std::string key;                                // the record checked field by field
        std::map<std::string, std::string> fields;
        std::string rowLog, countLog, closingLog;
        std::string source;                             // counted for the total
    };
    // The prefix "731" keeps both classification codes 7318 and 7319, so expecting only {"7318"}
    // proves that inactive rows are left out. CLT3 is absent because it is not collectable, and
    // residue item 7318051 is absent because its collection 731805 is cancelled. Weights come with
    // a decimal comma, for example "10,25".
    const Case cases[] = {
        {"GetJSONListaColetaNota", "FListaColetaNota", "FCd_Coleta_Nota_Classificacao", "731", {"7318"}, "7318",
         {{"FDescricao", "COLETA NOTA ATIVA"}, {"FQtd_Registro", ""}},
         "Obtendo notas da coleta: COLETA NOTA ATIVA", "Preparando para receber notas da coleta. Total: ",
         "Coleta Nota - Processo Finalizado.", "COLETA_NOTA_CLASSIFICACAO WHERE ATIVO = 'S'"},
        {"GetJSONListaColetaTipo", "FListaColetaTipo", "FCd_Coleta_Tipo_Classificacao", "731", {"7318"}, "7318",
         {{"FDescricao", "COLETA TIPO ATIVO"}},
         "Obtendo tipos de coleta: COLETA TIPO ATIVO", "Preparando para receber tipos de coleta. Total: ",
         "Coleta Tipo - Processo Finalizado.", "COLETA_TIPO_CLASSIFICACAO WHERE ATIVO = 'S'"},
        {"GetJSONListaColetaProduto", "FListaColetaProduto", "FCd_Produto", "CLT", {"CLT1", "CLT2"}, "CLT2",
         {{"FNo_Produto", "COLETA CAIXA"}},
         "Obtendo produto de coleta: COLETA CAIXA", "Preparando para receber produtos de coleta. Total: ",
         "Coleta Produto - Processo Finalizado.", "V_COLETA_PRODUTO"},
        {"GetJSONListaItemColetaReciclado", "FListaItemColetaReciclado", "FCd_Item_Coleta_Reciclado", "7318",
         {"7318023", "7318031", "7318032", "7318042"}, "7318023",
         {{"FCd_Coleta", "731802"}, {"FCd_Produto", "CLT1"}, {"FNo_Produto", "COLETA LATA"}, {"FPeso", "10,25"},
          {"FDs_Unidade", "COLETA UNIDADE"}, {"FStatus_Mobile", ""}, {"FAo_Destruicao", "S"}},
         "Obtendo Reciclado: CLT1 - Coleta: 731802", "Preparando para receber produtos. Total: ",
         "ItemColetaReciclado - Processo Finalizado.", "VITEM_COLETA_RECICLADO"},
        {"GetJSONListaItemColetaResiduo", "FListaItemColetaResiduo", "FCd_Item_Coleta_Residuo", "7318",
         {"7318011", "7318012", "7318021", "7318022", "7318041"}, "7318011",
         {{"FCd_Coleta", "731801"}, {"FCd_Residuo", "7318"}, {"FPeso", "1,5"}, {"FDescricao", "COLETA ÓLEO"},
          {"FStatus_Mobile", ""}},
         "Obtendo Residuo: COLETA ÓLEO - Coleta: 731801", "Preparando para receber residuo. Total: ",
         "ItemColetaResiduo - Processo Finalizado.", "VITEM_COLETA_RESIDUO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        LogTail log;
        // A third argument of "X" asks for the listing; "T" at the count call below asks for the
        // single count record.
        const auto r = service_->call(c.method, {"01/01/2026", "1", "X", "0", "0"});
        ASSERT_EQ(r.status, 200) << r.body;
        const auto mine = byKey(r, c.listField, c.keyField, c.prefix);
        std::set<std::string> keys;
        for (const auto& [k, rec] : mine) keys.insert(k);
        EXPECT_EQ(keys, c.keys);
        // The record chosen for the field checks must be among the fixture's listed rows.
        ASSERT_TRUE(mine.count(c.key));
        for (const auto& [name, value] : c.fields) EXPECT_EQ(field(*mine.at(c.key), name.c_str()), value) << name;
        auto lines = log.lines();
        EXPECT_TRUE(contains(lines, c.rowLog));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.closingLog);
        EXPECT_EQ(lines.back(), kHyphens);

        LogTail countLog;
        const auto count = service_->call(c.method, {"01/01/2026", "1", "T", "0", "0"});
        ASSERT_EQ(count.status, 200) << count.body;
        // c.source is the table or view, with its filter, whose row count the count call must
        // report.
        const std::string total = scalar("SELECT COUNT(*) FROM " + c.source);
        EXPECT_EQ(field(records(count.result(), c.listField)[0], "FQtd_Registro"), total);
        EXPECT_TRUE(contains(countLog.lines(), c.countLog + total));
    }
}

TEST_F(CollectionDownloads, ContractedProductsOfOneProductInCustomerOrder) {
    LogTail log;
    // The rows for CLT2 come in customer order, 7318001 before 7318002, although the fixture
    // inserts them the other way round. The log names the last customer processed.
    const auto r = service_->call("GetJSONListaColetaProdutoCliente", {"", "", "", "0", "0"});
    ASSERT_EQ(r.status, 200) << r.body;
    std::vector<std::string> rows;
    for (const auto& rec : records(r.result(), "FListaColetaProdutoCliente").GetArray())
        if (field(rec, "FCd_Produto") == "CLT2")
            rows.push_back(field(rec, "FCd_Cliente") + "/" + field(rec, "FAo_Contrato"));
    EXPECT_EQ(rows, (std::vector<std::string>{"7318001/S", "7318002/N"}));
    const auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "Obtendo produto: CLT2 - Cliente: 7318002"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Coleta Produto/ Cliente - Processo Finalizado.");
}

// ---- SincronizarColeta ---------------------------------------------------------------------------

using Obj = upload::Object;

// One photo as sent: date, base64 content, and recyclable item code, which is empty for a residue
// photo.
struct Foto {
    std::string data, base64, item;
};
// One checked collection as a device sends it: code, kind, weight flag, item statuses, type
// classifications, remarks and photos.
struct Conferida {
    std::string coleta, tipo, pesoNota;
    std::vector<std::pair<std::string, std::string>> itens;    // item, status
    std::vector<std::pair<std::string, std::string>> classes;  // item, type classification
    // Observations: {text, date, operator, note classification, recyclable item}.
    std::vector<std::array<std::string, 5>> obsReciclado, obsResiduo;
    std::vector<Foto> fotos;
};

// Builds a utColetaConferido document. Each Conferida becomes a TColetaConferido holding five
// nested lists, all in the order given.
std::string upload(const std::vector<Conferida>& coletas) {
    auto obj = [](const std::string& cls, const std::vector<std::pair<std::string, std::string>>& texts) {
        return Obj("utColetaConferido." + cls, texts);
    };
    std::vector<Obj> list;
    for (const auto& c : coletas) {
        std::vector<Obj> fotos, itens, classes, rec, res;
        for (const auto& f : c.fotos)
            fotos.push_back(obj("TFotoColetaConferido",
                                {{"FDt_Foto", f.data}, {"FFoto", f.base64}, {"FCd_Item_Coleta_Reciclado", f.item}}));
        for (const auto& [item, status] : c.itens)
            itens.push_back(obj("TItemColetaConferido", {{"FCd_Item", item}, {"FStatus", status}}));
        for (const auto& [item, tipo] : c.classes)
            classes.push_back(obj("TItemColetaRecClass", {{"FCd_Item", item}, {"FCd_Coleta_Tipo_Classificacao", tipo}}));
        for (const auto& o : c.obsReciclado)
            rec.push_back(obj("TColetaObservacaoReciclado",
                              {{"FObservacao", o[0]}, {"FDt_Observacao", o[1]}, {"FCd_Operador", o[2]}, {"FCd_Produto", "CLT1"},
                               {"FCd_Coleta_Nota_Classificacao", o[3]}, {"FCd_Item_Coleta_Reciclado", o[4]}}));
        // FCd_Coleta is always "1" here, yet the stored residue remark carries 731801, so the
        // service takes the code from the enclosing collection.
        for (const auto& o : c.obsResiduo)
            res.push_back(obj("TColetaObservacaoResiduo",
                              {{"FObservacao", o[0]}, {"FDt_Observacao", o[1]}, {"FCd_Operador", o[2]}, {"FCd_Coleta", "1"}}));
        list.push_back(obj("TColetaConferido", {{"FCd_Coleta", c.coleta}, {"FTipo", c.tipo}, {"FConfere_Peso_Nota", c.pesoNota}})
                           .list("FFotoColetaConferido", fotos)
                           .list("FItemColetaConferido", itens)
                           .list("FItemColetaRecClass", classes)
                           .list("FColetaObservacaoReciclado", rec)
                           .list("FColetaObservacaoResiduo", res));
    }
    return upload::document("utColetaConferido", "ColetaConferido", list);
}

// Every file below `folder`, relative, with '/' separators.
std::set<std::string> filesBelow(const fs::path& folder) {
    // Converted to a set so the comparison ignores listing order.
    const auto files = testsupport::filesBelow(folder);
    return {files.begin(), files.end()};
}

// "JPEG" bytes: the service stores what the device sent.
const std::string kFoto1 = "/9j/4AAQSkZJRgABAQ==";  // FF D8 FF E0 00 10 4A 46 49 46 00 01 01
const std::string kFoto2 = "/9j/2wBDAAMCAgMCAgM=";

// Uploads write photo files beneath the image folder named by the ERP, so this suite maps that
// folder onto a local one. It also reloads the fixture before each test, because uploads change
// statuses and leave files behind.
class CollectionUpload : public ServiceSuite<CollectionUpload> {
protected:
    static void SetUpTestSuite() {
        run(kDrop);
        run(kFixture);
        // The ERP's image folder, whatever the stand-in holds, mapped to a folder of the test's own.
        erpRoot_ = scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'CAMINHO_IMAGEM_PRODUTO'");
        ASSERT_FALSE(erpRoot_.empty()) << "the stand-in has no CAMINHO_IMAGEM_PRODUTO";
        // Without this trailing backslash, the expected paths built as erpRoot_ + "\\Coletas..."
        // would contain a doubled separator.
        if (erpRoot_.back() == '\\') erpRoot_.pop_back();
        local_ = baseFolder() / "imagens-coleta";
        fs::create_directories(local_);
        // With path-map, a file the service writes to erpRoot_\Coletas\... lands at
        // local_/Coletas/..., while the database keeps the ERP form of the path.
        startService({{"path-map", erpRoot_ + "=" + local_.string()}});
    }
    static void TearDownTestSuite() { stopService(kDrop); }
    void SetUp() override {
        run(kDrop);
        run(kFixture);
        std::error_code ec;
        // Photos from an earlier test would otherwise show up in the filesBelow comparisons.
        fs::remove_all(local_ / "Coletas", ec);
    }
    static Response send(const std::string& body) { return service_->post("SincronizarColeta", body); }
    static std::string status(const char* table, const char* key, const char* code) {
        // NVL turns a NULL status into '-', so an item left untouched compares as "-". The code is
        // bound as a parameter.
        return scalar(std::string("SELECT NVL(STATUS_MOBILE, '-') FROM ") + table + " WHERE " + key + " = ?", {Value::text(code)});
    }
    static inline std::string erpRoot_;
    static inline fs::path local_;
};

TEST_F(CollectionUpload, ResidueAndRecyclableChecksWithRemarksAndPhotos) {
    LogTail log;
    // Collection 731801 (kind S) also carries a recyclable remark, and 731802 (kind R) a residue
    // remark. The service ignores each remark that does not match its collection's kind.
    const auto r = send(upload({
        {"731801", "S", "S",
         {{"7318011", "C"}, {"7318012", "R"}},
         {},
         {{"NOTA 'IGNORADA'", "01/04/2026 10:00:00", "1", "7318", "7318023"}},
         {{"TAMBOR D'ÓLEO AMASSADO", "01/04/2026 10:05:30", "7"}},
         {{"01/04/2026 10:06:00", kFoto1, ""}}},
        {"731802", "R", "S",
         {{"7318023", "C"}},
         {{"7318023", "7318"}},
         {{"PESO CONFERE", "01/04/2026 11:00:00", "7", "7318", "7318023"}},
         {{"RESÍDUO IGNORADO", "01/04/2026 11:00:00", "7"}},
         {{"01/04/2026 11:01:00", kFoto2, "7318023"}}},
    }));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue()) << r.body;

    // Kind S: residue statuses, the weight flag untouched, residue remarks only.
    EXPECT_EQ(status("ITEM_COLETA_RESIDUO", "CD_ITEM_COLETA_RESIDUO", "7318011"), "C");
    EXPECT_EQ(status("ITEM_COLETA_RESIDUO", "CD_ITEM_COLETA_RESIDUO", "7318012"), "R");
    // 731801 was sent with weight flag "S", but kind S leaves CONFERE_PESO_NOTA at the fixture's
    // "N".
    EXPECT_EQ(scalar("SELECT CONFERE_PESO_NOTA FROM COLETA WHERE CD_COLETA = 731801"), "N");
    // string_agg yields a single row: 731801's residue remark. The remark dated "01/04/2026
    // 10:05:30" is stored as 2026-04-01 10:05:30.
    EXPECT_EQ(scalar("SELECT string_agg(CD_COLETA || '|' || OBSERVACAO || '|' || DT_OBSERVACAO || '|' || CD_OPERADOR, ' ') "
                     "FROM COLETA_OBSERVACAO_RESIDUO WHERE CD_COLETA BETWEEN 731800 AND 731899"),
              "731801|TAMBOR D'ÓLEO AMASSADO|2026-04-01 10:05:30|7");
    // Kind R: the weight flag, recyclable statuses, classification, recyclable remarks only.
    EXPECT_EQ(scalar("SELECT CONFERE_PESO_NOTA FROM COLETA WHERE CD_COLETA = 731802"), "S");
    EXPECT_EQ(status("ITEM_COLETA_RECICLADO", "CD_ITEM_COLETA_RECICLADO", "7318023"), "C");
    // 7318021 was not in the upload; it still has the 'C' the fixture gave it.
    EXPECT_EQ(status("ITEM_COLETA_RESIDUO", "CD_ITEM_COLETA_RESIDUO", "7318021"), "C");
    // Exactly one classification row is expected, "1/7318", and its NREG must have been filled.
    EXPECT_EQ(scalar("SELECT COUNT(*) || '/' || MIN(CD_COLETA_TIPO_CLASSIFICACAO) FROM ITEM_COLETA_REC_CLASSIFICACAO "
                     "WHERE CD_ITEM_COLETA_RECICLADO = 7318023 AND NREG IS NOT NULL"),
              "1/7318");
    EXPECT_EQ(scalar("SELECT string_agg(CD_ITEM_COLETA_RECICLADO || '|' || CD_COLETA_NOTA_CLASSIFICACAO || '|' || OBSERVACAO || '|' || "
                     "DT_OBSERVACAO || '|' || CD_OPERADOR, ' ') FROM COLETA_OBSERVACAO_RECICLADO WHERE CD_ITEM_COLETA_RECICLADO = 7318023"),
              "7318023|7318|PESO CONFERE|2026-04-01 11:00:00|7");

    // Photos: S in <collection>\S\, R in <collection>\R\<item>\; the full ERP path stored.
    syncservice::db::Query q(erp());
    // Ordering by photo code puts 731801's photo in row 0 and 731802's in row 1, matching the
    // upload order.
    q.setSql("SELECT CD_COLETA_FOTO, CD_COLETA, DT_FOTO, ARQUIVO_FOTO, CD_ITEM_COLETA_RECICLADO FROM COLETA_FOTO "
             "WHERE CD_COLETA BETWEEN 731800 AND 731899 ORDER BY CD_COLETA_FOTO");
    q.open();
    ASSERT_EQ(q.rowCount(), 2u);
    const std::string foto1 = q.text(0, "CD_COLETA_FOTO"), foto2 = q.text(1, "CD_COLETA_FOTO");
    // File names come from each photo's CD_COLETA_FOTO. A kind S photo sits in the collection's S
    // folder; a kind R photo sits one level deeper, in its item's folder.
    EXPECT_EQ(q.text(0, "ARQUIVO_FOTO"), erpRoot_ + "\\Coletas\\731801\\S\\Imagem_" + foto1 + ".jpg");
    EXPECT_EQ(q.text(1, "ARQUIVO_FOTO"), erpRoot_ + "\\Coletas\\731802\\R\\7318023\\Imagem_" + foto2 + ".jpg");
    EXPECT_EQ(q.text(0, "DT_FOTO"), "01/04/2026 10:06:00");
    EXPECT_EQ(q.text(0, "CD_ITEM_COLETA_RECICLADO"), "");
    EXPECT_EQ(q.text(1, "CD_ITEM_COLETA_RECICLADO"), "7318023");
    EXPECT_EQ(filesBelow(local_ / "Coletas"),
              (std::set<std::string>{"731801/S/Imagem_" + foto1 + ".jpg", "731802/R/7318023/Imagem_" + foto2 + ".jpg"}));
    // The length 13 is given explicitly because the bytes contain \x00, which would cut a plain C
    // string short.
    EXPECT_EQ(testsupport::readFile(local_ / "Coletas" / "731801" / "S" / ("Imagem_" + foto1 + ".jpg")),
              std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13));

    const auto lines = log.lines();
    EXPECT_EQ(lines.front(), "Criando variáveis para receber conferência das coletas...");
    // The photo line leaves the sub-folders out.
    EXPECT_TRUE(contains(lines, "Gravando foto da coleta: 731801 - Foto: " + erpRoot_ + "\\Coletas\\Imagem_" + foto1 + ".jpg"));
    // Both photo log lines name the file directly under Coletas, without the collection or item
    // folders.
    EXPECT_TRUE(contains(lines, "Gravando foto da coleta: 731802 - Foto: " + erpRoot_ + "\\Coletas\\Imagem_" + foto2 + ".jpg"));
    ASSERT_GE(lines.size(), 3u);
    // A successful call ends its log with the last collection's commit line, "Processo
    // Finalizado." and the separator.
    EXPECT_EQ(lines[lines.size() - 3], "Commit - Coleta 731802 processada com êxito !");
    EXPECT_EQ(lines[lines.size() - 2], "Processo Finalizado.");
    EXPECT_EQ(lines.back(), kHyphens);
}

TEST_F(CollectionUpload, AFailureLeavesNeitherRowsNorFiles) {
    // The second collection's remark has a date that is none: the first collection's photo and
    // rows go too.
    LogTail log;
    // 731801 is valid and writes a photo. 731802's remark date cannot be parsed, which turns the
    // whole call false.
    auto r = send(upload({
        {"731801", "S", "N", {{"7318011", "C"}}, {}, {}, {}, {{"01/04/2026 10:06:00", kFoto1, ""}}},
        {"731802", "R", "S", {{"7318023", "C"}}, {}, {{"X", "31/02/2026 25:00:00", "7", "7318", "7318023"}}, {}, {}},
    }));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse());
    // 731801's status change was rolled back together with the failing collection.
    EXPECT_EQ(status("ITEM_COLETA_RESIDUO", "CD_ITEM_COLETA_RESIDUO", "7318011"), "-");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM COLETA_FOTO WHERE CD_COLETA BETWEEN 731800 AND 731899"), "0");
    // The photo already written for 731801 was deleted, as the "Deletando arquivo" log line below
    // shows.
    EXPECT_EQ(filesBelow(local_ / "Coletas"), std::set<std::string>{});
    auto lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[lines.size() - 3].starts_with("Deletando arquivo : " + erpRoot_ + "\\Coletas\\731801\\S\\Imagem_"))
        << lines[lines.size() - 3];
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("Erro: ")) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), kHyphens);

    // Bad device input: codes that would name other folders, an undecodable photo, an unknown
    // item: false, nothing written, no file anywhere below the image folder.
    const std::vector<Conferida> bad = {
        {"..", "S", "N", {{"7318011", "C"}}, {}, {}, {}, {{"01/04/2026 10:06:00", kFoto1, ""}}},
        {"731801", "..\\..\\x", "N", {{"7318011", "C"}}, {}, {}, {}, {{"01/04/2026 10:06:00", kFoto1, ""}}},
        {"731802", "R", "N", {{"7318023", "C"}}, {}, {}, {}, {{"01/04/2026 10:06:00", kFoto1, "../../../etc"}}},
        {"731802", "R", "N", {{"7318023", "C"}}, {}, {}, {}, {{"01/04/2026 10:06:00", kFoto1, "C:\\x"}}},
        {"731801", "S", "N", {{"7318011", "C"}}, {}, {}, {}, {{"01/04/2026 10:06:00", "não é base64!", ""}}},
        {"731802", "R", "N", {{"7318023", "C"}}, {{"9999999", "7318"}}, {}, {}, {}},
    };
    // Each bad collection follows a valid one that writes kFoto2, so the checks show that this
    // earlier work was undone too.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.coleta + " " + c.tipo);
        r = send(upload({{"731801", "S", "N", {{"7318012", "R"}}, {}, {}, {}, {{"01/04/2026 10:06:00", kFoto2, ""}}}, c}));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsFalse());
        EXPECT_EQ(status("ITEM_COLETA_RESIDUO", "CD_ITEM_COLETA_RESIDUO", "7318012"), "-");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM COLETA_FOTO WHERE CD_COLETA BETWEEN 731800 AND 731899"), "0");
        // The whole local folder is checked, not only Coletas, so a file written elsewhere through
        // ".." or an absolute path would be caught.
        EXPECT_EQ(filesBelow(local_), std::set<std::string>{});
    }

    // A photo that does not decode counts among the call's files: it is named with the photo
    // written before it.
    LogTail undecodable;
    r = send(upload({{"731801", "S", "N", {{"7318012", "R"}}, {}, {}, {}, {{"01/04/2026 10:06:00", kFoto2, ""}}}, bad[4]}));
    EXPECT_TRUE(r.result().IsFalse());
    std::vector<std::string> deleted;
    for (const auto& l : undecodable.lines())
        if (l.starts_with("Deletando arquivo : ")) deleted.push_back(l);
    // Two deletion lines with distinct names show that both the written photo and the undecodable
    // one were given files under 731801\S.
    ASSERT_EQ(deleted.size(), 2u) << ::testing::PrintToString(undecodable.lines());
    for (const auto& l : deleted)
        EXPECT_TRUE(l.starts_with("Deletando arquivo : " + erpRoot_ + "\\Coletas\\731801\\S\\Imagem_")) << l;
    EXPECT_NE(deleted[0], deleted[1]);
}

TEST_F(CollectionUpload, NullAndForeignListsAndAnEmptyOne) {
    LogTail nullLog;
    // A body of literal null gives false, and the log shows just the two lines below.
    auto r = send("null");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse());
    EXPECT_EQ(nullLog.lines(), (std::vector<std::string>{"Criando variáveis para receber conferência das coletas...",
                                                         "Lista Coleta conferido não associada!"}));
    LogTail badLog;
    // A document of another transfer unit is refused with status 500, not with a false result.
    r = send(upload::document("utCompra", "Compra", {}));
    EXPECT_EQ(r.status, 500) << r.body;
    // Not JSON at all: refused before any method runs.
    for (const char* body : {"{\"type\":", "[1,2"}) {
        // Each of these bodies is cut off mid-value, so the request is refused with a status of at
        // least 400 and an error message.
        r = send(body);
        EXPECT_GE(r.status, 400) << body << r.body;
        EXPECT_FALSE(r.error().empty()) << r.body;
    }
    const auto bad = badLog.lines();
    // At least one of the refused calls above logs a "SincronizarColeta - Erro:" line.
    EXPECT_TRUE(std::any_of(bad.begin(), bad.end(),
                            [](const std::string& l) { return l.starts_with("SincronizarColeta - Erro:"); }));
    // An empty list of collections succeeds with true.
    r = send(upload({}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue());
}

}  // namespace
}  // namespace e2e
