// What the logistics application sends back: finished deliveries with quantities, signature and
// photos (and the pickup request for what was not delivered), failed attempts, odometer readings,
// and the designation by scanned key.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "harness.h"
#include "test_support.h"
#include "upload_body.h"

namespace logistics_test {
namespace {

namespace fs = std::filesystem;
using namespace e2e;
using syncservice::db::Value;

// The folder the service sees, written with escaped backslashes. SetUpTestSuite maps it to
// localRoot(), so the pictures the service writes under it land in a local temp folder.
const std::string kRoot = "\\\\lgt-teste\\imagens";  // CAMINHO_IMAGEM during the tests: \\lgt-teste\imagens\ .

// Computed once per process. The process id in the name keeps runs started at the same time apart.
fs::path localRoot() {
    static const fs::path dir = fs::temp_directory_path() / ("ss-logistics-" + std::to_string(::getpid()));
    return dir;
}

using testsupport::base64;
using Obj = upload::Object;

// The fields are, in order: the document line, the check-out number, the product, the delivered
// quantity and the expected quantity.
struct Item {
    std::string nregItens, nregConferencia, produto, entregue, esperado;
};
// Builds one uploaded item. The product name is a fixed "X" because the tests never check it.
Obj item(const Item& i) {
    return Obj("utLogistica.TItensLogistica", {{"FNreg_Itens", i.nregItens},
                                               {"FNreg_Conferencia", i.nregConferencia},
                                               {"FCd_Produto", i.produto},
                                               {"FNo_Produto", "X"},
                                               {"FQuantidade", i.entregue},
                                               {"FQuantidade_Original", i.esperado}});
}

// The picture bytes are sent base64-encoded. Coordinates use a decimal comma, as the app sends
// them.
Obj foto(const std::string& bytes, const std::string& data = "05/02/2026 10:00:00") {
    return Obj("utLogistica.TLogisticaFoto", {{"FFoto", base64(bytes)}, {"FDt_Foto", data}, {"FLatitude", "-23,5"},
                                              {"FLongitude", "-46,6"}, {"FTipo_Foto", "E"}});
}

// The defaults describe fixture delivery 171701, finished, with its own pickup request and no
// signature image.
struct Delivery {
    std::string codigo = "171701", status = "F", retirada = "1717001", assinatura, dataEntrega = "05/02/2026 10:30:00";
    std::vector<Item> itens;
    std::vector<std::string> fotos;
};

// An empty signature sends an empty FAssinatura_Imagem, not base64 of nothing.
// EmptySignatureWritesNoFile depends on this. The signer's name carries an apostrophe and accents,
// and comes back upper-cased.
Obj delivery(const Delivery& d) {
    std::vector<Obj> itens, fotos;
    for (const auto& i : d.itens) itens.push_back(item(i));
    for (const auto& f : d.fotos) fotos.push_back(foto(f));
    return Obj("utLogistica.TLogistica",
               {{"FCd_Logistica", d.codigo}, {"FStatus", d.status}, {"FCd_Transportadora", "17171"},
                {"FCd_Retirada", d.retirada}, {"FLatitude", "-23,55"}, {"FLongitude", "-46,63"},
                {"FObs_Entrega", "Entregue na portaria"}, {"FAssinatura_Romaneio", "joão d'ávila"},
                {"FAssinatura_Imagem", d.assinatura.empty() ? "" : base64(d.assinatura)}, {"FDt_Entrega", d.dataEntrega}})
        .list("FItensLogistica", itens)
        .list("FLogisticaFoto", fotos);
}

// Wraps the deliveries in the list object that SincronizarLogistica expects. lista serializes that
// list to the request body.
Obj deliveries(const std::vector<Delivery>& ds) {
    std::vector<Obj> items;
    for (const auto& d : ds) items.push_back(delivery(d));
    return Obj("utLogistica.TListaLogistica").list("FListaLogistica", items);
}
std::string lista(const std::vector<Delivery>& ds) { return deliveries(ds).body(); }

// Both lines are delivered in full (10 of 10, 5 of 5), so an upload with these items leaves
// nothing open for a new pickup request.
const std::vector<Item> kEsperado = {{"1717011", "1717101", "LGT1", "10", "10"}, {"1717012", "1717102", "LGT2", "5", "5"}};

// The service is started once with the path map. The two parameters are saved at the start and
// restored at the end of the suite, while SetUp reseeds the database before each test.
class Uploads : public ServiceSuite<Uploads> {
protected:
    static void SetUpTestSuite() {
        fs::create_directories(localRoot());
        // path-map rewrites kRoot to the local folder, so the service's UNC-style paths resolve on
        // this machine.
        startService({{"path-map", kRoot + "=" + localRoot().string()}});
        romaneio_ = e2e::parameter("AO_UTILIZA_CONTROLE_ROMANEIO");
        caminho_ = e2e::parameter("CAMINHO_IMAGEM");
    }
    static void TearDownTestSuite() {
        stopService(kDrop);
        setParameter("AO_UTILIZA_CONTROLE_ROMANEIO", romaneio_);
        setParameter("CAMINHO_IMAGEM", caminho_);
        std::error_code ec;
        fs::remove_all(localRoot(), ec);
    }
    // Reseeds the data and parameters and removes the Logistica folder, so filesIn sees only this
    // test's files. Tests with several cases call it again for each case.
    void SetUp() override {
        run(kDrop);
        run(kBase);
        run(kDeliveries);
        setParameter("AO_UTILIZA_CONTROLE_ROMANEIO", "N");
        setParameter("CAMINHO_IMAGEM", kRoot + "\\");
        std::error_code ec;
        fs::remove_all(localRoot() / "Logistica", ec);
    }
    // The error_code overload makes a missing folder yield an empty list instead of throwing.
    // Names are sorted so they can be compared with expected vectors.
    static std::vector<std::string> filesIn(const char* folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(localRoot() / "Logistica" / folder, ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // "product:quantity" of a delivery's lines by document line, "" for none.
    static std::string lines(const std::string& logistica) {
        // Each line is rendered as product:quantity:document line:check-out number, for example
        // "LGT1:7:1717011:1717101". A missing check-out number shows as "-". Casting to float8
        // prints 3.5 as "3.5" and 7 as "7".
        return scalar("SELECT STRING_AGG(CD_ITEM || ':' || QTD::float8 || ':' || NREG_ITENS || ':' || COALESCE(NREG_CONFERENCIA::text, '-'), ' ' "
                      "ORDER BY NREG_ITENS, CD_ITEM_LOGISTICA) FROM ITENS_LOGISTICA WHERE CD_LOGISTICA = ?",
                      {Value::text(logistica)});
    }
    // The delivery made for the rest is found through its pickup request. This is customer
    // 1717001's request other than the original 1717001, and the lookup assumes there is at most
    // one.
    static std::string newDelivery() {
        return scalar("SELECT L.CD_LOGISTICA FROM LOGISTICA L JOIN RETIRADA_PEDIDO R ON L.CD_RETIRADA = R.NREG "
                      "WHERE R.CD_CLIENTE = 1717001 AND R.NREG <> 1717001");
    }
    static inline std::string romaneio_, caminho_;
};

TEST_F(Uploads, ReturnWithQuantitiesPhotosAndSignature) {
    LogTail log;
    Delivery d;
    d.itens = {{"1717011", "1717101", "LGT1", "7", "10"}, {"1717012", "1717102", "LGT2", "5", "5"}};
    // The length is given explicitly so that all 18 bytes, including ones that are not valid text,
    // are sent. They are compared back byte for byte further down.
    d.assinatura = std::string("\xFF\xD8\xFF\xE0 assinatura \xFF\xD9", 18);
    d.fotos = {"foto um", "foto dois"};
    const auto r = service_->post("SincronizarLogistica", lista({d}));
    ASSERT_EQ(r.status, 200) << r.body;
    // On failure the log lines are printed as well, since the answer alone is only true or false.
    ASSERT_TRUE(r.result().IsTrue()) << r.body << "\n" << testing::PrintToString(log.lines());

    // The signer's name is stored upper-cased. VALIDADO is 'N' because SetUp turns the romaneio
    // parameter off. The image name is Assinatura_<delivery>.jpg.
    EXPECT_EQ(scalar("SELECT STATUS || '|' || ASSINATURA_ROMANEIO || '|' || TO_CHAR(DT_ENTREGA, 'DD/MM/YYYY HH24:MI:SS') || '|' || "
                     "OBS_VALIDACAO || '|' || LATITUDE || '|' || LONGITUDE || '|' || VALIDADO || '|' || IMAGEM_ASSINATURA "
                     "FROM LOGISTICA WHERE CD_LOGISTICA = 171701"),
              "F|JOÃO D'ÁVILA|05/02/2026 10:30:00|Entregue na portaria|-23,55|-46,63|N|Assinatura_171701.jpg");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA WHERE CD_LOGISTICA = 171701 AND DT_FINALIZACAO IS NOT NULL"), "1");
    // The delivery keeps what was delivered: 7 of LGT1 and all 5 of LGT2.
    EXPECT_EQ(lines("171701"), "LGT1:7:1717011:1717101 LGT2:5:1717012:1717102");

    // The rest goes to a copy of the pickup request and the delivery the database made for it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RETIRADA_PEDIDO WHERE CD_CLIENTE = 1717001"), "2");
    // The copy of the pickup request takes the original's fields. Its registration date is today
    // or later.
    EXPECT_EQ(scalar("SELECT CHAVE || '|' || SEQUENCIA || '|' || TIPO || '|' || NO_CLIENTE || '|' || RG || '|' || SOLICITACAO_COLETA || '|' || "
                     "PESSOA || '|' || CD_TRANSPORTADORA || '|' || COALESCE(CD_CLIENTE_AUTORIZADO::text, 'null') || '|' || "
                     "COALESCE(CD_OPERADOR::text, 'null') || '|' || (DATA_CADASTRO >= CURRENT_DATE) "
                     "FROM RETIRADA_PEDIDO WHERE CD_CLIENTE = 1717001 AND NREG <> 1717001"),
              "1717001|0|V|LGT CLIENTE|12.345|COLETA 1|F|17171|null|null|true");
    const std::string nova = newDelivery();
    ASSERT_FALSE(nova.empty());
    // The new delivery carries only the undelivered rest: 10 - 7 = 3 of LGT1. LGT2 was delivered
    // in full and is not in it.
    EXPECT_EQ(lines(nova), "LGT1:3:1717011:1717101");

    // Files: the signature and the two photos, named as the rows say.
    const fs::path assinatura = localRoot() / "Logistica" / "Assinatura" / "Assinatura_171701.jpg";
    EXPECT_EQ(testsupport::readFile(assinatura), d.assinatura);
    EXPECT_EQ(filesIn("Assinatura"), (std::vector<std::string>{"Assinatura_171701.jpg"}));
    // Photos are named after their own row code, Imagem_<code>.jpg. The two rows here have
    // consecutive codes, for example Imagem_500.jpg and Imagem_501.jpg.
    const std::string fotos = scalar("SELECT STRING_AGG(ARQUIVO_FOTO, ' ' ORDER BY CD_LOGISTICA_FOTO) FROM LOGISTICA_FOTO WHERE CD_LOGISTICA = 171701");
    const std::string primeira = scalar("SELECT MIN(CD_LOGISTICA_FOTO) FROM LOGISTICA_FOTO WHERE CD_LOGISTICA = 171701");
    EXPECT_EQ(fotos, "Imagem_" + primeira + ".jpg Imagem_" + std::to_string(std::stoll(primeira) + 1) + ".jpg");
    EXPECT_EQ(testsupport::readFile(localRoot() / "Logistica" / "Fotos" / ("Imagem_" + primeira + ".jpg")), "foto um");
    EXPECT_EQ(filesIn("Fotos").size(), 2u);
    EXPECT_EQ(scalar("SELECT TO_CHAR(DT_FOTO, 'DD/MM/YYYY HH24:MI:SS') || '|' || CD_TRANSPORTADORA || '|' || LATITUDE || '|' || TIPO_FOTO "
                     "FROM LOGISTICA_FOTO WHERE CD_LOGISTICA_FOTO = ?", {Value::text(primeira)}),
              "05/02/2026 10:00:00|17171|-23,5|E");

    // Log lines give paths as the service sees them, under kRoot, not the local mapped folder.
    const std::string folder = kRoot + "\\Logistica\\";
    // The order is: the signature first, then the photos in upload order, then the commit, the
    // finish line and the separator.
    const std::vector<std::string> expected = {
        "Criando variáveis para receber logísticas...",
        "Gravando imagem da assinatura: " + folder + "Assinatura\\Assinatura_171701.jpg",
        "Gravando foto da logística: 171701 - Foto: " + folder + "Fotos\\Imagem_" + primeira + ".jpg",
        "Gravando foto da logística: 171701 - Foto: " + folder + "Fotos\\Imagem_" + std::to_string(std::stoll(primeira) + 1) + ".jpg",
        "Commit - Logística 171701 processada com êxito !",
        "Processo Finalizado.",
        kHyphens};
    EXPECT_EQ(log.lines(), expected);
}

// What a delivery's status, its quantities and the romaneio parameter lead to.
TEST_F(Uploads, StatusQuantitiesAndValidation) {
    // One upload of delivery 171701 per case, with LGT2 always delivered in full (5 of 5).
    struct Case {
        const char* name;
        const char* status;
        const char* lgt1;        // delivered of the 10 expected
        const char* romaneio;
        const char* finished;    // STATUS|VALIDADO after the upload
        const char* rest;        // the new delivery's lines, "" for no new request
    };
    // The quantities use a decimal comma. "E" with 6,5 of 10 sets status 'D' and leaves a rest of
    // 3.5. Delivering 12 of 10 gives a rest line of -2. With romaneio 'S' a finished delivery is
    // stored as validated.
    const Case cases[] = {
        {"finished, all delivered", "F", "10", "N", "F|N", ""},
        {"finished, validated on delivery", "F", "10", "S", "F|S", ""},
        {"not finished, still split", "E", "6,5", "N", "D|N", "LGT1:3.5:1717011:1717101"},
        {"more than expected", "F", "12", "N", "F|N", "LGT1:-2:1717011:1717101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uploads the same delivery, so the data and files are reset first.
        SetUp();
        setParameter("AO_UTILIZA_CONTROLE_ROMANEIO", c.romaneio);
        Delivery d;
        d.status = c.status;
        d.itens = {{"1717011", "1717101", "LGT1", c.lgt1, "10"}, {"1717012", "1717102", "LGT2", "5", "5"}};
        d.assinatura = "assinatura";
        d.fotos = {"foto"};
        const auto r = service_->post("SincronizarLogistica", lista({d}));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsTrue()) << r.body;
        EXPECT_EQ(scalar("SELECT STATUS || '|' || VALIDADO FROM LOGISTICA WHERE CD_LOGISTICA = 171701"), c.finished);
        // A non-empty rest means a second pickup request for the customer. Otherwise only the
        // original one exists.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM RETIRADA_PEDIDO WHERE CD_CLIENTE = 1717001"), c.rest[0] ? "2" : "1");
        if (c.rest[0]) {
            EXPECT_EQ(lines(newDelivery()), c.rest);
        }
        // Signature and photos are stored whatever the status.
        EXPECT_EQ(scalar("SELECT IMAGEM_ASSINATURA FROM LOGISTICA WHERE CD_LOGISTICA = 171701"), "Assinatura_171701.jpg");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA_FOTO WHERE CD_LOGISTICA = 171701"), "1");
    }
}

// Every line that changed is split once, also when the lines share a check-out number.
TEST_F(Uploads, EachChangedLineSplitOnce) {
    // Every line is sent with check-out number "0". The third line is delivered 1 of 1, so it has
    // no rest and is not split.
    Delivery d;
    d.status = "E";
    d.itens = {{"1717011", "0", "LGT1", "8", "10"}, {"1717012", "0", "LGT2", "4", "5"}, {"1717099", "0", "LGT3", "1", "1"}};
    const auto r = service_->post("SincronizarLogistica", lista({d}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsTrue()) << r.body;
    // Only the two short lines, 10 - 8 = 2 and 5 - 4 = 1, move to the new delivery, one row each.
    EXPECT_EQ(lines(newDelivery()), "LGT1:2:1717011:0 LGT2:1:1717012:0");
    // The delivery's own lines keep their stored check-out numbers even though "0" was sent.
    EXPECT_EQ(lines("171701"), "LGT1:8:1717011:1717101 LGT2:4:1717012:1717102");
}

TEST_F(Uploads, EmptySignatureWritesNoFile) {
    // An earlier image name is stored first. An upload with no signature must keep that name and
    // must not create a signature file.
    run("UPDATE LOGISTICA SET IMAGEM_ASSINATURA = 'ANTERIOR.jpg' WHERE CD_LOGISTICA = 171701");
    Delivery d;
    d.itens = kEsperado;
    const auto r = service_->post("SincronizarLogistica", lista({d}));
    ASSERT_TRUE(r.result().IsTrue()) << r.body;
    EXPECT_EQ(scalar("SELECT IMAGEM_ASSINATURA FROM LOGISTICA WHERE CD_LOGISTICA = 171701"), "ANTERIOR.jpg");
    EXPECT_TRUE(filesIn("Assinatura").empty());
}

// A failure after files were written leaves no row and no file of the call, and the signature an
// earlier upload wrote stays as it was.
TEST_F(Uploads, FailingUploadLeavesNothing) {
    Delivery before;
    before.itens = kEsperado;
    before.assinatura = "assinatura anterior";
    // The first upload writes the signature file that the failing uploads below must leave as it
    // was.
    ASSERT_TRUE(service_->post("SincronizarLogistica", lista({before})).result().IsTrue());
    // Puts 171701 back to open, so each case can process it again.
    run("UPDATE LOGISTICA SET STATUS = 'D', DT_FINALIZACAO = NULL WHERE CD_LOGISTICA = 171701");
    const std::string fotosAntes = scalar("SELECT COUNT(*) FROM LOGISTICA_FOTO");

    struct Case {
        const char* name;
        Delivery second;
        const char* error;  // a part of the error line
    };
    // The date is out of range in both day and hour. The empty pickup request keeps the second
    // delivery from asking for a rest.
    Delivery badDate;
    badDate.codigo = "171702";
    badDate.retirada = "";
    badDate.dataEntrega = "31/02/2026 99:00:00";
    Delivery noRequest;
    noRequest.codigo = "171702";
    noRequest.retirada = "99999999";
    noRequest.itens = {{"1717021", "1717103", "LGT3", "1", "4"}};
    Delivery unknown;
    unknown.codigo = "171799";
    // The photo's content is replaced below with text that is not base64.
    Delivery badPicture;
    badPicture.codigo = "171702";
    badPicture.retirada = "";
    Delivery hostile;
    hostile.codigo = "171702' OR '1'='1";
    const Case cases[] = {
        {"bad date", badDate, ""},
        {"pickup request not found", noRequest, "pedido de retirada \"99999999\" não encontrado"},
        {"unknown delivery", unknown, "Logística 171799 não encontrada"},
        {"undecodable picture", badPicture, "Base64"},
        {"hostile code", hostile, ""},
    };
    // Each case uploads a valid 171701, with a new signature and two photos, before the failing
    // second delivery. Everything the first delivery wrote must be taken back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogTail log;
        Delivery first;
        first.itens = {{"1717011", "1717101", "LGT1", "7", "10"}, {"1717012", "1717102", "LGT2", "5", "5"}};
        first.assinatura = "assinatura nova";
        first.fotos = {"foto 1", "foto 2"};
        Obj body = deliveries({first, c.second});
        if (std::string(c.name) == "undecodable picture")
            body.item("FListaLogistica", 1).list("FLogisticaFoto", {foto("x").text("FFoto", "não é base64!")});
        const auto r = service_->post("SincronizarLogistica", body.body());
        ASSERT_EQ(r.status, 200) << r.body;
        // A failed upload still answers HTTP 200, with false as the result.
        EXPECT_TRUE(r.result().IsFalse()) << r.body;
        EXPECT_EQ(scalar("SELECT STATUS FROM LOGISTICA WHERE CD_LOGISTICA = 171701"), "D");
        EXPECT_EQ(lines("171701"), "LGT1:10:1717011:1717101 LGT2:5:1717012:1717102");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM RETIRADA_PEDIDO WHERE CD_CLIENTE = 1717001"), "1");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA_FOTO"), fotosAntes);
        // The signature file is restored to the earlier upload's content, not just deleted.
        EXPECT_EQ(testsupport::readFile(localRoot() / "Logistica" / "Assinatura" / "Assinatura_171701.jpg"), "assinatura anterior");
        EXPECT_EQ(filesIn("Assinatura"), (std::vector<std::string>{"Assinatura_171701.jpg"}));
        EXPECT_TRUE(filesIn("Fotos").empty()) << testing::PrintToString(filesIn("Fotos"));
        const auto l = log.lines();
        ASSERT_GE(l.size(), 5u);
        EXPECT_EQ(l[l.size() - 1], kHyphens);
        // The line before the separator starts with "Erro: " and contains the case's text. An
        // empty text matches any error.
        EXPECT_EQ(l[l.size() - 2].rfind("Erro: ", 0), 0u) << l[l.size() - 2];
        EXPECT_NE(l[l.size() - 2].find(c.error), std::string::npos) << l[l.size() - 2];
        // One deletion line per picture of the call: the signature and two photos, plus one more
        // in the undecodable-picture case.
        EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("Deletando arquivo : ", 0) == 0; }),
                  std::string(c.name) == "undecodable picture" ? 4 : 3);
        // With three deletions the log ends: signature, photo, photo, error, separator, so the
        // signature is 5th from the end. The extra deletion in the picture case shifts it to 6th.
        EXPECT_EQ(l[l.size() - 5 - (std::string(c.name) == "undecodable picture")],
                  "Deletando arquivo : " + kRoot + "\\Logistica\\Assinatura\\Assinatura_171701.jpg");
    }
}

