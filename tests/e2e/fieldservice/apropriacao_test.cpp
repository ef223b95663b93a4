// SincronizarApropriacao: new and existing appropriations with intervals, signature and photos,
// in one transaction with their files; failures leave neither rows nor files.
#include "support.h"

namespace fieldservice_test {
namespace {

using syncservice::db::Value;

// Prefix the service puts before every relative image path in its log lines. Tests append the
// relative name stored in the database to it and so match a logged full path exactly.
const std::string kP = "\\\\srv\\imagens\\servico\\";

using Obj = upload::Object;

// Prefixes the class name with the utOrdemServico unit, so every object in an upload carries a
// type such as "utOrdemServico.TOrdemServicoFoto" along with the given text fields.
Obj os(const std::string& cls, const std::vector<std::pair<std::string, std::string>>& texts) {
    return Obj("utOrdemServico." + cls, texts);
}
// Builds the request body as a list of orders, passing the same upload::Empty::brackets choice for
// an empty list that every nested list in these helpers uses.
std::string upload(const std::vector<Obj>& ordens) {
    return upload::document("utOrdemServico", "OrdemServico", ordens, upload::Empty::brackets);
}
// Fields pass through untouched, so a test can leave out any interval field (device mark, end,
// positions) to see how the service treats its absence.
Obj hora(const std::vector<std::pair<std::string, std::string>>& texts) { return os("TOrdemServicoHora", texts); }
// The date and the decimal-comma coordinates are fixed, and the bytes are always Base64-encoded. A
// photo whose text must not be Base64 is therefore built directly with os.
Obj foto(const std::string& bytes, const std::string& data = "10/04/2026 10:15:00") {
    return os("TOrdemServicoFoto", {{"FImagem", base64(bytes)}, {"FDataFoto", data}, {"FLatitude", "-23,5"}, {"FLongitude", "-46,6"}});
}

class Apropriacao : public FieldServiceSuite {
protected:
    // Reloads the order fixtures, empties the Erro_imagem fallback folder and recreates the
    // service's image folder. The error_code overload keeps a missing folder from failing setup.
    // The link test calls this again to reset between its cases.
    void SetUp() override {
        fresh(fixtures::kOrdens);
        std::error_code ec;
        fs::remove_all(baseFolder() / "Erro_imagem", ec);
        fs::create_directories(servico());
    }

