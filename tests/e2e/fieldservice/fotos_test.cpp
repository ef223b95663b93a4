// SincronizarFotos: each kind of scanned code filed in its folder and registered in its table; a
// failed photo skipped alone; a failing upload leaves neither rows nor files.
#include "support.h"

namespace fieldservice_test {
namespace {

using syncservice::db::Value;

// Supplier and client paths are recorded under this UNC prefix. The suite's path map sends
// \\srv\imagens to imagens(), so the same files are read back from the local folder.
const std::string kCadastros = "\\\\srv\\imagens\\cadastros\\";

// One uploaded photo. The operator defaults to 731605 and the file name to empty. With base64Valid
// false, bytes are sent unencoded, so FFoto holds text that is not Base64.
struct Foto {
    std::string scanner, bytes, operador = "731605", nome = "";
    bool base64Valid = true;
};

// Builds one utFotos.TFotos object per photo, in the given order, with a fixed date and
// coordinates, and wraps them all in one "Fotos" list document.
std::string upload(const std::vector<Foto>& fotos) {
    std::vector<upload::Object> items;
    for (const auto& f : fotos)
        items.emplace_back("utFotos.TFotos", std::vector<std::pair<std::string, std::string>>{
                                                 {"FScanner", f.scanner},
                                                 {"FCd_Operador", f.operador},
                                                 {"FDt_Foto", "10/04/2026 10:00:00"},
                                                 {"FNome_Arquivo", f.nome},
                                                 {"FFoto", f.base64Valid ? base64(f.bytes) : f.bytes},
                                                 {"FLatitude", "-23"},
                                                 {"FLongitude", "-46"}});
    return upload::document("utFotos", "Fotos", items, upload::Empty::brackets);
}

class Fotos : public FieldServiceSuite {
protected:
    // fresh drops the fixture rows, loads kFotos and removes the image folder, so every test
    // starts with no files.
    void SetUp() override { fresh(fixtures::kFotos); }
    static Response send(const std::vector<Foto>& fotos) { return service_->post("SincronizarFotos", upload(fotos)); }

    // The supplier attachments of the test's suppliers: "TIPO|CHAVE|CAMINHO|NOME_ANEXO|CD_OPERADOR|TIPO_CADASTRO" by key.
    static std::vector<std::string> anexos() {
        // Returns rows for suppliers 731600 to 731699 in sequence order. DT_CADASTRO is only
        // checked for being filled and is left out of the joined string.
        syncservice::db::Query q(erp());
        q.setSql("SELECT CD_DADOS_CADASTRAIS_FORNECEDOR, CD_FORNECEDOR, TIPO, CHAVE, CAMINHO, NOME_ANEXO, CD_OPERADOR, "
                 "TIPO_CADASTRO, DT_CADASTRO FROM DADOS_CADASTRAIS_FORNECEDOR WHERE CD_FORNECEDOR BETWEEN 731600 AND 731699 "
                 "ORDER BY CD_DADOS_CADASTRAIS_FORNECEDOR");
        q.open();
        std::vector<std::string> out;
        for (std::size_t i = 0; i < q.rowCount(); ++i) {
            EXPECT_FALSE(q.text(i, "DT_CADASTRO").empty());
            out.push_back(q.text(i, "CD_FORNECEDOR") + "|" + q.text(i, "TIPO") + "|" + q.text(i, "CHAVE") + "|" +
                          q.text(i, "CAMINHO") + "|" + q.text(i, "NOME_ANEXO") + "|" + q.text(i, "CD_OPERADOR") + "|" +
                          q.text(i, "TIPO_CADASTRO"));
        }
        return out;
    }

};

// The scanner code's prefix picks the kind and the digits after it the record. ENTRADA999999 has
// no supplier and XPTO no known kind; both are expected to be skipped while the call still
// succeeds.
TEST_F(Fotos, EachKindIsFiledAndRegistered) {
    LogTail log;
    const auto r = send({
        {"ENTRADA731601", jpeg("entrada")},
        {"COPAGAR731601", jpeg("pagar"), "731605", "nota fiscal.pdf"},
        {"FORNECE731601", jpeg("fornecedor")},
        {"COLETA_731601", jpeg("coleta")},
        {"SERVTER731601;731602", jpeg("servter")},
        {"LGPDFOR731602", jpeg("lgpd-fornecedor")},
        {"PRODUTOFS-PROD", jpeg("produto")},
        {"OPERADO", jpeg("operador")},
        {"LGPDCLI7316005", jpeg("lgpd-cliente")},
        {"ENTRADA999999", jpeg("sem fornecedor")},
        {"XPTO", jpeg("desconhecido")},
    });
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().GetBool());