// A failure names the call's pictures signatures first, then photos, whatever the order the
// deliveries wrote them in, and none of them is left behind.
TEST_F(Uploads, AFailureNamesTheSignaturesBeforeThePhotos) {
    // Two deliveries each write a signature and a photo before the third, unknown delivery fails
    // the whole call.
    Delivery first;
    first.itens = kEsperado;
    first.assinatura = "assinatura 1";
    first.fotos = {"foto 1"};
    Delivery second;
    second.codigo = "171702";
    second.retirada = "";
    second.assinatura = "assinatura 2";
    second.fotos = {"foto 2"};
    Delivery unknown;
    unknown.codigo = "171799";
    LogTail log;
    const auto r = service_->post("SincronizarLogistica", lista({first, second, unknown}));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().IsFalse()) << r.body;
    std::vector<std::string> deleted;
    for (const auto& l : log.lines())
        if (l.rfind("Deletando arquivo : ", 0) == 0) deleted.push_back(l.substr(20));
    ASSERT_EQ(deleted.size(), 4u) << testing::PrintToString(deleted);
    EXPECT_EQ(deleted[0], kRoot + "\\Logistica\\Assinatura\\Assinatura_171701.jpg");
    EXPECT_EQ(deleted[1], kRoot + "\\Logistica\\Assinatura\\Assinatura_171702.jpg");
    for (const std::size_t i : {2u, 3u})
        EXPECT_EQ(deleted[i].rfind(kRoot + "\\Logistica\\Fotos\\Imagem_", 0), 0u) << deleted[i];
    EXPECT_TRUE(filesIn("Assinatura").empty());
    EXPECT_TRUE(filesIn("Fotos").empty());
}

