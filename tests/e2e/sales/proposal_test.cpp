// GerarPDF like a device: the proposal of a quotation of 60 items comes back as a byte array with
// its size, is the file written under Relatorio, and holds the labels, customer, items and totals.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dataset_reader.h"
#include "harness.h"
#include "test_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using syncservice::db::Value;

// Quotation 7338001 of customer 7338001 (no surname) at address 7338001, company 7338, payment
// form 7338 / type 7338; 60 product items and two services, one rejected.
constexpr std::string_view kDrop = R"(
DELETE FROM SERVICOS_COTACAO WHERE CD_COTACAO = 7338001;
DELETE FROM PECAS_COTACAO WHERE CD_COTACAO = 7338001;
DELETE FROM COTACAO WHERE CD_COTACAO = 7338001;
DELETE FROM ENDERECO WHERE CD_CLIENTE = 7338001 OR NREG = 7338001;
DELETE FROM CLIENTE WHERE CD_CLIENTE = 7338001;
DELETE FROM PRODUTO WHERE CD_PRODUTO LIKE 'PDF%';
DELETE FROM FORMAS_DE_PAGAMENTO WHERE CD_FORMA_PAGTO = 7338;
DELETE FROM TIPO_DE_PAGAMENTO WHERE CD_TIPO_PAGTO = 7338;
DELETE FROM EMPRESA WHERE ID = 7338
)";

// Seed rows for one quotation: 60 products PDF001 to PDF060, and 60 items of quantity 2 at unit
// 100 (100,5 with its addition). Each item has an addition of 1, net 201, IPI 1,5 and ICMS-ST
// 0,25. There are two services, 50 less 5 accepted and 1000 rejected ('S'), plus freight 25,5 and
// a discount of 3.
constexpr std::string_view kQuotation = R"(
INSERT INTO EMPRESA (ID, NO_EMPRESA, ENDERECO_EMPRESA, BAIRRO_EMPRESA, CIDADE_EMPRESA, ESTADO_EMPRESA, TELEFONE_EMPRESA, CGC_EMPRESA)
VALUES (7338, 'PROPOSTA MATRIZ', 'Rua Um, 1', 'Centro', 'Campinas', 'SP', '(19) 3000-0000', '11.222.333/0001-44');
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, SOBRENOME, CPF, TELEFONE, CELULAR, EMAIL, RG)
VALUES (7338001, 'JOANA', NULL, '123.456.789-00', '(19) 3333-4444', '(19) 98888-7777', 'joana@proposta.test', '22.333.444-5');
INSERT INTO ENDERECO (NREG, CD_CLIENTE, DS_ENDERECO, NR_ENDERECO, BAIRRO, CIDADE, ESTADO)
VALUES (7338001, 7338001, 'Rua das Flores', '77', 'Jardim', 'Valinhos', 'SP');
INSERT INTO FORMAS_DE_PAGAMENTO (CD_FORMA_PAGTO, DESCRICAO) VALUES (7338, 'BOLETO PROPOSTA');
INSERT INTO TIPO_DE_PAGAMENTO (CD_TIPO_PAGTO, DS_TIPO_PAGTO) VALUES (7338, 'PARCELADO PROPOSTA');
INSERT INTO COTACAO (CD_COTACAO, CD_CLIENTE, NREG_ENDERECO_CLI, CD_FORMA_PAGTO, CD_TIPO_PAGTO, ID, DT_COTACAO, VL_FRETE, VL_TOTAL_DESCONTO)
VALUES (7338001, 7338001, 7338001, 7338, 7338, 7338, TIMESTAMP '2026-03-05 14:30:00', 25.5, 3);
INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO, CD_PRODUTO_ORIGINAL, ATIVO)
SELECT 'PDF' || LPAD(CAST(N AS varchar), 3, '0'), 'PRODUTO PROPOSTA ' || N, 'ORIG' || N, 'S' FROM generate_series(1, 60) N;
INSERT INTO PECAS_COTACAO (NREG, CD_COTACAO, CD_SEQUENCIA, CD_PRODUTO, QUANTIDADE, VL_UNITARIO, VL_UNITARIO_ACRESCIMO,
                           VL_ACRESCIMO, VL_DESCONTO, VL_TOTAL_LIQUIDO, VL_IPI, VL_ICMS_SUB, ITEM_REJEITADO)
