// The restaurant's picture downloads: dish groups and dish pictures, copied compressed into the
// operator's picture folder and sent as Base64.
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "server/server_methods.h"
#include "picture_fixtures.h"
#include "suite.h"
#include "test_support.h"

namespace restaurant_test {
namespace {

namespace fs = std::filesystem;
using testsupport::writeJpeg;
using testsupport::writePng;

// Decodes a Base64 picture field with the server's own decoder and keeps only the bytes, so a sent
// picture can be compared byte for byte with a file on disk.
std::string bytesOf(const std::string& base64) { return syncservice::server::DecodeFile(base64).bytes; }

// Each test starts from the restaurant fixture rows plus the picture rows, with a share folder
// that holds only the files written below.
class Pictures : public Restaurant {
protected:
    void SetUp() override {
        Restaurant::SetUp();
        run(fixtures::kPictures);
        // The share is removed before the pictures are written, so no file left by an earlier test
        // can be picked up by the service.
        fs::remove_all(share());
        writeJpeg(share() / "grupos" / "pratos.jpg", 80, 60);
        writePng(share() / "grupos" / "Doces.PNG", 12, 8);
        // A .jpg name whose content is plain text: reading it as a picture fails, which drives the
        // "Erro na imagem" log line checked later.
        std::ofstream(share() / "grupos" / "ruim.jpg") << "no picture here";
        // Written before nova.jpg, so nova.jpg is the newer picture of the same dish and is the
        // one the dish download is expected to send.
        writeJpeg(share() / "pratos" / "velha.jpg", 16, 16);
        writeJpeg(share() / "pratos" / "nova.jpg", 120, 90);
        // An upper-case .PNG extension; the tests expect PNG pictures to be sent as the stored
        // bytes, with no compressed copy compared.
        writePng(share() / "pratos" / "Pudim.PNG", 12, 8);
    }
    // The per-operator folder under the service's base folder where the compressed picture copies
    // are left.
    static fs::path folder(const std::string& operador) { return e2e::baseFolder() / "Imagem_Mobile" / operador; }
    // Plants a file the methods must delete when they prepare the operator's folder; its absence
    // afterwards proves the folder was emptied.
    static void stale(const std::string& operador) {
        fs::create_directories(folder(operador));
        std::ofstream(folder(operador) / "antiga.jpg") << "stale";
    }
    // Sends five parameters: an empty first one, the operator code, the kind ("" lists, "T"
    // counts, "I" pages, as the tests use them) and the two range bounds, both "0" unless given.
    static Response get(const char* method, const char* operador, const char* tipo, const char* inicio = "0",
                        const char* fim = "0") {
        return service_->call(method, {"", operador, tipo, inicio, fim});
    }
};

TEST_F(Pictures, GroupsWithTheirPictures) {
    stale("731501");
    LogTail log;
    const auto r = get("GetJSONListaGrupo_Restaurante", "731501", "");
    ASSERT_EQ(r.status, 200) << r.body;
    std::vector<std::string> names;
    std::map<std::string, std::string> image;
    for (const auto& g : records(r.result(), "FListaGrupo_Produto").GetArray()) {
        // Only groups whose code starts with 7315 come from the fixture; any other group already
        // in the database is skipped here.
        if (field(g, "FCd_Grupo").rfind("7315", 0) != 0) continue;
        names.push_back(field(g, "FNo_Grupo"));
        image[field(g, "FNo_Grupo")] = field(g, "FImagem");
        // In a plain list the count field stays empty; it is filled only by the "T" call below.
        EXPECT_EQ(field(g, "FQtd_Registro"), "");
    }
    // By name; inactive groups and groups not for the restaurant are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"RST GRUPO COM FOTO", "RST GRUPO DANIFICADO", "RST GRUPO FALTA",
                                               "RST GRUPO PNG", "RST GRUPO SEM FOTO"}));
    // The JPEG is sent as its compressed copy, left in the operator's folder.
    const std::string copy = testsupport::readFile(folder("731501") / "pratos.jpg");
    // At least two bytes are needed before the first two can be compared with the JPEG start
    // marker.
    ASSERT_GT(copy.size(), 2u);
    EXPECT_EQ(copy.substr(0, 2), "\xFF\xD8");
    // The copy differs from the file on the share, so the service re-encoded it rather than
    // copying it as is.
    EXPECT_NE(copy, testsupport::readFile(share() / "grupos" / "pratos.jpg")) << "re-encoded";
    // The group field carries the compressed copy, not the original file from the share.
    EXPECT_EQ(bytesOf(image["RST GRUPO COM FOTO"]), copy);
    // The PNG group is sent with the exact bytes of the share file.
    EXPECT_EQ(bytesOf(image["RST GRUPO PNG"]), testsupport::readFile(share() / "grupos" / "Doces.PNG"));
    // A file that cannot be read as a picture, a missing file and a group without a path all give
    // an empty picture field.
    EXPECT_EQ(image["RST GRUPO DANIFICADO"], "");
    EXPECT_EQ(image["RST GRUPO FALTA"], "");
    EXPECT_EQ(image["RST GRUPO SEM FOTO"], "");
    EXPECT_FALSE(fs::exists(folder("731501") / "antiga.jpg")) << "the folder is emptied first";

    const auto lines = log.lines();
    // The damaged group's own log line is found first, so the error line can be checked as the
    // line right after it.
    const auto damaged = std::find(lines.begin(), lines.end(), "Obtendo grupo: RST GRUPO DANIFICADO");
    ASSERT_NE(damaged, lines.end());
    ASSERT_NE(damaged + 1, lines.end());
    // The logged path is the ERP's share path (\\srv\rst\...), not the local folder it is mapped
    // to, followed by " - " and the error text.
    EXPECT_EQ((damaged + 1)->rfind(R"(Erro na imagem: \\srv\rst\grupos\ruim.jpg - )", 0), 0u) << *(damaged + 1);
    // Exactly one error line: only the unreadable file is reported.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Erro na imagem", 0) == 0; }), 1)
        << "a missing file or an empty path logs nothing";
    // The run ends with the group finishing line and the hyphen separator.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Atualização de grupo - Processo Finalizado.", kHyphens}));

    // The count prepares the folder as well.
    stale("731501");
    // Kind "T" asks only for the count of groups.
    const auto count = get("GetJSONListaGrupo_Restaurante", "731501", "T");
    ASSERT_EQ(count.status, 200) << count.body;
    // The count covers every group listed by the earlier call, including those outside the
    // fixture, since it is compared with the full row count of r.
    EXPECT_EQ(field(records(count.result(), "FListaGrupo_Produto")[0], "FQtd_Registro"),
              std::to_string(records(r.result(), "FListaGrupo_Produto").Size()));
    EXPECT_FALSE(fs::exists(folder("731501") / "antiga.jpg"));
}