TEST_F(Uploads, BadListsAnswerWithoutWriting) {
    LogTail log;
    // A null list answers false with status 200 and writes only these two log lines.
    const auto none = service_->post("SincronizarLogistica", "null");
    ASSERT_EQ(none.status, 200) << none.body;
    EXPECT_TRUE(none.result().IsFalse());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Criando variáveis para receber logísticas...", "Lista logística não associada!"}));

    LogTail log2;
    // A body of another type fails with status 500. The method's error line follows the first log
    // line.
    const auto bad = service_->post("SincronizarLogistica", R"({"type":"utKM_Informado.TListaKM_Informado","id":1,"fields":{}})");
    EXPECT_EQ(bad.status, 500) << bad.body;
    const auto l2 = log2.lines();
    ASSERT_EQ(l2.size(), 2u);
    EXPECT_EQ(l2[1].rfind("SincronizarLogistica - Erro:", 0), 0u) << l2[1];

    // An empty list is a successful upload.
    const auto empty = service_->post("SincronizarLogistica", upload::document("utLogistica", "Logistica", {}));
    EXPECT_TRUE(empty.result().IsTrue()) << empty.body;

    for (const char* method : {"SincronizarLogisticaAusencia", "SincronizarKM_Informado"}) {
        LogTail l;
        EXPECT_TRUE(service_->post(method, "null").result().IsFalse());
        // Each of the other two uploads has its own message for a null list.
        EXPECT_EQ(l.lines().back(), std::string(method) == "SincronizarKM_Informado" ? "Lista KM Informado não associado!"
                                                                                     : "Lista logística ausência não associada!");
        LogTail l3;
        // A body of the wrong type gives 500. The absence method's error prefix is
        // SincronizarLogistica_Ausencia, which differs from the method's name.
        EXPECT_EQ(service_->post(method, R"({"type":"utLogistica.TListaLogistica","id":1,"fields":{}})").status, 500);
        const auto errors = l3.lines();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().rfind(std::string(method) == "SincronizarKM_Informado" ? "SincronizarKM_Informado - Erro:"
                                                                                       : "SincronizarLogistica_Ausencia - Erro:",
                                      0),
                  0u)
            << errors.back();
    }
}

