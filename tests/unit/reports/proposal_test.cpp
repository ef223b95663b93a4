// The proposal writer against the real PDF tools: the text poppler extracts, its page count, and
// a rendered first page.
#include "reports/proposal.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "test_support.h"

namespace {

using syncservice::reports::ProposalHeader;
using syncservice::reports::ProposalItem;
using syncservice::reports::ProposalWriter;
namespace fs = std::filesystem;


// A solid red picture, w x h, as JPEG or PNG bytes.
std::string redJpeg(int w, int h) {
    // Compresses into memory with libjpeg; its standard error manager ends the process on a
    // libjpeg error rather than returning.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows mem; it is copied out and then released with free after the
    // compressor is destroyed.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    // The vector starts zeroed and only each pixel's first byte is set, so every scanline written
    // from this one row is pure red.
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
    for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x) * 3] = 255;
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // The bytes are copied before destroy and free release the buffer.
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// The libpng simplified API is called twice: with a null buffer it only reports the size needed,
// then it writes into a string of that size.
std::string redPng(int w, int h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
    // Every third byte, the red channel of each pixel, is set to 255; green and blue stay zero.
    for (std::size_t i = 0; i < px.size(); i += 3) px[i] = 255;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
    return out;
}

// Every field is filled so each label and value can be found in the text; 15.5 and 12345.678 check
// the two-decimal Brazilian money format, 12345.678 becoming "12.345,68".
ProposalHeader header() {
    ProposalHeader h;
    h.nomeEmpresa = "Comercial Exemplo Ltda";
    h.enderecoEmpresa = "Rua A, 10 - Centro - Cidade /SP";
    h.dadosEmpresa = "(11) 5555-0000 - CNPJ: 00.000.000/0001-00";
    h.cdCotacao = "5001";
    h.dtCotacao = "05/03/2026";
    h.nomeCliente = "Maria Souza";
    h.rg = "12345678";
    h.cpf = "111.222.333-44";
    h.dsEndereco = "Av. Brasil";
    h.nrEndereco = "100";
    h.bairro = "Centro";
    h.cidade = "Campinas";
    h.estado = "SP";
    h.email = "maria@example.com";
    h.telefone = "(19) 3333-0000";
    h.celular = "(19) 99999-0000";
    h.formaPagamento = "Boleto";
    h.tipoPagamento = "30 dias";
    h.vlFrete = 15.5;
    h.vlTotalDesconto = 2;
    h.valorTotalProposta = 12345.678;
    return h;
}

// pdf collects the writer's output; logoProblem stays empty when a logo was drawn or none was
// given.
struct Rendered {
    std::string pdf;
    int pages = 0;
    std::string logoProblem;
};

Rendered render(const ProposalHeader& h, const std::vector<ProposalItem>& items) {
    Rendered r;
    // Each chunk the writer emits is appended to r.pdf; the timestamp passed here is expected once
    // on every page.
    ProposalWriter w([&](const unsigned char* d, std::size_t n) { r.pdf.append(reinterpret_cast<const char*>(d), n); },
                     h, "05/03/2026 10:11:12");
    for (const auto& it : items) w.addItem(it);
    // finish() comes before pages() and logoProblem() are read, so the counts cover the whole
    // document.
    w.finish();
    r.pages = w.pages();
    r.logoProblem = w.logoProblem();
    return r;
}

// All items carry the same amounts, so every column total is n times one item: for 60 items, 60 ×
// 2000.5 = 120030, printed "120.030,00".
std::vector<ProposalItem> items(int n, std::size_t descriptionLength = 20) {
    std::vector<ProposalItem> v;
    for (int i = 1; i <= n; ++i) {
        ProposalItem it;
        it.cdProduto = "P" + std::to_string(1000 + i);
        it.cdProdutoOriginal = "ORIG-" + std::to_string(i);
        it.noProduto = "Item " + std::to_string(i) + " " + std::string(descriptionLength, 'x');
        it.quantidade = "2";
        it.vlUnitarioAcres = 1000.25;
        it.vlTotalLiquido = 2000.5;
        it.vlIpi = 1.25;
        it.vlIcmsSub = 0.5;
        v.push_back(it);
    }
    return v;
}

class Proposal : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"proposal"};
    // The PDF goes to p.pdf and pdftotext writes its text to standard output ("-"), with errors
    // merged in so a failure shows in the assertion message.
    std::string text(const Rendered& r) {
        const fs::path file = dir.path() / "p.pdf";
        testsupport::writeFile(file, r.pdf);
        return testsupport::commandOutput("pdftotext -enc UTF-8 " + file.string() + " - 2>&1");
    }
    // Returns -1 when pdfinfo prints no "Pages:" line, which never equals a real page count.
    int pdfPages(const Rendered& r) {
        const fs::path file = dir.path() / "p.pdf";
        testsupport::writeFile(file, r.pdf);
        const std::string info = testsupport::commandOutput("pdfinfo " + file.string() + " 2>&1");
        auto at = info.find("Pages:");
        // Six is the length of "Pages:"; atoi skips the spaces that follow it.
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
};