TEST_F(Pictures, NewestPictureOfEachDishOfThePrincipalStock) {
    stale("731501");
    LogTail log;
    const auto r = get("GetJSONListaImagemProduto_Restaurante", "731501", "");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto& rows = records(r.result(), "FListaImagem_Produto");
    // Two dishes have pictures: RST1 with two files, of which only the newest is sent, and RST2
    // with its PNG.
    ASSERT_EQ(rows.Size(), 2u) << r.body;
    EXPECT_EQ(field(rows[0], "FCd_Produto"), "RST1");
    // FLinha numbers the rows from 1 in the order they are sent.
    EXPECT_EQ(field(rows[0], "FLinha"), "1");
    // RST1's picture is the compressed copy of nova.jpg left in the operator's folder.
    EXPECT_EQ(bytesOf(field(rows[0], "FImagem")), testsupport::readFile(folder("731501") / "nova.jpg"));
    EXPECT_EQ(field(rows[1], "FCd_Produto"), "RST2");
    EXPECT_EQ(field(rows[1], "FLinha"), "2");
    EXPECT_EQ(bytesOf(field(rows[1], "FImagem")), testsupport::readFile(share() / "pratos" / "Pudim.PNG"));
    EXPECT_FALSE(fs::exists(folder("731501") / "antiga.jpg"));
    // Only nova.jpg is logged for RST1; velha.jpg is never read. Each line starts with the row
    // number and names the share path.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{R"(1 - Obtendo imagem: \\srv\rst\pratos\nova.jpg do produto: RST1)",
                                                     R"(2 - Obtendo imagem: \\srv\rst\pratos\Pudim.PNG do produto: RST2)",
                                                     "Atualização de imagens de produto - Processo Finalizado.", kHyphens}));

    const auto count = get("GetJSONListaImagemProduto_Restaurante", "731501", "T");
    ASSERT_EQ(count.status, 200) << count.body;
    // The count answers with a single row holding the number of pictures in FQtd_Imagem.
    ASSERT_EQ(records(count.result(), "FListaImagem_Produto").Size(), 1u);
    EXPECT_EQ(field(records(count.result(), "FListaImagem_Produto")[0], "FQtd_Imagem"), "2");
    // Kind "I" with bounds 2 and 2 gives the one row whose FLinha is 2, so both bounds are
    // inclusive and match the row numbers.
    const auto page = get("GetJSONListaImagemProduto_Restaurante", "731501", "I", "2", "2");
    ASSERT_EQ(records(page.result(), "FListaImagem_Produto").Size(), 1u);
    EXPECT_EQ(field(records(page.result(), "FListaImagem_Produto")[0], "FCd_Produto"), "RST2");

    // An operator without pictures: null, and its folder is left alone.
    stale("731599");
    // With no dish picture the whole result is a null entry rather than an empty list.
    EXPECT_EQ(get("GetJSONListaImagemProduto_Restaurante", "731599", "").body, R"({"result":[null]})");
    EXPECT_TRUE(fs::exists(folder("731599") / "antiga.jpg"));
}

