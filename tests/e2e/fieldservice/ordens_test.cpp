// Service-order downloads: the technician's lines of the three kinds with equipment,
// appropriations, worked time and signature; technicians; services.
#include <algorithm>
#include <map>
#include <sstream>

#include "support.h"

namespace fieldservice_test {

namespace {

using syncservice::db::Value;


// Each test starts from the kOrdens rows. ordens wraps GetJSONListaOrdemServico, and byLine
// indexes its records by "TIPO/NREG".
class Ordens : public FieldServiceSuite {
protected:
    void SetUp() override { fresh(fixtures::kOrdens); }
    // Puts the parameter back to N after every test, whether or not the test changed it.
    void TearDown() override { setParameter("TRABALHA_APROPRIACAO_STATUS", "N"); }

    // Arguments go in path order: empty first, operator, tipo, quotation, first and last. The
    // tests use "X" for the whole list, "T" for one count record and "I" with first and last for a
    // range.
    static Response ordens(const char* operador, const char* tipo = "X", const char* cotacao = "",
                           const char* inicio = "0", const char* fim = "0") {
        return service_->call("GetJSONListaOrdemServico", {"", operador, tipo, cotacao, inicio, fim});
    }
    // The records by "TIPO/NREG".
    static std::map<std::string, const rapidjson::Value*> byLine(const Response& r) {
        std::map<std::string, const rapidjson::Value*> out;
        for (const auto& o : records(r.result(), "FListaOrdemServico").GetArray())
            out[field(o, "FTipo") + "/" + field(o, "FNreg")] = &o;
        return out;
    }
    // Keeps only the keys whose "/" is followed by 7316, the fixture's lines, in the map's order.
    static std::vector<std::string> keys(const std::map<std::string, const rapidjson::Value*>& m) {
        std::vector<std::string> out;
        for (const auto& [k, v] : m)
            if (k.find("/7316") != std::string::npos) out.push_back(k);
        return out;
    }

};

TEST_F(Ordens, TechnicianSeesHisOpenLinesOfTheThreeKinds) {
    // Only appropriation 7316101 gets a signature file. Line C/7316021 has no file, which is
    // checked below.
    writeFile(servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316101.jpg", jpeg("assinatura"));
    LogTail log;
    const auto r = ordens("731601");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto lines = byLine(r);
    // 7316012: nobody's, and he sees every order; 7316013: only another technician's; 7316014:
    // closed by him; 7316017: service not enabled; 7316018/19: cancelled / closed quotation;
    // 7316022: closed classic line; 7316023: one of his two appropriations is still open.
    EXPECT_EQ(keys(lines), (std::vector<std::string>{"C/7316021", "C/7316023", "O/7316031", "S/7316011", "S/7316012",
                                                     "S/7316016"}));

    const auto& s = *lines.at("S/7316011");
    EXPECT_EQ(field(s, "FCd_Cotacao"), "731601");
    EXPECT_EQ(field(s, "FCd_Sequencia"), "1");
    EXPECT_EQ(field(s, "FCd_Servico"), "731601");
    EXPECT_EQ(field(s, "FNo_Servico"), "ZZ FS ALINHAMENTO");
    EXPECT_EQ(field(s, "FCd_Cliente"), "7316001");
    EXPECT_EQ(field(s, "FNo_Cliente"), "OFICINA ") << "no nickname, no surname: name and a blank, as Oracle joins them";
    EXPECT_EQ(field(s, "FCd_Indice"), "731601");
    EXPECT_EQ(field(s, "FNo_Indice"), "ZZ FS ÍNDICE A");
    // Hours use a decimal comma. The same value is also shown as h:mm:ss, so 0,5 gives "0:30:00"
    // and 2,25 gives "2:15:00".
    EXPECT_EQ(field(s, "FQtd_Horas"), "0,5");
    EXPECT_EQ(field(s, "FQtd_Horas_Tratada"), "0:30:00");
    EXPECT_EQ(field(s, "FObservacao"), "OBS DA LINHA");
    EXPECT_EQ(field(s, "FPlaca"), "FSA0001");
    EXPECT_EQ(field(s, "FDt_Previsao"), "02/04/26 16:45:00") << "the delivery date in the session's date form and the time";
    EXPECT_EQ(field(s, "FNo_Contato"), "SR. JOSÉ");
    EXPECT_EQ(field(s, "FTelefone"), "(13) 3333-0000");
    EXPECT_EQ(field(s, "FEndereco"), "RUA SEM NÚMERO,  -  - SANTOS/SP - CEP: 11000000");
    EXPECT_EQ(field(s, "FApropriado_Outro_Operador"), "S");
    EXPECT_EQ(field(s, "FCd_Numero_Serie"), "SERIE-7316") << "the registered item comes before the telephone";
    EXPECT_EQ(field(s, "FMarca"), "ZZ MARCA - ZZ MODELO");
    EXPECT_EQ(field(s, "FDefeito"), "NÃO LIGA");
    EXPECT_EQ(field(s, "FImagem_Assinatura"), base64(jpeg("assinatura")));
    EXPECT_EQ(field(s, "FCodigo_Mobile"), "");

    // Appropriations are nested under the order's fields, and each appropriation carries its
    // worked-time array in the same way.
    const auto& apro = s["fields"]["FOrdemServicoApropriado"];
    ASSERT_TRUE(apro.IsArray());
    ASSERT_EQ(apro.Size(), 1u) << "only his own open appropriation";
    EXPECT_EQ(field(apro[0], "FCd_Serv_Apro_Orc"), "7316101");
    EXPECT_EQ(field(apro[0], "FCd_Operador"), "731601");
    EXPECT_EQ(field(apro[0], "FDt_Ini_Prev"), "01/04/2026 08:00:00");
    EXPECT_EQ(field(apro[0], "FDt_Fim_Prev"), "01/04/2026 08:30:00");
    EXPECT_EQ(field(apro[0], "FDt_Fim_Real"), "");
    EXPECT_EQ(field(apro[0], "FStatus"), "EM ANDAMENTO");
    EXPECT_EQ(field(apro[0], "FObservacao_Operador"), "COMEÇADO");
    const auto& horas = apro[0]["fields"]["FOrdemServicoHora"];
    ASSERT_TRUE(horas.IsArray());
    // Two worked-time entries in NREG order. The second is still open, so its end time is an empty
    // string.
    ASSERT_EQ(horas.Size(), 2u);
    EXPECT_EQ(field(horas[0], "FCd_Ordem_Servico_Hora"), "7316201");
    EXPECT_EQ(field(horas[0], "FHora_Inicio"), "01/04/2026 08:10:00");
    EXPECT_EQ(field(horas[0], "FHora_Fim"), "01/04/2026 09:40:00");
    EXPECT_EQ(field(horas[0], "FObservacao"), "PRIMEIRO");
    EXPECT_EQ(field(horas[0], "FLatitude_Ini"), "-23,9");
    EXPECT_EQ(field(horas[0], "FLongitude_Fim"), "-46,2");
    EXPECT_EQ(field(horas[1], "FCd_Ordem_Servico_Hora"), "7316202");
    EXPECT_EQ(field(horas[1], "FHora_Fim"), "");

    const auto& nobody = *lines.at("S/7316012");
    EXPECT_EQ(field(nobody, "FApropriado_Outro_Operador"), "N");
    EXPECT_EQ(field(nobody, "FDt_Previsao"), "05/04/2026");
    EXPECT_EQ(field(nobody, "FQtd_Horas_Tratada"), "2:15:00");
    EXPECT_EQ(field(nobody, "FObservacao"), "OBS DA COTAÇÃO") << "the quotation's remark when the line has none";
    // A line without appropriations may come back with the field null or as an empty array. Both
    // are accepted.
    EXPECT_TRUE(nobody["fields"]["FOrdemServicoApropriado"].IsNull() ||
                nobody["fields"]["FOrdemServicoApropriado"].Empty());

    const auto& c = *lines.at("C/7316021");
    EXPECT_EQ(field(c, "FCd_Cotacao"), "731601");
    EXPECT_EQ(field(c, "FNo_Cliente"), "GARAGEM CENTRAL") << "a blank nickname counts as none";
    EXPECT_EQ(field(c, "FDt_Previsao"), "06/04/2026");
    EXPECT_EQ(field(c, "FEndereco"), ",  -  - / - CEP: ");
    EXPECT_EQ(field(c, "FImagem_Assinatura"), "") << "a signature whose file is missing is left out";
    EXPECT_EQ(field(c, "FCd_Numero_Serie"), "");
    EXPECT_EQ(field(c, "FMarca"), "ZZ FONE - X1") << "the equipment lookup reads new-style quotation 731601";
    // On C/7316023 only the still-open appropriation of its two is delivered.
    const auto& c23 = (*lines.at("C/7316023"))["fields"]["FOrdemServicoApropriado"];
    ASSERT_EQ(c23.Size(), 1u);
    EXPECT_EQ(field(c23[0], "FCd_Serv_Apro_Orc"), "7316124");
    const auto& o = *lines.at("O/7316031");
    EXPECT_EQ(field(o, "FCd_Cotacao"), "731601");
    EXPECT_EQ(field(o, "FQtd_Horas_Tratada"), "3:00:00");

    const auto logged = log.lines();
    // The log records the "all orders" setting and one line per quotation read.
    EXPECT_TRUE(contains(logged, "Sincroniza todas as ordens: S"));
    EXPECT_TRUE(contains(logged, "Obtendo ordem de serviço: 731601"));
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(logged.end() - 2, logged.end()),
              (std::vector<std::string>{"Ordem Serviço - Processo Finalizado.", kHyphens}));
}

// A signature file that exists but is no readable JPEG leaves only its own order's signature
// empty, with one log line naming the file and the reason; the list is delivered, the other
// order's signature with it, and a count reads no signature at all.
TEST_F(Ordens, UnreadableSignatureLeavesOnlyItsOrderBlank) {
    const std::string good = jpeg("assinatura");
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text in place of the picture", "not a picture", "não é uma imagem JPEG"},
        {"a PNG under the JPEG name", std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR", "não é uma imagem JPEG"},
        {"an empty file", "", "não é uma imagem JPEG"},
        {"a copy cut short", good.substr(0, good.size() - 3), "imagem JPEG incompleta"},
    };
    // This is the relative path as the log names it, with backslashes, under the service image
    // folder.
    const std::string bad = "Apropriacoes\\Assinatura\\AssinaturaOS_7316121.jpg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are rewritten for every case, so a case never sees the previous case's bad
        // bytes.
        writeFile(servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316101.jpg", good);
        writeFile(servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316121.jpg", c.bytes);
        LogTail log;
        const auto r = ordens("731601");
        ASSERT_EQ(r.status, 200) << r.body;
        const auto lines = byLine(r);
        // A bad signature still delivers all six fixture lines.
        EXPECT_EQ(keys(lines).size(), 6u);
        EXPECT_EQ(field(*lines.at("C/7316021"), "FImagem_Assinatura"), "");
        EXPECT_EQ(field(*lines.at("S/7316011"), "FImagem_Assinatura"), base64(good));
        const auto logged = log.lines();
        // Exactly one "Assinatura não carregada: " line per run, for the bad file only.
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [](const std::string& l) { return l.rfind("Assinatura não carregada: ", 0) == 0; }),
                  1);
        EXPECT_TRUE(contains(logged, "Assinatura não carregada: " + bad + " - " + c.reason));
        ASSERT_GE(logged.size(), 2u);
        EXPECT_EQ(logged.back(), kHyphens) << "the download ran to its closing lines";
    }
    // The count mode delivers one record and, per the overview comment, reads no signature, so it
    // is checked once after the cases.
    const auto count = ordens("731601", "T");
    ASSERT_EQ(count.status, 200) << count.body;
    EXPECT_EQ(records(count.result(), "FListaOrdemServico").Size(), 1u);
}

// A signature whose stored name is a link that leads out of the signature folder is never read:
// its order's field stays empty with one log line, the other orders keep theirs, and the file the
// link points to is left as it is.
TEST_F(Ordens, SignatureLinkLeadingOutOfItsFolderIsNotRead) {
    const std::string good = jpeg("assinatura"), secret = jpeg("fora");
    // The target lies outside the image folder, next to it. A link leading there leaves the
    // signature folder.
    const fs::path outside = imagens().parent_path() / "fora-da-pasta";
    fs::create_directories(outside);
    writeFile(outside / "segredo.jpg", secret);
    writeFile(servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316101.jpg", good);
    const fs::path link = servico() / "Apropriacoes" / "Assinatura" / "AssinaturaOS_7316121.jpg";
    std::error_code ec;
    // create_symlink fails when the name already exists, so any file at that path is removed
    // first.
    fs::remove(link, ec);
    fs::create_symlink(outside / "segredo.jpg", link);
    LogTail log;
    const auto r = ordens("731601");
    ASSERT_EQ(r.status, 200) << r.body;
    const auto lines = byLine(r);
    EXPECT_EQ(field(*lines.at("C/7316021"), "FImagem_Assinatura"), "");
    EXPECT_EQ(field(*lines.at("S/7316011"), "FImagem_Assinatura"), base64(good));
    const auto logged = log.lines();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& l) {
                                // Only the prefix is fixed. The reason after " - " is not
                                // compared.
                                return l.rfind("Assinatura não carregada: Apropriacoes\\Assinatura\\AssinaturaOS_7316121.jpg - ", 0) == 0;
                            }),
              1);
    EXPECT_EQ(readFile(outside / "segredo.jpg"), secret);
    fs::remove(link, ec);
    fs::remove_all(outside, ec);
}