    // Sequence values in photo order: the five supplier kinds, LGPDFOR, then the product.
    std::vector<std::string> n;
    {
        syncservice::db::Query q(erp());
        q.setSql("SELECT CD_DADOS_CADASTRAIS_FORNECEDOR FROM DADOS_CADASTRAIS_FORNECEDOR "
                 "WHERE CD_FORNECEDOR BETWEEN 731600 AND 731699 ORDER BY 1");
        q.open();
        for (std::size_t i = 0; i < q.rowCount(); ++i) n.push_back(q.value(i, std::size_t{0}).asText());
    }
    // Six supplier rows: one each for ENTRADA, COPAGAR, FORNECE, COLETA_ and SERVTER, plus
    // LGPDFOR. The skipped photos add none.
    ASSERT_EQ(n.size(), 6u);
    // The product's NREG is appended as n[6]. It must be higher than the LGPDFOR number n[5],
    // because the product photo came after it.
    n.push_back(scalar("SELECT NREG FROM IMAGEM_PRODUTO WHERE CD_PRODUTO = 'FS-PROD'"));
    EXPECT_GT(std::stol(n[6]), std::stol(n[5]));
    const std::string f1 = kCadastros + "Fornecedor\\731601\\", f2 = kCadastros + "Fornecedor\\731602\\";
    // COLETA and SERVTER are filed under supplier 731602 but keep 731601 as CHAVE. COPAGAR keeps
    // the sent name "nota fiscal.pdf" as NOME_ANEXO, and LGPD puts the number last. With n[0] =
    // "10", the first row reads
    // "731601|E|731601|\\srv\imagens\cadastros\Fornecedor\731601\10_ENTRADA_731601.jpg|10_ENTRADA_731601.jpg|731605|A".
    EXPECT_EQ(anexos(), (std::vector<std::string>{
                            "731601|E|731601|" + f1 + n[0] + "_ENTRADA_731601.jpg|" + n[0] + "_ENTRADA_731601.jpg|731605|A",
                            "731601|P|731601|" + f1 + n[1] + "_PAGAR_731601.jpg|nota fiscal.pdf|731605|A",
                            "731601|F|731601|" + f1 + n[2] + "_FORNECEDOR_731601.jpg|" + n[2] + "_FORNECEDOR_731601.jpg|731605|A",
                            "731602|C|731601|" + f2 + n[3] + "_FORNECEDOR_731601.jpg|" + n[3] + "_FORNECEDOR_731601.jpg|731605|A",
                            "731602|ST|731601|" + f2 + n[4] + "_SERVTER_731601_731602.jpg|" + n[4] + "_SERVTER_731601_731602.jpg|731605|A",
                            "731602|LG|731602|" + f2 + "LGPD_731602_" + n[5] + ".jpg|LGPD_731602_" + n[5] + ".jpg|731605|A",
                        }));
    // The local mirror of the UNC folder through the path map. The written bytes must equal the
    // uploaded picture.
    const fs::path cad = imagens() / "cadastros" / "Fornecedor";
    EXPECT_EQ(readFile(cad / "731601" / (n[0] + "_ENTRADA_731601.jpg")), jpeg("entrada"));
    EXPECT_EQ(readFile(cad / "731602" / (n[4] + "_SERVTER_731601_731602.jpg")), jpeg("servter"));

    EXPECT_EQ(scalar("SELECT CD_IMAGEM FROM IMAGEM_PRODUTO WHERE CD_PRODUTO = 'FS-PROD'"),
              "\\\\srv\\imagens\\produtos\\" + n[6] + "_Produto_FS-PROD.jpg");
    EXPECT_EQ(readFile(imagens() / "produtos" / (n[6] + "_Produto_FS-PROD.jpg")), jpeg("produto"));

    // Unlike the other kinds, the operator's row stores only the file name, without a folder.
    EXPECT_EQ(scalar("SELECT FOTO FROM OPERADOR WHERE CD_OPERADOR = 731605"), "Foto_731605.jpg") << "the name only";
    EXPECT_EQ(readFile(imagens() / "operadores" / "Foto_731605.jpg"), jpeg("operador"));