SELECT 73380000 + N, 7338001, N, 'PDF' || LPAD(CAST(N AS varchar), 3, '0'), 2, 100, 100.5, 1, 0, 201, 1.5, 0.25, 'N'
  FROM generate_series(1, 60) N;
INSERT INTO SERVICOS_COTACAO (NREG, CD_COTACAO, VL_TOTAL, VL_DESCONTO, ITEM_REJEITADO)
VALUES (73380001, 7338001, 50, 5, 'N'), (73380002, 7338001, 1000, 0, 'S')
)";


// The bytes of the stream in {"result":[Size, [bytes...]]}, and Size.
struct Pdf {
    // Stays -1 when the response lacks the two-element result, so tests that ASSERT_GT on size
    // stop there instead of reading empty bytes.
    std::int64_t size = -1;
    std::string bytes;
};

// Returns the default Pdf on any shape mismatch: no object, no "result", not exactly two elements,
// a non-int64 size or a non-array payload. Otherwise it copies the stated size and the byte list
// separately, so a test can compare the two.
Pdf pdfOf(const Response& r) {
    Pdf out;
    if (!r.json.IsObject() || !r.json.HasMember("result")) return out;
    const auto& res = r.json["result"];
    if (!res.IsArray() || res.Size() != 2 || !res[0].IsInt64() || !res[1].IsArray()) return out;
    out.size = res[0].GetInt64();
    // Each number becomes one char, so the string holds the file's raw bytes in order and can be
    // compared with the file on disk.
    for (const auto& b : res[1].GetArray()) out.bytes += static_cast<char>(b.GetInt());
    return out;
}