TEST_F(Ordens, ScopeByTechnicianAndQuotation) {
    // Only his own lines: the unappropriated one is left out.
    auto lines = byLine(ordens("731602"));
    EXPECT_EQ(keys(lines), (std::vector<std::string>{"S/7316011", "S/7316013"}));
    EXPECT_EQ(field(*lines.at("S/7316013"), "FApropriado_Outro_Operador"), "N");
    EXPECT_EQ(field(*lines.at("S/7316011"), "FApropriado_Outro_Operador"), "S");
    EXPECT_EQ(field(*lines.at("S/7316011"), "FImagem_Assinatura"), "") << "the signature is the other technician's";

    // One quotation: its lines whatever the appropriations (not those he closed or may not do),
    // and the classic and budget lines all the same.
    lines = byLine(ordens("731601", "X", "731602"));
    EXPECT_EQ(keys(lines), (std::vector<std::string>{"C/7316021", "C/7316023", "O/7316031", "S/7316013"}));
    EXPECT_EQ(field(*lines.at("S/7316013"), "FApropriado_Outro_Operador"), "S");
}

TEST_F(Ordens, StatusFilterOnlyWhenAppropriationsFollowTheStatus) {
    // With S, a status-controlled service appears only once its quotation is approved and in the
    // approved status.
    setParameter("TRABALHA_APROPRIACAO_STATUS", "S");
    auto lines = byLine(ordens("731601"));
    EXPECT_EQ(lines.count("S/7316016"), 0u) << "status-controlled service of a quotation never approved";
    EXPECT_EQ(lines.count("S/7316011"), 1u);
    // The ";\n" splits this into two statements for run. The status value comes from
    // PAR_APROVADO_COT.
    run("UPDATE COTACAO_NEW SET APROVADA_REPROVADA_POR = 1 WHERE CD_COTACAO = 731601;\n"
        "INSERT INTO STATUS_COTACAO_NEW (CD_STATUS_COTACAO_NEW, CD_COTACAO, CD_STATUS) VALUES (7316001, 731601, "
        "(SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'PAR_APROVADO_COT'))");
    lines = byLine(ordens("731601"));
    EXPECT_EQ(lines.count("S/7316016"), 1u) << "approved and in the approved status";
}