    // The client row's number appears both in the file name and in the stored path, so the highest
    // NREG for client 7316005 is read first.
    const std::string c = scalar("SELECT MAX(NREG) FROM DADOS_CADASTRAIS_CLIENTE WHERE CD_CLIENTE = 7316005");
    ASSERT_FALSE(c.empty());
    // The document kind named by CODIGO_DOCUMENTO_LGPD names the folder.
    const std::string documento = scalar(
        "SELECT NREG || ' - ' || DS_DOCUMENTO FROM DOCUMENTO_CADASTRO_CLIENTE "
        "WHERE NREG = (SELECT CAST(VALOR AS numeric) FROM PARAMETRO WHERE CHAVE = 'CODIGO_DOCUMENTO_LGPD')");
    ASSERT_FALSE(documento.empty());
    // The expected path is prefix, client code, the "NREG - DS_DOCUMENTO" folder of the LGPD
    // document kind, then LGPD_<client>_<row>.jpg.
    EXPECT_EQ(scalar("SELECT CAMINHO FROM DADOS_CADASTRAIS_CLIENTE WHERE NREG = ?", {Value::text(c)}),
              kCadastros + "7316005\\" + documento + "\\LGPD_7316005_" + c + ".jpg");
    EXPECT_EQ(readFile(imagens() / "cadastros" / "7316005" / documento / ("LGPD_7316005_" + c + ".jpg")),
              jpeg("lgpd-cliente"));

    const auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "Gravando Tipo: Serviço de terceiro - 731601;731602 |Foto: " + f2 + n[4] +
                                    "_SERVTER_731601_731602.jpg"));
    // The photo of a record without supplier and the one of an unknown kind are skipped silently.
    for (const auto& l : lines) {
        // LogTail keeps only error-level bodies, so no line may mention the skipped record or
        // kind.
        EXPECT_EQ(l.find("999999"), std::string::npos) << l;
        EXPECT_EQ(l.find("XPTO"), std::string::npos) << l;
    }
    // A successful run ends with "Processo Finalizado." followed by the hyphen line.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Processo Finalizado.", kHyphens}));
}

// Bad photos sit between two good ones. Each failure must affect only its own photo, and the call
// still returns true.
TEST_F(Fotos, AFailedPhotoIsSkippedAlone) {
    LogTail log;
    const auto r = send({
        {"FORNECE731601", jpeg("antes")},
        {"FORNECE731601", "isto não é base64", "731605", "", false},
        {"LGPDCLIabc", jpeg("cliente que não é número")},  // the file is written, its row fails
        {"FORNECE731601", jpeg("depois")},
    });
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(r.result().GetBool());
    // Only the "antes" and "depois" supplier photos get rows. The non-Base64 photo and the client
    // "abc" photo add none.
    const auto rows = anexos();
    ASSERT_EQ(rows.size(), 2u);
    // The photo that is no Base64 leaves no file; the one whose row failed keeps its file.
    const auto files = filesBelow(imagens());
    // Three files: the two supplier photos and the client photo, whose file was written before its
    // row failed.
    ASSERT_EQ(files.size(), 3u) << ::testing::PrintToString(files);
    int fornecedor = 0, cliente = 0;
    for (const auto& f : files) {
        // rfind(prefix, 0) == 0 is a starts-with test, and each bool adds 0 or 1 to the count.
        fornecedor += f.rfind("cadastros/Fornecedor/731601/", 0) == 0;
        cliente += f.rfind("cadastros/abc/", 0) == 0 && f.find("/LGPD_abc_") != std::string::npos;
    }
    EXPECT_EQ(fornecedor, 2) << ::testing::PrintToString(files);
    EXPECT_EQ(cliente, 1) << ::testing::PrintToString(files);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DADOS_CADASTRAIS_CLIENTE WHERE CAMINHO LIKE '%LGPD_abc%'"), "0");
    int errors = 0;
    // One "ERRO - Tipo: " line per failed photo: the non-Base64 one and the client row.
    for (const auto& l : log.lines()) errors += l.rfind("ERRO - Tipo: ", 0) == 0;
    EXPECT_EQ(errors, 2);
}