// Builds a one-absence document for the delivery, with one photo per string and fixed date and
// coordinates.
std::string ausencias(const std::string& logistica, const std::vector<std::string>& fotos) {
    std::vector<Obj> fs;
    for (const auto& f : fotos)
        fs.push_back(Obj("utLogistica_Ausencia.TLogistica_Ausencia_foto",
                         {{"FFoto", base64(f)}, {"FDt_Foto", "06/02/2026 09:00:00"}, {"FLatitude", "1"}, {"FLongitude", "2"}}));
    Obj a("utLogistica_Ausencia.TLogistica_Ausencia",
          {{"FCd_Logistica", logistica}, {"FCd_Transportadora", "17171"}, {"FDt_Entrega", "06/02/2026 08:59:00"},
           {"FObservacao", "ninguém em casa"}, {"FLatitude", "-23"}, {"FLongitude", "-46"}});
    a.list("FLogistica_Ausencia_foto", fs);
    return upload::document("utLogistica_Ausencia", "Logistica_Ausencia", {a});
}

TEST_F(Uploads, AbsencesWithTheirPhotos) {
    LogTail log;
    const auto r = service_->post("SincronizarLogisticaAusencia", ausencias("171702", {"porta fechada", "portão"}));
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(r.result().IsTrue()) << r.body << testing::PrintToString(log.lines());
    // Exactly one absence row is expected for 171702.
    const std::string cd = scalar("SELECT CD_LOGISTICA_AUSENCIA FROM LOGISTICA_AUSENCIA WHERE CD_LOGISTICA = 171702");
    ASSERT_FALSE(cd.empty());
    // The observation is stored upper-cased.
    EXPECT_EQ(scalar("SELECT CD_TRANSPORTADORA || '|' || TO_CHAR(DT_TENTATIVA, 'DD/MM/YYYY HH24:MI:SS') || '|' || OBSERVACAO || '|' || LATITUDE "
                     "FROM LOGISTICA_AUSENCIA WHERE CD_LOGISTICA_AUSENCIA = ?", {Value::text(cd)}),
              "17171|06/02/2026 08:59:00|NINGUÉM EM CASA|-23");
    const std::string f1 = scalar("SELECT MIN(CD_LOGISTICA_FOTO) FROM LOGISTICA_FOTO WHERE CD_LOGISTICA_AUSENCIA = ?", {Value::text(cd)});
    // Each absence photo row is tied to both the absence and the delivery.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA_FOTO WHERE CD_LOGISTICA_AUSENCIA = ? AND CD_LOGISTICA = 171702", {Value::text(cd)}), "2");
    // Absence photos are named Ausencia_<delivery>_<photo row code>.jpg.
    const std::string name = "Ausencia_171702_" + f1 + ".jpg";
    EXPECT_EQ(scalar("SELECT ARQUIVO_FOTO FROM LOGISTICA_FOTO WHERE CD_LOGISTICA_FOTO = ?", {Value::text(f1)}), name);
    EXPECT_EQ(testsupport::readFile(localRoot() / "Logistica" / "Fotos" / name), "porta fechada");
    const auto l = log.lines();
    // The first photo's line comes right after the opening line. The path is given as the service
    // sees it.
    EXPECT_EQ(l[1], "Gravando ausência da logística: 171702 - Foto: " + kRoot + "\\Logistica\\Fotos\\" + name);
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
              (std::vector<std::string>{"Commit - Logística ausência 171702 processada com êxito !", "Processo Finalizado.", kHyphens}));

    // An unknown delivery: nothing written, no file left.
    const auto unknown = service_->post("SincronizarLogisticaAusencia", ausencias("171799", {"x"}));
    // An unknown delivery answers false, and the photo folder still holds only the first call's
    // two files.
    EXPECT_TRUE(unknown.result().IsFalse()) << unknown.body;
    EXPECT_EQ(filesIn("Fotos").size(), 2u);
}