TEST_F(Proposal, SixtyItemsSpanPagesWithLabelsTotalsAndHeaderOnEveryPage) {
    const Rendered r = render(header(), items(60));
    // More than one page is required, so the per-page checks below test the page break and not
    // just a single page.
    ASSERT_GT(r.pages, 1);
    EXPECT_EQ(pdfPages(r), r.pages);
    const std::string t = text(r);
    for (const char* label : {"Cotação", "RELATÓRIO DE COTAÇÃO", "Cliente:", "RG/IE:", "CPF/CNPJ:", "Endereço:",
                              "Número:", "Bairro:", "Cidade:", "UF:", "E-mail:", "Telefone:", "Celular:",
                              "Forma de pagamento:", "Tipo de pagamento:", "Valor total:", "Valor frete:",
                              "Descontos:", "Total de IPI:", "Total de ICMS de subst.", "Total geral:",
                              "Comercial Exemplo Ltda", "Maria Souza", "Boleto", "30 dias", "5001", "05/03/2026"}) {
        EXPECT_NE(t.find(label), std::string::npos) << label;
    }
    for (int i = 1; i <= 60; ++i) EXPECT_NE(t.find("P" + std::to_string(1000 + i)), std::string::npos) << i;
    // The column heading "Prod. Original" repeats once per page, while the report title appears
    // only once.
    EXPECT_EQ(testsupport::countOf(t, "Prod. Original"), static_cast<std::size_t>(r.pages));
    EXPECT_EQ(testsupport::countOf(t, "RELATÓRIO DE COTAÇÃO"), 1u);
    // Every page carries its own page number, from 1 to the count the writer reports.
    for (int p = 1; p <= r.pages; ++p) EXPECT_NE(t.find("Página " + std::to_string(p)), std::string::npos) << p;
    EXPECT_EQ(testsupport::countOf(t, "05/03/2026 10:11:12"), static_cast<std::size_t>(r.pages));
    // Money: items and the sums of the items' columns; header values as given.
    EXPECT_NE(t.find("1.000,25"), std::string::npos);
    EXPECT_NE(t.find("120.030,00"), std::string::npos);  // 60 x 2.000,50
    EXPECT_NE(t.find("75,00"), std::string::npos);       // IPI 60 x 1,25
    EXPECT_NE(t.find("30,00"), std::string::npos);       // ICMS-ST 60 x 0,50
    EXPECT_NE(t.find("15,50"), std::string::npos);
    EXPECT_NE(t.find("12.345,68"), std::string::npos);
}

// An empty header and no items still produce one page with the totals block, and no logo problem
// when no logo is given.
TEST_F(Proposal, EmptyHeaderAndNoItemsStillMakeOnePage) {
    const Rendered r = render(ProposalHeader{}, {});
    EXPECT_EQ(r.pages, 1);
    EXPECT_EQ(pdfPages(r), 1);
    const std::string t = text(r);
    EXPECT_NE(t.find("Total geral:"), std::string::npos);
    EXPECT_NE(t.find("0,00"), std::string::npos);  // the sums of no items
    EXPECT_TRUE(r.logoProblem.empty());
}

TEST_F(Proposal, VeryLongDescriptionsWrapAndNeverRunOffThePage) {
    const Rendered r = render(header(), items(5, 4000));
    EXPECT_EQ(pdfPages(r), r.pages);
    // Five descriptions of 4000 characters each must wrap within the column and stay within ten
    // pages.
    EXPECT_LE(r.pages, 10);
    // Each item shows the start of its wrapped description, and the totals come last.
    const std::string t = text(r);
    for (int i = 1; i <= 5; ++i) EXPECT_NE(t.find("Item " + std::to_string(i)), std::string::npos);
    EXPECT_NE(t.find("Total geral:"), std::string::npos);
}

TEST_F(Proposal, LogoIsDrawnTopLeftAndABadOneIsLeftOut) {
    struct Case { std::string logo; bool drawn; };
    // Two valid pictures, one in each format, and two that must fail: a truncated byte string and
    // plain text.
    for (const auto& c : {Case{redJpeg(300, 120), true}, Case{redPng(200, 80), true},
                          Case{std::string("\xFF\xD8\xFFgarbage", 10), false}, Case{"not a picture", false}}) {
        ProposalHeader h = header();
        h.logo = c.logo;
        const Rendered r = render(h, items(3));
        EXPECT_EQ(r.logoProblem.empty(), c.drawn) << r.logoProblem;
        const fs::path file = dir.path() / "logo.pdf";
        testsupport::writeFile(file, r.pdf);
        // Renders only page 1 at 36 dpi; -singlefile writes page.png with no page-number suffix.
        testsupport::commandOutput("pdftoppm -png -r 36 -f 1 -l 1 -singlefile " + file.string() + " " + (dir.path() / "page").string());
        const std::string png = testsupport::readFile(dir.path() / "page.png");
        ASSERT_FALSE(png.empty());
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&img, png.data(), png.size()));
        // The format is set after the header is read, so libpng converts the page to three bytes
        // per pixel whatever the file holds.
        img.format = PNG_FORMAT_RGB;
        std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
        ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
        // Red pixels in the top-left corner where the logo goes (36 dpi: 10 mm margin ~ 14 px).
        int red = 0;
        // The window spans rows 14 to 39 and columns 14 to 69, 1456 pixels, so more than 100 red
        // pixels means the logo was drawn there.
        for (unsigned y = 14; y < 40 && y < img.height; ++y)
            for (unsigned x = 14; x < 70 && x < img.width; ++x) {
                const unsigned char* p = &px[(y * img.width + x) * 3];
                // The loose limits still count edge pixels that are blended or slightly off red as
                // red.
                if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
            }
        EXPECT_EQ(red > 100, c.drawn) << red;
    }
}

}  // namespace