TEST_F(Ordens, CountAndPagesInNregOrder) {
    const auto all = ordens("731601");
    const auto& list = records(all.result(), "FListaOrdemServico");
    const auto count = ordens("731601", "T");
    ASSERT_EQ(records(count.result(), "FListaOrdemServico").Size(), 1u);
    // The count record's FQtd_Registro equals the size of the full list, and its FNreg is empty.
    EXPECT_EQ(field(records(count.result(), "FListaOrdemServico")[0], "FQtd_Registro"), std::to_string(list.Size()));
    EXPECT_EQ(field(records(count.result(), "FListaOrdemServico")[0], "FNreg"), "");

    std::vector<std::string> paged;
    // Pages of two, starting at first = 1, 3, 5. For six orders that gives the ranges 1–2, 3–4 and
    // 5–6.
    for (int first = 1; first <= static_cast<int>(list.Size()); first += 2) {
        const auto page = ordens("731601", "I", "", std::to_string(first).c_str(), std::to_string(first + 1).c_str());
        for (const auto& o : records(page.result(), "FListaOrdemServico").GetArray())
            paged.push_back(field(o, "FTipo") + field(o, "FNreg"));
    }
    std::vector<std::string> whole;
    for (const auto& o : list.GetArray()) whole.push_back(field(o, "FTipo") + field(o, "FNreg"));
    EXPECT_EQ(paged, whole) << "pages neither overlap nor skip";
    // substr(1) drops the one-letter type so NREGs compare as numbers. The list is therefore
    // ordered by NREG across kinds.
    EXPECT_TRUE(std::is_sorted(whole.begin(), whole.end(), [](const std::string& a, const std::string& b) {
        return std::stoll(a.substr(1)) < std::stoll(b.substr(1));
    }));
    const auto past = ordens("731601", "I", "", "1000", "2000");
    ASSERT_EQ(past.status, 200);
    // A range beyond the last order gives a null result instead of an empty list.
    EXPECT_TRUE(past.result().IsNull());
}