// The mileage uses a decimal comma: "123456,7" is stored as 123456.7. An empty photo sends an
// empty FFoto.
Obj km(const std::string& veiculo, const std::string& foto, const std::string& valor = "123456,7") {
    return Obj("utKM_Informado.TKM_Informado", {{"FCd_Transportadora", "17171"}, {"FNreg_Veiculo", veiculo},
                                                {"FData", "07/02/2026 07:00:00"}, {"FKM", valor},
                                                {"FFoto", foto.empty() ? "" : base64(foto)}});
}
std::string kms(const std::vector<Obj>& items) { return upload::document("utKM_Informado", "KM_Informado", items); }

TEST_F(Uploads, MileageWithAndWithoutPhoto) {
    LogTail log;
    const std::string body = kms({km("17171", "odômetro"), km("17172", "")});
    const auto r = service_->post("SincronizarKM_Informado", body);
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(r.result().IsTrue()) << r.body << testing::PrintToString(log.lines());
    // The two rows of the call are told apart by lowest and highest code. The first row is the one
    // with the photo.
    const std::string first = scalar("SELECT MIN(CD_CONTROLE_KM_VEICULO) FROM CONTROLE_KM_VEICULO WHERE CD_TRANSPORTADORA = 17171");
    const std::string second = scalar("SELECT MAX(CD_CONTROLE_KM_VEICULO) FROM CONTROLE_KM_VEICULO WHERE CD_TRANSPORTADORA = 17171");
    const std::string name = "KM_VEICULO_" + first + ".jpg";
    EXPECT_EQ(scalar("SELECT NREG_VEICULO || '|' || KM::float8 || '|' || TO_CHAR(DATA, 'DD/MM/YYYY HH24:MI:SS') || '|' || CAMINHO_IMAGEM "
                     "FROM CONTROLE_KM_VEICULO WHERE CD_CONTROLE_KM_VEICULO = ?", {Value::text(first)}),
              "17171|123456.7|07/02/2026 07:00:00|\\Logistica\\KM_Veiculos\\" + name);
    EXPECT_EQ(scalar("SELECT COALESCE(CAMINHO_IMAGEM, 'null') FROM CONTROLE_KM_VEICULO WHERE CD_CONTROLE_KM_VEICULO = ?", {Value::text(second)}),
              "null");
    EXPECT_EQ(testsupport::readFile(localRoot() / "Logistica" / "KM_Veiculos" / name), "odômetro");
    // The commit line names the last row processed, here the second.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Criando variáveis para receber KM dos veículos...",
                                                     "Gravando Km do veículo: 17171 - Foto: " + kRoot + "\\Logistica\\KM_Veiculos\\" + name,
                                                     "Gravando Km do veículo: 17172 Sem imagem",
                                                     "Commit - Km informado " + second + " processada com êxito !",
                                                     "Processo Finalizado.", kHyphens}));

    // An unknown vehicle after a photo: nothing of the call stays.
    const auto bad = service_->post("SincronizarKM_Informado",
                                    kms({km("17171", "outra"), km("17179", "")}));
    // The unknown vehicle 17179 undoes the whole call. There are still two rows, and the only file
    // is the one from the first call.
    EXPECT_TRUE(bad.result().IsFalse()) << bad.body;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CONTROLE_KM_VEICULO WHERE CD_TRANSPORTADORA = 17171"), "2");
    EXPECT_EQ(filesIn("KM_Veiculos"), (std::vector<std::string>{name}));
    // A mileage that is not a number.
    EXPECT_TRUE(service_->post("SincronizarKM_Informado",
                               kms({km("17171", "", "muito")}))
                    .result()
                    .IsFalse());
}