class Proposal : public ServiceSuite<Proposal> {
protected:
    // The service is started once for all tests in the suite; kDrop after stopping it removes the
    // seeded rows.
    static void SetUpTestSuite() { startService(); }
    static void TearDownTestSuite() {
        stopService();
        e2e::run(kDrop);
    }
    void SetUp() override {
        // Dropping before inserting resets rows that an earlier test changed, such as LOGOTIPO or
        // a quotation column, so every test starts from the same quotation.
        e2e::run(kDrop);
        e2e::run(kQuotation);
    }
    // Every call overwrites the same read-back.pdf and returns pdftotext's stdout ("-"). Stderr is
    // merged in, so a conversion error comes back as text and makes later finds fail rather than
    // crash. Options such as "-layout" are passed through.
    static std::string text(const std::string& pdf, const char* options = "") {
        const fs::path file = baseFolder() / "read-back.pdf";
        testsupport::writeFile(file, pdf);
        return testsupport::commandOutput(std::string("pdftotext -enc UTF-8 ") + options + " " + file.string() +
                                          " - 2>&1");
    }
    // The page's lines as laid out (a label and its value on one line), every run of blanks
    // written as one blank.
    static std::vector<std::string> lines(const std::string& pdf) {
        std::vector<std::string> out;
        std::string line;
        bool blank = false;
        // The appended "\n" flushes the last line. A form feed (page break) ends a line the same
        // way.
        for (char ch : text(pdf, "-layout") + "\n") {
            if (ch == '\n' || ch == '\f') {
                if (!line.empty() && line.back() == ' ') line.pop_back();
                if (!line.empty()) out.push_back(line);
                line.clear();
                blank = false;
            } else if (ch == ' ') {
                // A blank is only remembered once the line has text, so leading blanks vanish. For
                // example, "   Total geral:      12.210,00" becomes "Total geral: 12.210,00".
                blank = !line.empty();
            } else {
                if (blank) line += ' ';
                blank = false;
                line += ch;
            }
        }
        return out;
    }
    // Substring match against any single line, so a label and its value pass only if the layout
    // put them on the same line.
    static bool hasLine(const std::vector<std::string>& ls, const std::string& part) {
        return std::any_of(ls.begin(), ls.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

TEST_F(Proposal, QuotationOfSixtyItemsComesBackAsTheFileItWrote) {
    LogTail log;
    // Operator "7338" decides the output name, Operador_7338_Cotacao.pdf, checked below.
    const Response r = service_->call("GerarPDF", {"V", "7338001", "X", "7338"});
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
    const Pdf pdf = pdfOf(r);
    // More than 1000 bytes rules out an empty or error body that still parsed.
    ASSERT_GT(pdf.size, 1000);
    EXPECT_EQ(pdf.size, static_cast<std::int64_t>(pdf.bytes.size()));
    // rfind with position 0 only matches at the start, so this is a prefix check.
    EXPECT_EQ(pdf.bytes.rfind("%PDF-", 0), 0u);

    const fs::path file = baseFolder() / "Relatorio" / "Operador_7338_Cotacao.pdf";
    EXPECT_EQ(testsupport::readFile(file), pdf.bytes);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The first log line after LogTail was created must name the full path: the Relatorio folder
    // with a trailing separator, then the file name.
    EXPECT_EQ(lines.front(), "Gerando PDF: " + (baseFolder() / "Relatorio" / "").string() + "Operador_7338_Cotacao.pdf");

    const std::string t = text(pdf.bytes);
    for (const char* s : {"Cotação", "RELATÓRIO DE COTAÇÃO", "7338001", "05/03/2026", "PROPOSTA MATRIZ",
                          "Rua Um, 1 - Centro - Campinas /SP", "(19) 3000-0000 - CNPJ: 11.222.333/0001-44",
                          "JOANA", "22.333.444-5", "123.456.789-00", "Rua das Flores", "Valinhos",
                          "joana@proposta.test", "BOLETO PROPOSTA", "PARCELADO PROPOSTA", "Total de ICMS de subst."}) {
        EXPECT_NE(t.find(s), std::string::npos) << s;
    }
    // Every one of the 60 product codes must appear, even those on the second page.
    for (int n = 1; n <= 60; ++n) {
        char code[16];
        std::snprintf(code, sizeof code, "PDF%03d", n);
        EXPECT_NE(t.find(code), std::string::npos) << code;
    }
    // Sixty items do not fit on one page, so a second page must exist.
    EXPECT_NE(t.find("Página 2"), std::string::npos);
    EXPECT_NE(t.find("100,50"), std::string::npos);     // unit value with its addition
    EXPECT_NE(t.find("12.060,00"), std::string::npos);  // Valor total: 60 x 201
    EXPECT_NE(t.find("25,50"), std::string::npos);      // Valor frete
    EXPECT_NE(t.find("90,00"), std::string::npos);      // Total de IPI: 60 x 1,5
    EXPECT_NE(t.find("15,00"), std::string::npos);      // ICMS-ST: 60 x 0,25
    // Total geral: products with additions 60 x (2 x 100 + 1) = 12.060 + services 45 (the
    // rejected one left out) + ICMS-ST 15 + IPI 90.
    EXPECT_NE(t.find("12.210,00"), std::string::npos);
}

TEST_F(Proposal, SecondProposalOfTheOperatorReplacesTheFirstAndUnknownCodeGivesAnEmptyOne) {
    // Both calls use operator 7338 and therefore the same file name. The second one, for a code
    // with no quotation, must replace the first.
    const Pdf first = pdfOf(service_->call("GerarPDF", {"C", "7338001", "", "7338"}));
    ASSERT_GT(first.size, 0);
    const Pdf unknown = pdfOf(service_->call("GerarPDF", {"C", "7338999", "", "7338"}));
    ASSERT_GT(unknown.size, 0);
    EXPECT_EQ(testsupport::readFile(baseFolder() / "Relatorio" / "Operador_7338_Cotacao.pdf"), unknown.bytes);
    const std::string t = text(unknown.bytes);
    // A quotation that is not found still yields a PDF with the totals block, but without the
    // customer or items.
    EXPECT_NE(t.find("Total geral:"), std::string::npos);
    EXPECT_EQ(t.find("PDF001"), std::string::npos);
    EXPECT_EQ(t.find("JOANA"), std::string::npos);
    // No temporary files are left beside it.
    int files = 0;
    // is_regular_file converts to 0 or 1, so directories are not counted. One file means only
    // Operador_7338_Cotacao.pdf is left in the folder.
    for (const auto& e : fs::directory_iterator(baseFolder() / "Relatorio")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// A quotation without a delivery address (a device's upload records 0), a payment form or type,
// or a company still prints its customer, items and totals; only the missing part's fields are
// empty.
TEST_F(Proposal, MissingAddressPaymentOrCompanyLeavesOnlyItsOwnFieldsEmpty) {
    // The enum values 0 to 3 index `shown` in the same order, and the loop below walks them from
    // Address to Company.
    enum Part { Address, Form, Type, Company };
    const std::vector<std::vector<std::string>> shown = {
        {"Endereço: Rua das Flores", "Número: 77", "Bairro: Jardim", "Cidade: Valinhos"},
        {"Forma de pagamento: BOLETO PROPOSTA"},
        {"Tipo de pagamento: PARCELADO PROPOSTA"},
        {"PROPOSTA MATRIZ", "Rua Um, 1 - Centro - Campinas /SP", "(19) 3000-0000 - CNPJ: 11.222.333/0001-44"}};
    // Each case applies one change to the freshly seeded quotation and lists the parts whose lines
    // must then disappear.
    const struct {
        const char* what;
        const char* change;
        std::vector<Part> missing;
    } cases[] = {
        {"address 0 from a device", "UPDATE COTACAO SET NREG_ENDERECO_CLI = 0 WHERE CD_COTACAO = 7338001", {Address}},
        {"another customer's address", "UPDATE ENDERECO SET CD_CLIENTE = 1 WHERE NREG = 7338001", {Address}},
        {"no payment form", "UPDATE COTACAO SET CD_FORMA_PAGTO = NULL WHERE CD_COTACAO = 7338001", {Form}},
        {"unknown payment type", "UPDATE COTACAO SET CD_TIPO_PAGTO = 7339 WHERE CD_COTACAO = 7338001", {Type}},
        {"no company", "UPDATE COTACAO SET ID = NULL WHERE CD_COTACAO = 7338001", {Company}},
        {"none of the four",
         "UPDATE COTACAO SET NREG_ENDERECO_CLI = NULL, CD_FORMA_PAGTO = 7339, CD_TIPO_PAGTO = NULL, ID = 7339 "
         "WHERE CD_COTACAO = 7338001",
         {Address, Form, Type, Company}},
    };
    // The seed is rebuilt per case because SetUp ran only once for this test, and one case's
    // UPDATE would otherwise carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::run(kDrop);
        e2e::run(kQuotation);
        e2e::run(c.change);
        const Pdf pdf = pdfOf(service_->call("GerarPDF", {"C", "7338001", "", "7338"}));
        ASSERT_GT(pdf.size, 0);
        const auto ls = lines(pdf.bytes);
        // The customer, the last item line and every total must survive each case.
        for (const char* always : {"Cliente: JOANA", "RG/IE: 22.333.444-5", "E-mail: joana@proposta.test",
                                   "PDF060 ORIG60 PRODUTO PROPOSTA 60 2 100,50 201,00", "Valor total: 12.060,00",
                                   "Valor frete: 25,50", "Descontos: 3,00", "Total de IPI: 90,00",
                                   "Total de ICMS de subst. 15,00", "Total geral: 12.210,00"})
            EXPECT_TRUE(hasLine(ls, always)) << always;
        // For each part, its lines are expected exactly when it is not listed as missing. For
        // example, "no payment form" must lose "Forma de pagamento: BOLETO PROPOSTA" but keep the
        // address, type and company lines.
        for (int part = Address; part <= Company; ++part) {
            const bool missing = std::find(c.missing.begin(), c.missing.end(), part) != c.missing.end();
            for (const auto& s : shown[static_cast<std::size_t>(part)])
                EXPECT_EQ(hasLine(ls, s), !missing) << s;
        }
        const std::string plain = text(pdf.bytes);
        // The company lines join fields with " - " and " /". Their absence shows the separators
        // are not printed around empty values.
        if (std::find(c.missing.begin(), c.missing.end(), Company) != c.missing.end()) {
            EXPECT_EQ(plain.find("- CNPJ"), std::string::npos) << "no separators of a company that is not there";
            EXPECT_EQ(plain.find(" /"), std::string::npos);
        }
    }
}

// The demo's open quotation is a proposal a sales rep would send: company with address and CNPJ,
// customer with address and contacts, payment, four items with their totals, taxes and freight.
// The field-service demo's classic quotation prints its customer and its service total.
TEST_F(Proposal, DemoQuotationsPrintWholeProposals) {
    LogTail log;
    // The code is 37004 and the operator "demo". The values below come from the service's own
    // data, not from kQuotation.
    const Pdf pdf = pdfOf(service_->call("GerarPDF", {"C", "37004", "", "demo"}));
    ASSERT_GT(pdf.size, 0);
    const auto ls = lines(pdf.bytes);
    for (const char* s :
         {"Distribuidora Castelo Verde - Matriz", "AVENIDA DAS INDÚSTRIAS, 1500 - DISTRITO INDUSTRIAL - CAMPINAS /SP",
          "(19) 3232-1000 - CNPJ: 12.345.678/0001-90", "Cliente: MERCADO SÃO JOÃO", "Endereço: AVENIDA BRASIL",
          "Telefone: (11) 3037-0091", "E-mail: contato1@cliente1.com.br",
          "1001 RC-2000 REFRIGERANTE COLA 2L 24 7,99 191,76", "2001 AR-5 ARROZ TIPO 1 5KG 10 27,90 269,00",
          "4001 FI-600 FURADEIRA DE IMPACTO 600W 2 299,00 598,00", "4002 JC-12 JOGO DE CHAVES 12 PEÇAS 3 82,30 246,90",
          "Forma de pagamento: BOLETO 28 DIAS", "Tipo de pagamento: BOLETO BANCÁRIO", "Valor total: 1.305,66",
          "Valor frete: 35,00", "Descontos: 10,00", "Total de IPI: 84,49", "Total de ICMS de subst. 23,01",
          "Total geral: 1.413,16"})
        EXPECT_TRUE(hasLine(ls, s)) << s;
    // Any log line mentioning "logotipo" means the demo company's logo was not drawn.
    for (const auto& l : log.lines()) EXPECT_EQ(l.find("logotipo"), std::string::npos) << "the logo is drawn: " << l;

    // The second quotation is read without checking size, so a failed call shows up as missing
    // lines.
    const auto classic = lines(pdfOf(service_->call("GerarPDF", {"C", "9401", "", "demo"})).bytes);
    for (const char* s : {"Distribuidora Castelo Verde - Matriz", "Cliente: RESTAURANTE PRIMAVERA",
                          "Endereço: RUA DAS FLORES", "Forma de pagamento: À VISTA", "Total geral: 315,00"})
        EXPECT_TRUE(hasLine(classic, s)) << s;
}

TEST_F(Proposal, HostileOperatorOrCodeIsRefusedAndWritesNothing) {
    struct Case { const char* codigo; const char* operador; };
    // The first four cases give an operator that is empty or contains path separators or "..". The
    // last two give a code that is not a number.
    for (auto c : {Case{"7338001", "../x"}, Case{"7338001", "a/b"}, Case{"7338001", ""}, Case{"7338001", "..\\..\\etc"},
                   Case{"1 OR 1=1", "7338"}, Case{"abc", "7338"}}) {
        const Response r = service_->call("GerarPDF", {"C", c.codigo, "", c.operador});
        EXPECT_NE(r.status, 200) << c.codigo << " " << c.operador;
        EXPECT_FALSE(r.error().empty());
    }
    // Neither a traversal target nor a flattened name may appear in the base folder.
    EXPECT_FALSE(fs::exists(baseFolder() / "x"));
    EXPECT_FALSE(fs::exists(baseFolder() / "Operador_.._x_Cotacao.pdf"));
}

// A link planted in the proposal's place is replaced by the proposal, never written through.
TEST_F(Proposal, ALinkInTheProposalsPlaceIsNotFollowed) {
    // The pid in the name keeps parallel runs from sharing the target file.
    const fs::path outside = fs::temp_directory_path() / ("ss-proposal-fora-" + std::to_string(::getpid()) + ".pdf");
    std::ofstream(outside) << "alvo";
    const fs::path place = baseFolder() / "Relatorio" / "Operador_7339_Cotacao.pdf";
    fs::create_directories(place.parent_path());
    fs::remove(place);
    // A symlink sits where the proposal for operator 7339 will be written, pointing at a file
    // outside the base folder.
    fs::create_symlink(outside, place);
    const Pdf pdf = pdfOf(service_->call("GerarPDF", {"C", "7338001", "", "7339"}));
    ASSERT_GT(pdf.size, 0);
    // Afterwards the place must be a regular file holding the PDF, while the outside file still
    // reads "alvo".
    EXPECT_FALSE(fs::is_symlink(place));
    EXPECT_EQ(testsupport::readFile(place), pdf.bytes);
    EXPECT_EQ(testsupport::readFile(outside), "alvo");
    fs::remove(outside);
    fs::remove(place);
}

TEST_F(Proposal, UndecodableLogoIsLeftOutWithOneLogLine) {
    // These seven bytes are stored as the company logo and are expected not to decode as an image.
    e2e::run("UPDATE EMPRESA SET LOGOTIPO = decode('ffd8ff00112233', 'hex') WHERE ID = 7338");
    LogTail log;
    const Pdf pdf = pdfOf(service_->call("GerarPDF", {"C", "7338001", "", "7338"}));
    ASSERT_GT(pdf.size, 0);
    int logoLines = 0;
    for (const auto& l : log.lines()) logoLines += l.find("logotipo") != std::string::npos;
    // Exactly one log line about the logo, and the items still print after it.
    EXPECT_EQ(logoLines, 1);
    EXPECT_NE(text(pdf.bytes).find("PDF060"), std::string::npos);
}

TEST_F(Proposal, QuotationTotalsThroughTheDatasetQuery) {
    // The dataset name goes first and the quotation code fourth; the other arguments stay empty.
    const Response r = service_->call("RetornaSelect", {"IMPOSTO_PEDIDO_COTACAO", "", "", "7338001", "", ""});
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
    const auto t = datasetreader::decode(r.result()["QSQL"].GetString());
    ASSERT_EQ(t.rows.size(), 1u);
    ASSERT_EQ(t.columns.size(), 3u);
    // 12.060 products + 45 services + 25,50 freight + 15 ICMS-ST + 90 IPI.
    EXPECT_EQ(t.rows[0], (std::vector<std::optional<std::string>>{"12235.5", "90", "15"}));
}


// The fonts come from the folder "fonts-dir" names: a Carlito-Bold.ttf there that is really
// Liberation Sans Bold prints the column titles in Liberation Sans; a folder without the files
// fails the call with the missing file's name and writes no proposal.
TEST_F(Proposal, FontsComeFromTheFontsFolderSetting) {
    // One folder gets copied font files; the other stays empty to provoke the failure.
    testsupport::ScratchDir fonts{"proposal-fonts"}, empty{"proposal-nofonts"};
    const fs::path liberation = "/usr/share/fonts/truetype/liberation", crosextra = "/usr/share/fonts/truetype/crosextra";
    fs::copy_file(liberation / "LiberationSans-Regular.ttf", fonts.path() / "LiberationSans-Regular.ttf");
    fs::copy_file(liberation / "LiberationSans-Bold.ttf", fonts.path() / "LiberationSans-Bold.ttf");
    fs::copy_file(crosextra / "Carlito-Regular.ttf", fonts.path() / "Carlito-Regular.ttf");
    // Carlito-Bold.ttf holds Liberation Sans Bold's bytes. pdffonts then reports the font's own
    // name, showing that the file's contents are embedded, not its name.
    fs::copy_file(liberation / "LiberationSans-Bold.ttf", fonts.path() / "Carlito-Bold.ttf");
    const fs::path place = baseFolder() / "Relatorio" / "Operador_7340_Cotacao.pdf";
    {
        // Each Service is built with its own fonts-dir setting. The braces end its lifetime before
        // the next one is built.
        Service other({{"fonts-dir", fonts.path().string()}});
        const Pdf pdf = pdfOf(other.call("GerarPDF", {"C", "7338001", "", "7340"}));
        ASSERT_GT(pdf.size, 0);
        testsupport::writeFile(baseFolder() / "fonts-check.pdf", pdf.bytes);
        const std::string list = testsupport::commandOutput("pdffonts " + (baseFolder() / "fonts-check.pdf").string());
        EXPECT_NE(list.find("LiberationSans-Bold"), std::string::npos) << list;
        EXPECT_EQ(list.find("Carlito"), std::string::npos) << list;
        EXPECT_NE(text(pdf.bytes).find("Prod. Original"), std::string::npos);
    }
    // Removing the file from the first block lets the exists check below see only what the failing
    // call wrote.
    fs::remove(place);
    {
        Service other({{"fonts-dir", empty.path().string()}});
        const Response r = other.call("GerarPDF", {"C", "7338001", "", "7340"});
        EXPECT_NE(r.status, 200);
        // The error must name the first font file the service could not find.
        EXPECT_NE(r.error().find("LiberationSans-Regular.ttf"), std::string::npos) << r.body.substr(0, 300);
        EXPECT_FALSE(fs::exists(place));
    }
}

}  // namespace
}  // namespace e2e