// Each case puts the bad photo last, after a good operator photo and a good supplier photo. The
// whole upload must then be undone, including the operator photo that overwrote an existing file.
TEST_F(Fotos, FailingUploadLeavesNothingAndKeepsTheOperatorPhoto) {
    const fs::path photo = imagens() / "operadores" / "Foto_731605.jpg";
    writeFile(photo, jpeg("anterior"));
    // The operator already has a photo on disk and in FOTO, so the test can check that both
    // survive the failure.
    run("UPDATE OPERADOR SET FOTO = 'Foto_731605.jpg' WHERE CD_OPERADOR = 731605");
    struct Case {
        const char* name;
        Foto bad;
    } cases[] = {
        {"a product code that would leave its folder", {"PRODUTO..\\..\\x", jpeg("x")}},
        {"an operator code that names a path", {"OPERADO", jpeg("x"), "../731605"}},
        {"a scanned record code that is no number", {"ENTRADAnão-número", jpeg("x")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogTail log;
        const auto r = send({{"OPERADO", jpeg("nova")}, {"FORNECE731601", jpeg("f")}, c.bad});
        ASSERT_EQ(r.status, 200) << r.body;
        // The HTTP call succeeds while the method's result is false.
        EXPECT_FALSE(r.result().GetBool());
        // The earlier photo's bytes are back, and no other file remains under the image folder.
        EXPECT_EQ(readFile(photo), jpeg("anterior"));
        EXPECT_EQ(filesBelow(imagens()), std::vector<std::string>{"operadores/Foto_731605.jpg"});
        EXPECT_TRUE(anexos().empty());
        const auto lines = log.lines();
        // The rollback logs the removal of the file the failed upload wrote, by its UNC path.
        EXPECT_TRUE(contains(lines, "Deletando arquivo : \\\\srv\\imagens\\operadores\\Foto_731605.jpg"));
        ASSERT_GE(lines.size(), 2u);
        // The last two lines are the "Erro: " line and the hyphen line that closes the run.
        EXPECT_EQ(lines[lines.size() - 2].rfind("Erro: ", 0), 0u) << lines[lines.size() - 2];
        EXPECT_EQ(lines.back(), kHyphens);
    }
}

// A symbolic link planted in the mapped folder is never followed for a write: a folder on the way
// that is a link fails the upload (nothing is written where it points), a link in the photo's place
// is replaced by the photo.
TEST_F(Fotos, LinksInTheMappedFolderAreNotFollowed) {
    // The outside folder is a sibling of imagens(), so fresh does not remove it. It is deleted
    // once at the end of the test.
    const fs::path outside = imagens().string() + "-fora";
    struct Case {
        const char* name;
        const char* link;  // below imagens()
        bool folder;       // a link to the outside folder, else to the file in it
        bool answer;
        Foto foto;
    } cases[] = {
        {"the operators' photo folder", "operadores", true, false, {"OPERADO", jpeg("nova")}},
        {"a folder on the way to a supplier's", "cadastros", true, false, {"FORNECE731601", jpeg("f")}},
        {"the supplier's own folder", "cadastros/Fornecedor/731601", true, false, {"FORNECE731601", jpeg("f")}},
        {"the operator's photo", "operadores/Foto_731605.jpg", false, true, {"OPERADO", jpeg("nova")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Running SetUp again per case reloads the rows and deletes the image folder, together
        // with the previous case's link, before a new one is planted.
        SetUp();
        const fs::path link = imagens() / c.link;
        // c.folder selects a link to the outside folder itself or to the file inside it.
        plantLink(outside, link, c.folder);
        const auto r = send({c.foto});
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.result().GetBool(), c.answer);
        // In every case the outside folder must still hold only alvo.jpg, reading "alvo".
        EXPECT_EQ(entriesBelow(outside), std::vector<std::string>{"alvo.jpg"});
        EXPECT_EQ(readFile(outside / "alvo.jpg"), "alvo");
        // A link in the photo's own place is replaced by a regular file holding the new photo, and
        // the call succeeds.
        if (c.answer) {
            EXPECT_FALSE(fs::is_symlink(link));
            EXPECT_EQ(readFile(link), jpeg("nova"));
        } else {
            // When a folder on the way is a link, the call fails, the link stays, and no supplier
            // row or operator FOTO is written.
            EXPECT_TRUE(fs::is_symlink(link)) << "the link stays as it was";
            EXPECT_TRUE(anexos().empty());
            EXPECT_EQ(scalar("SELECT COALESCE(FOTO, 'null') FROM OPERADOR WHERE CD_OPERADOR = 731605"), "null");
        }
    }
    std::error_code ec;
    fs::remove_all(outside, ec);
}

TEST_F(Fotos, NullList) {
    LogTail log;
    // A JSON null instead of a list makes the method return false and log its own message.
    const auto r = service_->post("SincronizarFotos", "null");
    EXPECT_FALSE(r.result().GetBool());
    EXPECT_TRUE(contains(log.lines(), "Lista Fotos não associada!"));
}

}  // namespace
}  // namespace fieldservice_test