// An image folder that cannot be had fails the picture that needs it, never an upload without
// pictures; an empty one never becomes the root of the file system.
TEST_F(Uploads, AnImageFolderOnlyMattersToPictures) {
    // Covers an empty folder parameter and a drive path that the path map does not rewrite.
    for (const char* caminho : {"", "D:\\SemMapa\\"}) {
        SCOPED_TRACE(caminho);
        SetUp();
        setParameter("CAMINHO_IMAGEM", caminho);
        const std::string body = kms({km("17171", "foto")});
        EXPECT_TRUE(service_->post("SincronizarKM_Informado", body).result().IsFalse());
        // An empty folder parameter must not turn into writing under the file system's root.
        EXPECT_FALSE(fs::exists("/Logistica"));
        const std::string semFoto = kms({km("17171", "")});
        // Uploads without pictures succeed whatever the folder parameter holds.
        EXPECT_TRUE(service_->post("SincronizarKM_Informado", semFoto).result().IsTrue()) << "no picture, no folder needed";
        EXPECT_TRUE(service_->post("SincronizarLogisticaAusencia", ausencias("171702", {})).result().IsTrue());
        Delivery entregue, comFoto;
        entregue.itens = kEsperado;
        comFoto.codigo = "171702";
        comFoto.fotos = {"foto"};
        EXPECT_TRUE(service_->post("SincronizarLogistica", lista({entregue})).result().IsTrue());
        EXPECT_EQ(scalar("SELECT STATUS FROM LOGISTICA WHERE CD_LOGISTICA = 171701"), "F");
        // A delivery with a photo fails, and no photo row of it is left. Rows tied to an absence
        // are excluded from the count.
        EXPECT_TRUE(service_->post("SincronizarLogistica", lista({comFoto})).result().IsFalse());
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA_FOTO WHERE CD_LOGISTICA = 171702 AND CD_LOGISTICA_AUSENCIA IS NULL"), "0");
    }
}