TEST_F(Pictures, OperatorCodesThatAreNoPlainCodeTouchNothing) {
    const fs::path root = e2e::baseFolder() / "Imagem_Mobile";
    fs::create_directories(root);
    // A file in the root of all operator folders; if a bad code made the service empty a folder
    // above its own, this file would be gone.
    std::ofstream(root / "guarda.txt") << "keep";
    // Codes that climb out of the folder, an empty code and a code with a space; each is sent to
    // both picture methods.
    for (const char* bad : {"..", "../..", "731501/../..", "", "7315 01"}) {
        for (const char* method : {"GetJSONListaGrupo_Restaurante", "GetJSONListaImagemProduto_Restaurante"}) {
            SCOPED_TRACE(std::string(method) + " '" + bad + "'");
            const auto r = get(method, bad, "");
            // Either answer is accepted: a 200 with a null result, or a refusal whose error names
            // the vCd_Operador parameter.
            if (r.status == 200) {
                EXPECT_EQ(r.body, R"({"result":[null]})");  // an empty operator has no dish
            } else {
                EXPECT_NE(r.error().find("vCd_Operador"), std::string::npos) << r.body;
            }
        }
    }
    // A count for an empty code: the dish pictures count none and prepare no folder; the group
    // pictures refuse the code.
    const auto count = get("GetJSONListaImagemProduto_Restaurante", "", "T");
    ASSERT_EQ(count.status, 200) << count.body;
    const auto& counted = records(count.result(), "FListaImagem_Produto");
    ASSERT_EQ(counted.Size(), 1u) << count.body;
    // The empty code counts zero pictures.
    EXPECT_EQ(field(counted[0], "FQtd_Imagem"), "0");
    // The group download refuses the empty code with a non-200 status.
    EXPECT_NE(get("GetJSONListaGrupo_Restaurante", "", "T").status, 200);
    // After all of the calls above, the guard file still exists.
    EXPECT_TRUE(fs::exists(root / "guarda.txt"));
}

}  // namespace
}  // namespace restaurant_test