// The orders' equipment, appropriations and worked time are fetched one statement per level for
// the whole page, not one per order: the whole list of six orders runs as many statements as a
// page holding one of them (with its equipment, appropriation and worked time).
TEST_F(Ordens, StatementsPerPageDoNotGrowWithTheOrders) {
    const auto statements = [](const char* tipo, const char* inicio, const char* fim, std::size_t& orders) {
        std::string session;
        // The session's first call opens its database connection.
        EXPECT_EQ(service_->call(session, "GetJSONListaServico", {"", "731601", "T", "0", "0"}).status, 200);
        const auto metric = [] {
            std::istringstream in(service_->get("/metrics"));
            const std::string name = "syncservice_db_statements_total ";
            // Reads the number after "syncservice_db_statements_total " from the /metrics text. A
            // missing counter adds a failure and counts as 0.
            for (std::string line; std::getline(in, line);)
                if (line.rfind(name, 0) == 0) return std::stoull(line.substr(name.size()));
            ADD_FAILURE() << "no statement counter";
            return 0ull;
        };
        const auto before = metric();
        const auto r = service_->call(session, "GetJSONListaOrdemServico", {"", "731601", tipo, "", inicio, fim});
        // The difference covers only the list call made on the same session.
        const auto ran = metric() - before;
        EXPECT_EQ(r.status, 200) << r.body;
        orders = r.result().IsNull() ? 0 : records(r.result(), "FListaOrdemServico").Size();
        return ran;
    };
    std::size_t all = 0, one = 0;
    // Six orders and one order must cost the same number of statements.
    const auto whole = statements("X", "0", "0", all);
    const auto first = statements("I", "1", "1", one);
    ASSERT_EQ(all, 6u);
    ASSERT_EQ(one, 1u);
    EXPECT_EQ(whole, first);
}