    // A null service means the suite's shared service_. Tests pass their own Service only to run
    // against a different folder setup.
    static Response send(const std::vector<Obj>& ordens, Service* s = nullptr) {
        return (s ? s : service_.get())->post("SincronizarApropriacao", upload(ordens));
    }
    // A new appropriation (device key `chave`) of line `nreg` with `horas` hours.
    static Obj nova(const std::string& nreg, const std::string& chave, std::vector<Obj> horas, std::vector<Obj> fotos,
                    const std::string& assinatura = "", const std::string& fimReal = "") {
        // The device key goes in FCd_Serv_Apro_Orc, but the stored row gets a key from the
        // sequence. The remark with an apostrophe and an accented letter checks that quoting and
        // encoding reach the database intact. An empty fimReal leaves the appropriation open.
        Obj a = os("TOrdemServicoApropriado", {{"FCd_Serv_Apro_Orc", chave}, {"FCd_Operador", "731601"},
                                               {"FDt_Ini_Prev", "10/04/2026 08:00:00"}, {"FDt_Fim_Real", fimReal},
                                               {"FObservacao_Operador", "NOVA D'ÁGUA"}});
        // Intervals hang under the appropriation, while photos and the signature hang under the
        // order.
        a.list("FOrdemServicoHora", std::move(horas), upload::Empty::brackets);
        // FQtd_Horas uses a decimal comma: 1,5 h added to the 08:00 start gives the 09:30 planned
        // end that the first test checks. With no signature bytes, an empty string is sent rather
        // than Base64 of nothing.
        return os("TOrdemServico", {{"FNreg", nreg}, {"FCd_Cotacao", "731601"}, {"FQtd_Horas", "1,5"}, {"FCodigo_Mobile", "MOB-1"},
                                    {"FImagem_Assinatura", assinatura.empty() ? "" : base64(assinatura)}})
            .list("FOrdemServicoApropriado", {a}, upload::Empty::brackets)
            .list("FOrdemServicoFoto", std::move(fotos), upload::Empty::brackets);
    }
    // The existing appropriation 7316101 of line 7316011.
    static Obj existente(std::vector<Obj> horas, std::vector<Obj> fotos, const std::string& assinatura = "",
                         const std::string& fimReal = "", const std::string& chave = "7316101") {
        // Sends no planned start. The key defaults to the fixture's existing appropriation, and
        // the failure cases pass other keys to reach the unknown-key and malformed-key paths.
        Obj a = os("TOrdemServicoApropriado", {{"FCd_Serv_Apro_Orc", chave}, {"FCd_Operador", "731601"},
                                               {"FDt_Fim_Real", fimReal}, {"FObservacao_Operador", "ATUALIZADA"}});
        a.list("FOrdemServicoHora", std::move(horas), upload::Empty::brackets);
        return os("TOrdemServico", {{"FNreg", "7316011"}, {"FCd_Cotacao", "731601"}, {"FQtd_Horas", "0,5"},
                                    {"FImagem_Assinatura", assinatura.empty() ? "" : base64(assinatura)}})
            .list("FOrdemServicoApropriado", {a}, upload::Empty::brackets)
            .list("FOrdemServicoFoto", std::move(fotos), upload::Empty::brackets);
    }
    // Returns the first column of the first row as text, with optional bound parameters.
    static std::string row(const std::string& sql, std::vector<Value> params = {}) { return scalar(sql, std::move(params)); }
    // The caller passes the table plus its WHERE clause. The count comes back as text, so it is
    // compared with strings such as "2".
    static std::string countRows(const std::string& where) {
        return scalar("SELECT COUNT(*) FROM " + where);
    }

};

TEST_F(Apropriacao, NewAppropriationWithSignaturePhotosAndIntervals) {
    // Constructed before the request, so its first captured line is this request's opening line,
    // which the check on lines.front() relies on.
    LogTail log;
    // The first interval is complete. The second is open and sends only a start latitude plus an
    // end latitude of -99, which must not be stored. The third has no FNreg_Mobile and no end.
    const auto r = send({nova("7316012", "731699",
                              {hora({{"FNreg_Mobile", "1"}, {"FHora_Inicio", "10/04/2026 08:05:00"}, {"FHora_Fim", "10/04/2026 09:00:00"},
                                     {"FLatitude_Ini", "-23,1"}, {"FLongitude_Ini", "-46,1"}, {"FLatitude_Fim", "-23,2"},
                                     {"FLongitude_Fim", "-46,2"}, {"FObservacao", "MANHÃ"}}),
                               hora({{"FNreg_Mobile", "2"}, {"FHora_Inicio", "10/04/2026 09:30:00"}, {"FLatitude_Ini", "-23,3"},
                                     {"FLatitude_Fim", "-99"}}),
                               hora({{"FHora_Inicio", "10/04/2026 11:00:00"}})},
                              {foto(jpeg("foto-1")), foto(jpeg("foto-2"))}, jpeg("assinatura-nova"))});
    ASSERT_EQ(r.status, 200) << r.body;
    ASSERT_TRUE(r.result().IsBool());
    EXPECT_TRUE(r.result().GetBool());

    const std::string key = row("SELECT CD_SERV_APRO_ORC FROM APRO_SERV_ORC WHERE NREG = 7316012");
    ASSERT_FALSE(key.empty());
    // The device key only names the signature file; the row's primary key is drawn from the
    // sequence.
    EXPECT_NE(key, "731699") << "the key comes from the sequence";
    syncservice::db::Query q(erp());
    q.setSql("SELECT CD_OPERADOR, TIPO, PROMETIDO, AO_ENCERRADO, DT_INI_PREV, DT_FIM_PREV, DTFIM_REAL, IMAGEM_ASSINATURA, "
             "OBSERVACAO_OPERADOR FROM APRO_SERV_ORC WHERE CD_SERV_APRO_ORC = ?");
    q.bind(Value::text(key));
    q.open();
    EXPECT_EQ(q.text(0, "CD_OPERADOR"), "731601");
    EXPECT_EQ(q.text(0, "TIPO"), "S");
    EXPECT_EQ(q.text(0, "PROMETIDO"), "N");
    EXPECT_EQ(q.text(0, "AO_ENCERRADO"), "N");
    EXPECT_EQ(q.text(0, "DT_INI_PREV"), "10/04/2026 08:00:00");
    EXPECT_EQ(q.text(0, "DT_FIM_PREV"), "10/04/2026 09:30:00") << "start + 1,5 h through the database's calendar";
    EXPECT_EQ(q.text(0, "DTFIM_REAL"), "");
    EXPECT_EQ(q.text(0, "IMAGEM_ASSINATURA"), "Apropriacoes\\Assinatura\\AssinaturaOS_731699.jpg") << "the device's key";
    EXPECT_EQ(q.text(0, "OBSERVACAO_OPERADOR"), "NOVA D'ÁGUA");
    // The file on disk must hold exactly the decoded bytes that were sent.
    EXPECT_EQ(readFile(servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_731699.jpg"), jpeg("assinatura-nova"));

    // Two new intervals (the second open, without its end positions); the third has neither a
    // device mark nor an end and writes nothing.
    q = syncservice::db::Query(erp());
    // Ordering by HORA_INI makes row 0 the 08:05 interval and row 1 the 09:30 one.
    q.setSql("SELECT HORA_INI, HORA_FIM, FORMA_INI, FORMA_FIM, LATITUDE_INI, LONGITUDE_INI, LATITUDE_FIM, LONGITUDE_FIM, "
             "JUSTIFICATIVA FROM HORA_TRAB_SERV_ORC WHERE CD_SERV_APRO_ORC = ? ORDER BY HORA_INI");
    q.bind(Value::text(key));
    q.open();
    ASSERT_EQ(q.rowCount(), 2u);
    EXPECT_EQ(q.text(0, "HORA_FIM"), "10/04/2026 09:00:00");
    // Both capture forms are "A" for the closed interval.
    EXPECT_EQ(q.text(0, "FORMA_INI") + q.text(0, "FORMA_FIM"), "AA");
    EXPECT_EQ(q.text(0, "LATITUDE_FIM") + " " + q.text(0, "LONGITUDE_FIM"), "-23,2 -46,2");
    EXPECT_EQ(q.text(0, "JUSTIFICATIVA"), "MANHÃ");
    EXPECT_EQ(q.text(1, "HORA_INI"), "10/04/2026 09:30:00");
    // Concatenating three columns checks that all of them are empty at once: the open interval has
    // no end time, no end form and no end latitude, even though -99 was sent.
    EXPECT_EQ(q.text(1, "HORA_FIM") + q.text(1, "FORMA_FIM") + q.text(1, "LATITUDE_FIM"), "");
    EXPECT_EQ(q.text(1, "LATITUDE_INI"), "-23,3");

    q = syncservice::db::Query(erp());
    // Ordering by the photo key pairs row i with foto-(i+1), since photos take sequence keys in
    // upload order.
    q.setSql("SELECT CD_APROPRIACAO_FOTO, ARQUIVO_FOTO, DT_FOTO, CD_OPERADOR, LATITUDE FROM APROPRIACAO_FOTO "
             "WHERE CD_SERV_APRO_ORC = ? ORDER BY CD_APROPRIACAO_FOTO");
    q.bind(Value::text(key));
    q.open();
    ASSERT_EQ(q.rowCount(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Each photo file is named after its own sequence key, so key 42 gives FotosOS_42.jpg, and
        // the database stores the same relative path.
        const std::string name = "FotosOS_" + q.text(i, "CD_APROPRIACAO_FOTO") + ".jpg";
        EXPECT_EQ(q.text(i, "ARQUIVO_FOTO"), "Apropriacoes\\Fotos\\" + name);
        EXPECT_EQ(q.text(i, "DT_FOTO"), "10/04/2026 10:15:00");
        EXPECT_EQ(q.text(i, "CD_OPERADOR"), "731601");
        EXPECT_EQ(readFile(servico() / "Apropriacoes" / "Fotos" / name), jpeg("foto-" + std::to_string(i + 1)));
    }
    // One signature plus two photos makes three files; a leftover temporary file would raise the
    // count.
    EXPECT_EQ(filesBelow(servico()).size(), 3u) << "no temporary file left";

    const auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "Gravando assinatura da apropriação: 731699 - Arquivo: " + kP +
                                    "Apropriacoes\\Assinatura\\AssinaturaOS_731699.jpg"));
    // The photo log line carries the operator code and the first photo's full path.
    EXPECT_TRUE(contains(lines, "Gravando foto da ordem: 731601 - Assinatura: " + kP + "Apropriacoes\\Fotos\\FotosOS_" +
                                    q.text(0, "CD_APROPRIACAO_FOTO") + ".jpg"));
    // There must be at least the opening line plus the three closing lines checked below.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Criando variáveis para receber ordens de serviços...");
    // The last three lines are the commit naming the device key, the finish line and the
    // separator.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Commit - Apropriação 731699 processada com êxito !", "Processo Finalizado.", kHyphens}));
}

// A new appropriation that the device sends without a key of its own: its signature file is
// named with the empty key, and the success line names none.
TEST_F(Apropriacao, NewAppropriationWithoutDeviceKeyKeepsItsSignature) {
    LogTail log;
    // An empty device key, with no intervals and no photos, only a signature.
    const auto r = send({nova("7316012", "", {}, {}, jpeg("sem-chave"))});
    ASSERT_EQ(r.status, 200) << r.body;
    // Printing the captured log explains a failure without rerunning.
    EXPECT_TRUE(r.result().GetBool()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(row("SELECT IMAGEM_ASSINATURA FROM APRO_SERV_ORC WHERE NREG = 7316012"),
              "Apropriacoes\\Assinatura\\AssinaturaOS_.jpg");
    EXPECT_EQ(readFile(servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_.jpg"), jpeg("sem-chave"));
    // The double space is the empty key between the two words.
    EXPECT_TRUE(contains(log.lines(), "Commit - Apropriação  processada com êxito !"));
}

TEST_F(Apropriacao, ExistingAppropriationIsUpdatedAndItsIntervalClosed) {
    // A remark only: stays open, signature untouched.
    auto r = send({existente({}, {})});
    // On failure the response body shows the service's answer.
    ASSERT_TRUE(r.result().GetBool()) << r.body;
    // Joining the columns with '/' lets one scalar check the new remark, that the appropriation is
    // still open, and that the fixture's signature path was kept.
    EXPECT_EQ(row("SELECT OBSERVACAO_OPERADOR || '/' || AO_ENCERRADO || '/' || IMAGEM_ASSINATURA FROM APRO_SERV_ORC WHERE CD_SERV_APRO_ORC = 7316101"),
              "ATUALIZADA/N/Apropriacoes\\Assinatura\\AssinaturaOS_7316101.jpg");

    // The real end closes it; the open interval 7316202 gets its end.
    r = send({existente({hora({{"FCd_Ordem_Servico_Hora", "7316202"}, {"FHora_Fim", "01/04/2026 11:30:00"},
                               {"FLatitude_Fim", "-23,7"}, {"FLongitude_Fim", "-46,7"}})},
                        {}, jpeg("assinada"), "01/04/2026 11:30:00")});
    ASSERT_TRUE(r.result().GetBool()) << r.body;
    EXPECT_EQ(row("SELECT AO_ENCERRADO FROM APRO_SERV_ORC WHERE CD_SERV_APRO_ORC = 7316101"), "S");
    // TO_CHAR formats the end time in the same form it was sent in. FORMA_FIM is set to "A" when
    // an interval is closed.
    EXPECT_EQ(row("SELECT TO_CHAR(HORA_FIM, 'DD/MM/YYYY HH24:MI:SS') || ' ' || FORMA_FIM || ' ' || LATITUDE_FIM || ' ' || LONGITUDE_FIM "
                  "FROM HORA_TRAB_SERV_ORC WHERE NREG = 7316202"),
              "01/04/2026 11:30:00 A -23,7 -46,7");
    // Still two intervals: closing 7316202 updates that row instead of inserting a new one.
    EXPECT_EQ(countRows("HORA_TRAB_SERV_ORC WHERE CD_SERV_APRO_ORC = 7316101"), "2");
    EXPECT_EQ(readFile(servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316101.jpg"), jpeg("assinada"));

    // Closed for him, the line leaves his list.
    const auto list = service_->call("GetJSONListaOrdemServico", {"", "731601", "X", "", "0", "0"});
    // records pulls the FListaOrdemServico array out of the listing result.
    for (const auto& o : records(list.result(), "FListaOrdemServico").GetArray())
        EXPECT_NE(field(o, "FNreg"), "7316011");
}

TEST_F(Apropriacao, FailedUploadLeavesNeitherRowsNorFilesAndKeepsTheEarlierSignature) {
    const fs::path signature = servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316101.jpg";
    // A signature already on disk: every failing case writes a new one first, so rollback must
    // restore these bytes.
    writeFile(signature, jpeg("anterior"));
    // Taken once and compared after every case, since the cases run without a reset in between.
    const std::string apros = countRows("APRO_SERV_ORC WHERE CD_OPERADOR = 731601");
    struct Case {
        const char* name;
        std::vector<Obj> ordens;
        const char* error;  // the start of the error line
    };
    // Each case fails at a different point: after files are written, in a second order after a
    // good first one, on an unknown order, on a key with path separators, on an unparsable number,
    // on an impossible date (31 February), and on an unknown interval.
    const Case cases[] = {
        {"a photo that is not Base64, after the signature and an interval",
         {existente({hora({{"FCd_Ordem_Servico_Hora", "7316202"}, {"FHora_Fim", "01/04/2026 11:30:00"}})},
                    {foto(jpeg("ok")), os("TOrdemServicoFoto", {{"FImagem", "não é base64!"}})}, jpeg("nova"))},
         "Erro: "},
        {"an unknown appropriation after a good order",
         {nova("7316012", "731698", {}, {foto(jpeg("ok"))}, jpeg("x")), existente({}, {}, "", "", "7316999")},
         "Erro: Apropriação não encontrada: 7316999"},
        {"a new appropriation of an unknown order",
         {nova("7316999", "731698", {}, {}, jpeg("x"))}, "Erro: Ordem de serviço não encontrada: 7316999"},
        {"a hostile appropriation key names the signature file",
         {existente({}, {}, jpeg("x"), "", "..\\..\\..\\evil")}, "Erro: Código da apropriação inválido"},
        {"hours that are no number", {[] {
             // The lambda builds the order and then overwrites a field that nova fixes.
             Obj o = nova("7316012", "731698", {}, {});
             o.text("FQtd_Horas", "uma hora");
             return o;
         }()},
         "Erro: 'uma hora' is not a valid floating point value"},
        {"a start that is no date", {[] {
             Obj o = nova("7316012", "731698", {}, {});
             // item reaches into the first appropriation to replace its planned start.
             o.item("FOrdemServicoApropriado", 0).text("FDt_Ini_Prev", "31/02/2026 08:00:00");
             return o;
         }()},
         "Erro: '31/02/2026 08:00:00' is not a valid date and time"},
        {"an interval to close that does not exist",
         {existente({hora({{"FCd_Ordem_Servico_Hora", "7316999"}, {"FHora_Fim", "01/04/2026 11:30:00"}})}, {}, jpeg("n"))},
         "Erro: Intervalo não encontrado: 7316999"},
    };
    // No SetUp runs between cases, so a row or file leaked by one case would also fail the checks
    // of the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogTail log;
        const auto r = send(c.ordens);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_FALSE(r.result().GetBool());
        // The earlier signature keeps its bytes even when the failing upload had written over it.
        EXPECT_EQ(readFile(signature), jpeg("anterior"));
        // Only the pre-existing signature may remain: every photo and every new file was removed.
        EXPECT_EQ(filesBelow(servico()), std::vector<std::string>{"Apropriacoes/Assinatura/AssinaturaOS_7316101.jpg"});
        EXPECT_EQ(countRows("APRO_SERV_ORC WHERE CD_OPERADOR = 731601"), apros);
        // "COMEÇADO" is the fixture's remark; a leaked update would show "ATUALIZADA".
        EXPECT_EQ(row("SELECT OBSERVACAO_OPERADOR FROM APRO_SERV_ORC WHERE CD_SERV_APRO_ORC = 7316101"), "COMEÇADO");
        // Interval 7316202 must still be open.
        EXPECT_EQ(row("SELECT COUNT(*) FROM HORA_TRAB_SERV_ORC WHERE NREG = 7316202 AND HORA_FIM IS NULL"), "1");
        EXPECT_EQ(countRows("APROPRIACAO_FOTO WHERE CD_OPERADOR = 731601"), "0");
        const auto lines = log.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), kHyphens);
        // rfind(prefix, 0) == 0 tests that the line before the separator starts with the case's
        // error text.
        EXPECT_EQ(lines[lines.size() - 2].rfind(c.error, 0), 0u) << lines[lines.size() - 2];
    }
}

TEST_F(Apropriacao, FailedUploadNamesTheFilesItDeletes) {
    LogTail log;
    // "%%%" is not Base64, so the upload fails after the signature and the good photo are already
    // on disk.
    const auto r = send({existente({}, {foto(jpeg("ok")), os("TOrdemServicoFoto", {{"FImagem", "%%%"}})}, jpeg("nova"))});
    EXPECT_FALSE(r.result().GetBool());
    const auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "Deletando arquivo : " + kP + "Apropriacoes\\Assinatura\\AssinaturaOS_7316101.jpg"));
    // The signature, the good photo and the photo whose text is no Base64, in that order.
    std::vector<std::string> deleted;
    // Collects the deletion lines in log order.
    for (const auto& l : lines)
        if (l.rfind("Deletando arquivo : ", 0) == 0) deleted.push_back(l);
    ASSERT_EQ(deleted.size(), 3u) << ::testing::PrintToString(lines);
    // Photo names contain sequence keys, so only their prefix is checked; the next check makes
    // sure the two names differ.
    EXPECT_EQ(deleted[1].rfind("Deletando arquivo : " + kP + "Apropriacoes\\Fotos\\FotosOS_", 0), 0u) << deleted[1];
    EXPECT_EQ(deleted[2].rfind("Deletando arquivo : " + kP + "Apropriacoes\\Fotos\\FotosOS_", 0), 0u) << deleted[2];
    EXPECT_NE(deleted[1], deleted[2]);
}

TEST_F(Apropriacao, UnreachableImageFolderFallsBackToErroImagem) {
    // No mapping for \\srv\imagens: the folder cannot be reached from here.
    Service unmapped;
    LogTail log;
    const auto r = send({existente({}, {foto(jpeg("perdida"))}, jpeg("assinatura"))}, &unmapped);
    ASSERT_EQ(r.status, 200) << r.body;
    // The upload still succeeds: the files go to the Erro_imagem folder under the base folder.
    EXPECT_TRUE(r.result().GetBool());
    const fs::path fallback = baseFolder() / "Erro_imagem";
    EXPECT_EQ(readFile(fallback / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316101.jpg"), jpeg("assinatura"));
    // MAX picks the photo just inserted for this appropriation.
    const std::string seq = row("SELECT MAX(CD_APROPRIACAO_FOTO) FROM APROPRIACAO_FOTO WHERE CD_SERV_APRO_ORC = 7316101");
    EXPECT_EQ(readFile(fallback / "Apropriacoes" / "Fotos" / ("FotosOS_" + seq + ".jpg")), jpeg("perdida"));
    // The row keeps the regular relative path, not the fallback location.
    EXPECT_EQ(row("SELECT ARQUIVO_FOTO FROM APROPRIACAO_FOTO WHERE CD_APROPRIACAO_FOTO = ?", {Value::text(seq)}),
              "Apropriacoes\\Fotos\\FotosOS_" + seq + ".jpg") << "the regular name is recorded";
    // The directory error prefixes the folder and then repeats the normal signature log text.
    EXPECT_TRUE(contains(log.lines(), "Erro de diretorio: " + kP + "Apropriacoes\\Assinatura - Gravando assinatura da "
                                      "apropriação: 7316101 - Arquivo: " + kP +
                                      "Apropriacoes\\Assinatura\\AssinaturaOS_7316101.jpg"));
}

// A link planted in the image folder is never followed: a photo folder that is a link sends the
// photo to Erro_imagem, a link in the signature's place is replaced by the signature.
TEST_F(Apropriacao, LinksInTheImageFolderAreNotFollowed) {
    // A sibling folder outside the image tree. After each upload it must still hold only alvo.jpg
    // with its content "alvo", so nothing was written through a link.
    const fs::path outside = imagens().string() + "-fora";
    const fs::path signature = servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316101.jpg";
    struct Case {
        const char* name;
        fs::path link;
        bool folder;  // a link to the outside folder, else to the file in it
    } cases[] = {
        {"the photo folder", servico() / "Apropriacoes" / "Fotos", true},
        {"the signature's file", signature, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the data and the fallback folder before each link is planted.
        SetUp();
        plantLink(outside, c.link, c.folder);
        const auto r = send({existente({}, {foto(jpeg("foto"))}, jpeg("assinatura"))});
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(r.result().GetBool());
        EXPECT_EQ(entriesBelow(outside), std::vector<std::string>{"alvo.jpg"});
        EXPECT_EQ(readFile(outside / "alvo.jpg"), "alvo");
        // The signature path ends up as a regular file, not the planted link.
        EXPECT_FALSE(fs::is_symlink(signature));
        EXPECT_EQ(readFile(signature), jpeg("assinatura"));
        const std::string seq = row("SELECT MAX(CD_APROPRIACAO_FOTO) FROM APROPRIACAO_FOTO WHERE CD_SERV_APRO_ORC = 7316101");
        const fs::path photo = "Apropriacoes/Fotos/FotosOS_" + seq + ".jpg";
        // With the photo folder linked, the photo goes to Erro_imagem; with only the signature
        // linked, the photo lands in its usual place.
        EXPECT_EQ(readFile((c.folder ? baseFolder() / "Erro_imagem" : servico()) / photo), jpeg("foto"));
    }
    std::error_code ec;
    // Removes the outside folder, ignoring errors.
    fs::remove_all(outside, ec);
}

TEST_F(Apropriacao, NullAndMalformedUploads) {
    LogTail log;
    // A JSON null body still gets status 200, with false and a log line.
    auto r = service_->post("SincronizarApropriacao", "null");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(r.result().GetBool());
    EXPECT_TRUE(contains(log.lines(), "Lista apropriação não associada!"));

    LogTail log2;
    // An object of another type makes the call fail with status 500. A fresh LogTail limits the
    // check to this request's lines.
    r = service_->post("SincronizarApropriacao", R"({"type":"utFotos.TListaFotos","id":1,"fields":{}})");
    EXPECT_EQ(r.status, 500);
    const auto lines = log2.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("SincronizarApropriacao - Erro:", 0), 0u) << lines.back();
}

}  // namespace
}  // namespace fieldservice_test