using testsupport::entriesBelow;

// An upload that answers false takes back the folders it made, also those made at its start;
// folders that were there before stay with what they hold.
TEST_F(Uploads, AFailedUploadLeavesNoNewFolders) {
    // One body per upload kind. Each writes a picture before its failure, so a folder has already
    // been made when the call fails.
    Delivery pictures, unknown;
    pictures.itens = kEsperado;
    pictures.assinatura = "assinatura";
    pictures.fotos = {"foto"};
    unknown.codigo = "171799";
    const struct Case {
        const char* name;
        const char* method;
        std::string body;
    } cases[] = {
        {"a delivery's pictures, then an unknown delivery", "SincronizarLogistica", lista({pictures, unknown})},
        {"an absence of an unknown delivery", "SincronizarLogisticaAusencia", ausencias("171799", {"foto"})},
        {"an odometer photo, then an unknown vehicle", "SincronizarKM_Informado",
         kms({km("17171", "foto"), km("17179", "")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto r = service_->post(c.method, c.body);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().IsFalse()) << r.body;
        // After the first failure, no Logistica folder may remain, including the ones made at the
        // call's start.
        EXPECT_FALSE(fs::exists(localRoot() / "Logistica")) << testing::PrintToString(entriesBelow(localRoot()));

        // Folders and files made beforehand must survive a second failing call unchanged.
        std::ofstream(localRoot() / "anterior.jpg") << "x";
        fs::create_directories(localRoot() / "Logistica" / "Fotos");
        std::ofstream(localRoot() / "Logistica" / "Fotos" / "anterior.jpg") << "anterior";
        r = service_->post(c.method, c.body);
        EXPECT_TRUE(r.result().IsFalse()) << r.body;
        // Paths are relative to the local root, sorted, with forward slashes.
        EXPECT_EQ(entriesBelow(localRoot()),
                  (std::vector<std::string>{"Logistica", "Logistica/Fotos", "Logistica/Fotos/anterior.jpg", "anterior.jpg"}));
        EXPECT_EQ(testsupport::readFile(localRoot() / "Logistica" / "Fotos" / "anterior.jpg"), "anterior");
        fs::remove(localRoot() / "anterior.jpg");
    }
}

// A symbolic link planted below the mapped image folder is never followed: an upload whose folder
// is a link answers false and writes nothing where it points; a link in a picture's place is
// replaced by the picture.
TEST_F(Uploads, LinksInTheImageFolderAreNotFollowed) {
    // A folder beside the local root is the target of the planted links.
    const fs::path outside = localRoot().string() + "-fora";
    const struct Case {
        const char* name;
        const char* link;  // below the image folder
        bool folder;       // a link to the outside folder, else to the file in it
        bool answer;
    } cases[] = {
        {"the logistics folder", "Logistica", true, false},
        {"the photo folder", "Logistica/Fotos", true, false},
        {"the signature's file", "Logistica/Assinatura/Assinatura_171701.jpg", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const fs::path link = localRoot() / c.link;
        // Depending on the case, the link points at the outside folder or at the file inside it.
        testsupport::plantLink(outside, link, c.folder);
        Delivery d;
        d.itens = kEsperado;
        d.assinatura = "assinatura";
        d.fotos = {"foto"};
        const auto r = service_->post("SincronizarLogistica", lista({d}));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.result().IsTrue(), c.answer) << r.body;
        // The outside folder must still hold only alvo.jpg with its original content, so nothing
        // was written through the link.
        EXPECT_EQ(entriesBelow(outside), std::vector<std::string>{"alvo.jpg"});
        EXPECT_EQ(testsupport::readFile(outside / "alvo.jpg"), "alvo");
        if (c.answer) {
            // A link in the signature's place is replaced by a regular file with the uploaded
            // bytes.
            EXPECT_FALSE(fs::is_symlink(link));
            EXPECT_EQ(testsupport::readFile(link), "assinatura");
            EXPECT_EQ(filesIn("Fotos").size(), 1u);
        } else {
            // A linked folder makes the whole upload fail. The link stays, and the delivery's
            // photos and status are rolled back.
            EXPECT_TRUE(fs::is_symlink(link)) << "the link stays as it was";
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM LOGISTICA_FOTO WHERE CD_LOGISTICA = 171701"), "0");
            EXPECT_EQ(scalar("SELECT STATUS FROM LOGISTICA WHERE CD_LOGISTICA = 171701"), "D");
        }
    }
    std::error_code ec;
    // The outside folder is not under localRoot(), so the suite's teardown would not remove it.
    fs::remove_all(outside, ec);
}

// An answer starts with "0" on success and "1" when nothing was found, followed by the message.
TEST_F(Uploads, DesignationByScannedKey) {
    struct Case {
        const char* carrier;
        const char* key;
        const char* answer;
        const char* designated;  // the delivery that must now be 'D' for the carrier, or ""
    };
    const Case cases[] = {
        {"17172", "VL01LGTVOLF", "0Volume designado com sucesso", "171709"},  // a finished delivery goes back to 'D'
        {"17172", "VL00NAOEXISTE", "1Volume não encontrado para designação", ""},
        {"17172", "vl01LGTVOLF", "1Volume não encontrado para designação", ""},  // the search is case-sensitive
        {"17172", "OR011717001", "1Orçamento não encontrado para designação", ""},  // already designated
        {"17172", "OR021717001", "0Orçamento designado com sucesso", "171710"},
        {"17172", "VB001717001", "0Venda balcão designado com sucesso", "171707"},
        {"17172", "VB001717999", "1Venda balcão não encontrada para designação", ""},
        {"17172", "LO00171705", "0Logística designada com sucesso", "171705"},
        {"17172", "LO00171799", "1Logística não encontrada para designação", ""},
        {"17172", "XX00171705", "1Logística não encontrada para designação", ""},  // any other kind finds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Successful cases change rows, so every case starts again from the fixture.
        SetUp();
        // A snapshot of code, status and carrier for the whole fixture range. A failed designation
        // must leave it identical.
        const std::string before = scalar("SELECT STRING_AGG(CD_LOGISTICA || STATUS || COALESCE(CD_TRANSPORTADORA::text, '-'), ',' "
                                          "ORDER BY CD_LOGISTICA) FROM LOGISTICA WHERE CD_LOGISTICA BETWEEN 171700 AND 171799");
        const auto r = service_->call("DesignaLogisticaTransportadora", {c.carrier, c.key});
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_TRUE(r.result().IsString()) << r.body;
        EXPECT_EQ(std::string(r.result().GetString()), c.answer);
        if (c.designated[0]) {
            // A designated delivery is 'D' for the new carrier, with the app's note and today's
            // date.
            EXPECT_EQ(scalar("SELECT STATUS || '|' || CD_TRANSPORTADORA || '|' || OBS_DESIG || '|' || (DT_DESIGNACAO >= CURRENT_DATE) "
                             "FROM LOGISTICA WHERE CD_LOGISTICA = ?", {Value::text(c.designated)}),
                      std::string("D|") + c.carrier + "|Designado através do aplicativo ORLA Logística|true");
        } else {
            EXPECT_EQ(scalar("SELECT STRING_AGG(CD_LOGISTICA || STATUS || COALESCE(CD_TRANSPORTADORA::text, '-'), ',' "
                             "ORDER BY CD_LOGISTICA) FROM LOGISTICA WHERE CD_LOGISTICA BETWEEN 171700 AND 171799"),
                      before);
        }
    }
    // Keys without their two digits end in an error; nothing changes.
    for (const char* key : {"VL", "VL0", "VLab123", "LO1x171705"}) {
        SCOPED_TRACE(key);
        // Keys whose third and fourth characters are not digits fail with an integer conversion
        // error, reported as status 500.
        const auto r = service_->call("DesignaLogisticaTransportadora", {"17171", key});
        EXPECT_EQ(r.status, 500) << r.body;
        EXPECT_NE(r.error().find("is not a valid integer value"), std::string::npos) << r.body;
    }
    // The malformed keys changed nothing. 171705 is still as the last case's SetUp left it.
    EXPECT_EQ(scalar("SELECT STATUS FROM LOGISTICA WHERE CD_LOGISTICA = 171705"), "D");
    // An unknown carrier: an error, nothing designated.
    const auto r = service_->call("DesignaLogisticaTransportadora", {"17179", "LO00171707"});
    EXPECT_EQ(r.status, 500) << r.body;
    EXPECT_EQ(scalar("SELECT STATUS FROM LOGISTICA WHERE CD_LOGISTICA = 171707"), "P");
}

}  // namespace
}  // namespace logistics_test