TEST_F(Ordens, TechniciansAndServices) {
    LogTail log;
    const auto r = service_->call("GetJSONListaOperadorTecnica", {"", "", "X", "0", "0"});
    ASSERT_EQ(r.status, 200) << r.body;
    std::vector<std::string> ours;
    // Only the fixture technicians, whose codes start with 7316, are compared, in delivered order.
    for (const auto& t : records(r.result(), "FListaOperadorTecnica").GetArray())
        if (field(t, "FCd_Operador").rfind("7316", 0) == 0) ours.push_back(field(t, "FCd_Operador") + " " + field(t, "FNo_Operador"));
    EXPECT_EQ(ours, (std::vector<std::string>{"731601 ZZ FS TÉCNICO UM", "731602 ZZ FS TÉCNICO DOIS"}));
    auto lines = log.lines();
    EXPECT_TRUE(contains(lines, "Obtendo Operador da técnica: ZZ FS TÉCNICO UM"));
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Operador - Processo Finalizado.", kHyphens}));

    // Adds index A to operator 731601's mobile indices and prices it for the particular insurer at
    // 99.5. Index B gets a price only for insurer 731699.
    run("INSERT INTO INDICE_MOBILE (CD_OPERADOR, CD_INDICE) VALUES (731601, 731601);\n"
        "INSERT INTO SEGURADORA_INDICE (CD_SEGURADORA, CD_INDICE, VALOR) VALUES "
        "((SELECT CD_SEGURADORA_PARTICULAR FROM PARAMETROS), 731601, 99.5), (731699, 731602, 10)");
    LogTail log2;
    const auto s = service_->call("GetJSONListaServico", {"", "731601", "X", "0", "0"});
    ASSERT_EQ(s.status, 200) << s.body;
    const auto& servicos = records(s.result(), "FListaServico");
    ASSERT_EQ(servicos.Size(), 3u) << "the services of index A only";
    EXPECT_EQ(field(servicos[0], "FDs_Servico"), "ZZ FS ALINHAMENTO");
    EXPECT_EQ(field(servicos[1], "FDs_Servico"), "ZZ FS CAMBAGEM");
    EXPECT_EQ(field(servicos[2], "FDs_Servico"), "ZZ FS CONTROLADO");
    EXPECT_EQ(field(servicos[0], "FCd_Indice"), "731601");
    EXPECT_EQ(field(servicos[0], "FDs_Indice"), "ZZ FS ÍNDICE A");
    // The insurer price is delivered with a decimal comma.
    EXPECT_EQ(field(servicos[0], "FValor"), "99,5");
    lines = log2.lines();
    EXPECT_TRUE(contains(lines, "Obtendo serviço: ZZ FS CAMBAGEM"));
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Serviço - Processo Finalizado.", std::string(30, '-')}));
    const auto count = service_->call("GetJSONListaServico", {"", "731601", "T", "0", "0"});
    EXPECT_EQ(field(records(count.result(), "FListaServico")[0], "FQtd_Registro"), "3");
    // Operator 731602 gets a null result.
    EXPECT_TRUE(service_->call("GetJSONListaServico", {"", "731602", "X", "0", "0"}).result().IsNull());
}

}  // namespace
}  // namespace fieldservice_test
