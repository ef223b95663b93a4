/*
 * Draws a quotation as an A4 PDF through cairo and streams the bytes to the caller's sink. The
 * constructor opens the PDF surface and starts page 1 with the title band (logo, company,
 * quotation code, customer lines) and the column heading. Each addItem lays out one row, moving to
 * a new page with only the column heading when the row would cross the footer, and adds its
 * amounts to running totals. finish draws the summary, closes the last page and finishes the
 * surface, after which addItem throws. All drawing goes through Impl, whose y is the next free
 * line on the current page.
 */
#include "reports/proposal.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "common/regional.h"
#include "reports/text_box.h"

namespace syncservice::reports {

namespace {

// Geometry in PDF points (1 mm = 72 / 25.4 pt).
constexpr double kMm = 72.0 / 25.4;
// A4: 210 x 297 mm, about 595.3 x 841.9 pt.
constexpr double kPageW = 210 * kMm;
constexpr double kPageH = 297 * kMm;
constexpr double kMargin = 10 * kMm;
constexpr double kLeft = kMargin;
constexpr double kWidth = kPageW - 2 * kMargin;
constexpr double kBottom = kPageH - kMargin;
constexpr double kPageFooterH = 18;  // rule, print date and page number
// Items and the summary must end above this line, about 795.5 pt; the footer uses the 18 pt
// between it and the bottom margin.
constexpr double kContentBottom = kBottom - kPageFooterH;

// Arial and Calibri, drawn with their metric-compatible twins (text_box.h).
constexpr Family kArial = Family::Arial;
constexpr Family kCalibri = Family::Calibri;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kMaroon{0.5, 0.0, 0.0};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kGray{0.5, 0.5, 0.5};

// The item columns: x offset from the left margin and width.
struct Column {
    double x, w;
    Align align;
};
// The total column takes what is left of the 538.6 pt content width, about 70.6 pt.
constexpr Column kColProduto{0, 62, Align::Left};
constexpr Column kColOriginal{64, 70, Align::Left};
constexpr Column kColDescricao{137, 211, Align::Left};
constexpr Column kColQtde{350, 46, Align::Center};
constexpr Column kColUnitario{398, 68, Align::Right};
constexpr Column kColTotal{468, kWidth - 468, Align::Right};

// Upper bound on width times height of a JPEG logo, checked from the header before any pixels are
// allocated.
constexpr std::uint64_t kMaxLogoPixels = 40'000'000;

// ---- the logo -------------------------------------------------------------------------------

struct JpegDecode {
    // Everything libjpeg's error path touches lives here, so onJpegError finds the message buffer
    // and jump target through client_data. created tells the caller whether
    // jpeg_destroy_decompress is needed.
    jpeg_error_mgr err{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    jpeg_decompress_struct in{};
    bool created = false;
};

// libjpeg's fatal-error hook: formats the message into the job and longjmps back to decodeJpeg's
// setjmp, which then returns false. It must not return, since libjpeg cannot go on after an error
// exit.
void onJpegError(j_common_ptr cinfo) {
    auto* job = reinterpret_cast<JpegDecode*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, job->message);
    std::longjmp(job->jump, 1);
}

// Decodes into a cairo RGB24 surface created beforehand from the header's size. Plain C data only
// between setjmp and the last libjpeg call.
bool decodeJpeg(JpegDecode& job, const std::string& data, cairo_surface_t** out) {
    job.in.err = jpeg_std_error(&job.err);
    job.err.error_exit = onJpegError;
    job.err.output_message = [](j_common_ptr) {};  // warnings of a damaged logo go to the log, not stderr
    // Set before setjmp so an error inside jpeg_create_decompress already reaches this job.
    job.in.client_data = &job;
    // A longjmp from onJpegError lands here with 1; the surface may already exist, so loadLogo
    // destroys *out when false comes back.
    if (setjmp(job.jump)) return false;
    jpeg_create_decompress(&job.in);
    job.created = true;
    job.in.client_data = &job;
    jpeg_mem_src(&job.in, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&job.in, TRUE);
    // Multiplied in 64 bits so large dimensions cannot wrap: 8000 x 6000 = 48,000,000 pixels is
    // refused, 6000 x 6000 = 36,000,000 passes.
    if (std::uint64_t(job.in.image_width) * job.in.image_height > kMaxLogoPixels) {
        std::snprintf(job.message, sizeof job.message, "picture too large");
        return false;
    }
    // libjpeg converts grayscale and YCbCr input to three bytes per pixel, which the loop below
    // packs.
    job.in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job.in);
    *out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(job.in.output_width),
                                      static_cast<int>(job.in.output_height));
    unsigned char* pixels = cairo_image_surface_get_data(*out);
    const int stride = cairo_image_surface_get_stride(*out);
    // A one-row buffer from libjpeg's image pool, released by libjpeg itself at finish or destroy.
    JSAMPARRAY row = (*job.in.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&job.in), JPOOL_IMAGE,
                                                 job.in.output_width * 3, 1);
    // cairo needs a flush before its pixel data is written directly and mark_dirty afterwards.
    cairo_surface_flush(*out);
    while (job.in.output_scanline < job.in.output_height) {
        // Taken before the read, which advances output_scanline.
        const JDIMENSION y = job.in.output_scanline;
        jpeg_read_scanlines(&job.in, row, 1);
        auto* dst = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        for (JDIMENSION x = 0; x < job.in.output_width; ++x) {
            const unsigned char* p = row[0] + 3 * x;
            // Packs R, G, B into cairo's native-endian 32-bit pixel with the unused top byte set:
            // RGB (0x12, 0x34, 0x56) becomes 0xFF123456.
            dst[x] = 0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        }
    }
    cairo_surface_mark_dirty(*out);
    jpeg_finish_decompress(&job.in);
    return true;
}

struct PngSource {
    const std::string* data;
    std::size_t pos;
};

// cairo's PNG read callback: copies the next length bytes and advances pos. A request past the end
// is a read error, so a truncated file makes the surface report failure; pos never exceeds the
// size, so the subtraction cannot wrap.
cairo_status_t readPng(void* closure, unsigned char* buf, unsigned int length) {
    auto* src = static_cast<PngSource*>(closure);
    if (src->data->size() - src->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(buf, src->data->data() + src->pos, length);
    src->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// The logo as a cairo surface, or nullptr with the reason in `problem`.
cairo_surface_t* loadLogo(const std::string& bytes, std::string& problem) {
    // No logo bytes means no logo and no problem.
    if (bytes.empty()) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The format is decided by the first bytes only: the 8-byte PNG signature, else the JPEG
    // start-of-image marker followed by FF.
    if (bytes.size() >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) {
        PngSource src{&bytes, 0};
        cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &src);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            problem = std::string("damaged PNG picture (") + cairo_status_to_string(cairo_surface_status(s)) + ")";
            cairo_surface_destroy(s);
            return nullptr;
        }
        return s;
    }
    if (bytes.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        JpegDecode job;
        cairo_surface_t* s = nullptr;
        const bool ok = decodeJpeg(job, bytes, &s);
        // Destroyed on both paths, whether decodeJpeg finished or jumped out.
        if (job.created) jpeg_destroy_decompress(&job.in);
        if (!ok) {
            if (s) cairo_surface_destroy(s);
            problem = std::string("damaged JPEG picture (") + job.message + ")";
            return nullptr;
        }
        // The PDF embeds the original JPEG bytes instead of the decoded pixels.
        auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
        // cairo takes ownership of the copy and frees it with std::free along with the surface; if
        // malloc fails the logo is still drawn, embedded as pixels.
        if (copy) {
            std::memcpy(copy, bytes.data(), bytes.size());
            cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy);
        }
        return s;
    }
    problem = "not a JPEG or PNG picture";
    return nullptr;
}

// cairo's output callback. An empty sink swallows the bytes, which is how the destructor drops an
// unfinished document; an exception from the sink becomes a write error that check() then turns
// into runtime_error.
cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<ProposalWriter::Sink*>(closure);
    if (!*sink) return CAIRO_STATUS_SUCCESS;
    try {
        (*sink)(data, length);
    } catch (...) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// An absent value prints as an empty cell, not as zero; present ones get two decimals from
// regional::formatFixed.
std::string moneyText(std::optional<double> v) {
    return v ? regional::formatFixed(*v, 2, true) : std::string();
}

// All drawing state. box is shared scratch: every setText overwrites it, so each draw must follow
// its own setText. y runs down the page in points and is reset by startPage.
struct ProposalWriter::Impl {
    Sink sink;
    ProposalHeader header;
    std::string printedAt;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::unique_ptr<FontSet> fonts;
    TextBox box;  // the text last laid out
    int page = 0;
    double y = 0;
    // Summed from the items as they are added; freight, discounts and the grand total in the
    // summary come from the header instead.
    double totalLiquido = 0, totalIpi = 0, totalIcmsSub = 0;
    std::string logoProblem;
    bool finished = false;

    ~Impl() {
        sink = nullptr;  // an unfinished document is dropped, never half-written to the sink
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        fonts.reset();  // after the surface: cairo lets go of the faces first
    }

    // Lays out one text: font, size, weight, width (0: unbounded), alignment and an optional
    // height cap in points (the text is cut with an ellipsis past it).
    void setText(std::string_view text, Family family, double size, bool bold, double width, Align align,
                 double maxHeight = 0, bool wrap = false) {
        // The result replaces box, which the next draw, textHeight and textWidth read.
        box = fonts->layout(text, TextStyle{family, size, bold}, width, align, maxHeight, wrap);
    }

    double textHeight() const { return box.height; }

    double textWidth() const { return box.width; }

    void draw(double x, double yy, Rgb c) {
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        fonts->draw(cr, box, x, yy);
    }

    void rule(double yy) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.7);
        cairo_move_to(cr, kLeft, yy);
        cairo_line_to(cr, kLeft + kWidth, yy);
        cairo_stroke(cr);
    }

    // A label in maroon followed by its value in black, within [x, x + width).
    void labelled(double x, double yy, double width, std::string_view label, std::string_view value) {
        setText(label, kArial, 8, true, 0, Align::Left);
        const double lw = textWidth();
        draw(x, yy, kMaroon);
        // The value starts 3 pt after the label's natural width and gets the rest, never less than
        // 10 pt: width 120 with a 30 pt label leaves 87 pt for the value.
        setText(value, kArial, 8, false, std::max(10.0, width - lw - 3), Align::Left);
        draw(x + lw + 3, yy, kBlack);
    }

    void titleBand() {
        // Drawn only on page 1, from the top margin; it leaves y below the three customer lines.
        const double top = kMargin;
        // Logo, top left, fitted into 45 x 20 mm.
        std::string problem;
        cairo_surface_t* logo = loadLogo(header.logo, problem);
        // Only a real failure is kept; a missing logo leaves logoProblem as it was.
        if (!problem.empty()) logoProblem = problem;
        if (logo) {
            const double w = cairo_image_surface_get_width(logo), h = cairo_image_surface_get_height(logo);
            const double boxW = 45 * kMm, boxH = 20 * kMm;
            if (w > 0 && h > 0) {
                // One scale for both axes keeps the aspect ratio: a 400 x 100 px logo in the 127.6
                // x 56.7 pt box gets min(0.319, 0.567) = 0.319, so it is 127.6 pt wide and about
                // 31.9 pt high.
                const double scale = std::min(boxW / w, boxH / h);
                cairo_save(cr);
                cairo_translate(cr, kLeft, top);
                cairo_scale(cr, scale, scale);
                cairo_set_source_surface(cr, logo, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            }
            cairo_surface_destroy(logo);
        }
        // Company lines to the logo's right.
        const double cx = kLeft + 48 * kMm;
        // Between the 48 mm logo column and the 105 pt block at the right, with 5 pt of gap before
        // that block.
        const double cw = kWidth - 48 * kMm - 110;
        setText(header.nomeEmpresa, kArial, 11, true, cw, Align::Left);
        draw(cx, top, kBlack);
        setText(header.enderecoEmpresa, kArial, 8, false, cw, Align::Left);
        draw(cx, top + 16, kBlack);
        setText(header.dadosEmpresa, kArial, 8, false, cw, Align::Left);
        draw(cx, top + 28, kBlack);
        // "Cotação", code and date, top right.
        const double rx = kLeft + kWidth - 105, rw = 105;
        setText("Cotação", kArial, 12, true, rw, Align::Center);
        draw(rx, top, kMaroon);
        setText(header.cdCotacao, kArial, 10, true, rw, Align::Center);
        draw(rx, top + 18, kBlack);
        setText(header.dtCotacao, kArial, 9, false, rw, Align::Center);
        draw(rx, top + 32, kBlack);
        // The banner.
        double yy = top + 20 * kMm + 6;
        cairo_set_source_rgb(cr, kGray.r, kGray.g, kGray.b);
        cairo_rectangle(cr, kLeft, yy, kWidth, 16);
        cairo_fill(cr);
        setText("RELATÓRIO DE COTAÇÃO", kArial, 10, true, kWidth, Align::Center);
        draw(kLeft, yy + (16 - textHeight()) / 2, kWhite);
        yy += 21;
        // The three customer lines.
        labelled(kLeft, yy, 290, "Cliente:", header.nomeCliente);
        labelled(kLeft + 295, yy, 120, "RG/IE:", header.rg);
        labelled(kLeft + 420, yy, kWidth - 420, "CPF/CNPJ:", header.cpf);
        yy += 12;
        labelled(kLeft, yy, 215, "Endereço:", header.dsEndereco);
        labelled(kLeft + 220, yy, 65, "Número:", header.nrEndereco);
        labelled(kLeft + 290, yy, 110, "Bairro:", header.bairro);
        labelled(kLeft + 405, yy, 100, "Cidade:", header.cidade);
        labelled(kLeft + 508, yy, kWidth - 508, "UF:", header.estado);
        yy += 12;
        labelled(kLeft, yy, 250, "E-mail:", header.email);
        labelled(kLeft + 255, yy, 140, "Telefone:", header.telefone);
        labelled(kLeft + 400, yy, kWidth - 400, "Celular:", header.celular);
        y = yy + 16;
    }

    void cell(const Column& c, std::string_view text, bool bold, Rgb color, Family family, double yy) {
        // Bold cells use 9 pt, others 8 pt; text is fitted to the column's width and alignment.
        setText(text, family, bold ? 9 : 8, bold, c.w, c.align);
        draw(kLeft + c.x, yy, color);
    }

    // Column titles between two rules; y advances by 3 + 13 + 4 = 20 pt.
    void pageHeader() {
        rule(y);
        y += 3;
        const Column* cols[] = {&kColProduto, &kColOriginal, &kColDescricao, &kColQtde, &kColUnitario, &kColTotal};
        const char* titles[] = {"Produto", "Prod. Original", "Descrição", "Qtde", "Vl. Unitário", "Vl. Total"};
        for (int i = 0; i < 6; ++i) cell(*cols[i], titles[i], true, kMaroon, kCalibri, y);
        y += 13;
        rule(y);
        y += 4;
    }

    void pageFooter() {
        // Placed in the 18 pt band kept free above the bottom margin, so it never overlaps
        // content, which stops at kContentBottom.
        const double yy = kBottom - kPageFooterH + 4;
        rule(yy);
        setText(printedAt, kArial, 8, false, 200, Align::Left);
        draw(kLeft, yy + 4, kBlack);
        setText("Página " + std::to_string(page), kArial, 8, false, 150, Align::Right);
        draw(kLeft + kWidth - 150, yy + 4, kBlack);
    }

    // Only page 1 gets the title band; later pages start with the column heading at the top
    // margin.
    void startPage() {
        ++page;
        y = kMargin;
        if (page == 1) titleBand();
        pageHeader();
    }

    void endPage() {
        pageFooter();
        cairo_show_page(cr);
        // Checked after each page so a sink failure stops the writer at once rather than at
        // finish.
        check();
    }

    void check() {
        const cairo_status_t st = cairo_surface_status(surface);
        if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("PDF could not be written: ") + cairo_status_to_string(st));
    }

    // Height of an item row: the tallest of its wrapped cells, never more than a page holds.
    double itemHeight(const ProposalItem& it, double maxH) {
        double h = 0;
        const std::pair<const Column*, const std::string*> cells[] = {
            {&kColProduto, &it.cdProduto}, {&kColOriginal, &it.cdProdutoOriginal}, {&kColDescricao, &it.noProduto}};
        for (auto [c, text] : cells) {
            setText(*text, kArial, 8, false, c->w, c->align, maxH, true);
            h = std::max(h, textHeight());
        }
        return std::max(h, 10.0) + 2;
    }

    void item(const ProposalItem& it) {
        // A continuation page's heading takes 20 pt from kMargin; reserving 24 leaves about 743.2
        // pt. With the row capped at 741.2 + 2 pt it ends at most at kContentBottom - 4 on a new
        // page.
        const double pageRoom = kContentBottom - (kMargin + 24);  // below a continuation page's header
        double h = itemHeight(it, pageRoom - 2);
        // A row that does not fit starts a new page; the cap above guarantees it fits there.
        if (y + h > kContentBottom) {
            endPage();
            startPage();
        }
        // Laid out again with the same cap as when measuring, since itemHeight left box holding
        // only the last cell.
        const std::pair<const Column*, const std::string*> wrapped[] = {
            {&kColProduto, &it.cdProduto}, {&kColOriginal, &it.cdProdutoOriginal}, {&kColDescricao, &it.noProduto}};
        for (auto [c, text] : wrapped) {
            setText(*text, kArial, 8, false, c->w, c->align, pageRoom - 2, true);
            draw(kLeft + c->x, y, kBlack);
        }
        cell(kColQtde, it.quantidade, false, kBlack, kArial, y);
        cell(kColUnitario, moneyText(it.vlUnitarioAcres), false, kBlack, kArial, y);
        cell(kColTotal, moneyText(it.vlTotalLiquido), false, kBlack, kArial, y);
        y += h;
        // Missing amounts count as zero in the totals.
        totalLiquido += it.vlTotalLiquido.value_or(0);
        totalIpi += it.vlIpi.value_or(0);
        totalIcmsSub += it.vlIcmsSub.value_or(0);
    }

    void summary() {
        constexpr double kLine = 12;
        // Six total lines of 12 pt plus 8 pt; the whole summary moves to a new page if it would
        // cross the footer.
        const double h = 6 * kLine + 8;
        if (y + h > kContentBottom) {
            endPage();
            startPage();
        }
        rule(y + 2);
        const double top = y + 6;
        labelled(kLeft, top, 300, "Forma de pagamento:", header.formaPagamento);
        labelled(kLeft, top + kLine, 300, "Tipo de pagamento:", header.tipoPagamento);
        const std::pair<const char*, std::string> totals[] = {
            {"Valor total:", moneyText(totalLiquido)},
            {"Valor frete:", moneyText(header.vlFrete)},
            {"Descontos:", moneyText(header.vlTotalDesconto)},
            {"Total de IPI:", moneyText(totalIpi)},
            {"Total de ICMS de subst.", moneyText(totalIcmsSub)},
            {"Total geral:", moneyText(header.valorTotalProposta)},
        };
        const double valueW = 80, labelW = 120;
        // Labels are right-aligned in a 120 pt box ending 4 pt before the 80 pt value column at
        // the right edge.
        const double labelX = kLeft + kWidth - valueW - 4 - labelW;
        double yy = top;
        for (const auto& [label, value] : totals) {
            setText(label, kArial, 8, true, labelW, Align::Right);
            draw(labelX, yy, kMaroon);
            setText(value, kArial, 8, false, valueW, Align::Right);
            draw(kLeft + kWidth - valueW, yy, kBlack);
            yy += kLine;
        }
        // y ends below the six total rows; the two payment lines sit beside the first two of them.
        y = yy;
    }
};

// Delegates with the fonts found in the default folders.
ProposalWriter::ProposalWriter(Sink sink, const ProposalHeader& header, std::string printedAt)
    : ProposalWriter(std::move(sink), header, std::move(printedAt), FontFiles::find(FontFiles::defaultFolders())) {}

ProposalWriter::ProposalWriter(Sink sink, const ProposalHeader& header, std::string printedAt, const FontFiles& fonts)
    : impl_(std::make_unique<Impl>()) {
    impl_->fonts = std::make_unique<FontSet>(fonts);
    impl_->sink = std::move(sink);
    impl_->header = header;
    impl_->printedAt = std::move(printedAt);
    // cairo keeps the sink's address for the surface's lifetime; Impl is on the heap so that
    // address never moves.
    impl_->surface = cairo_pdf_surface_create_for_stream(writeToSink, &impl_->sink, kPageW, kPageH);
    // Creation errors show up as the surface's status, not a null pointer, so check() throws here.
    impl_->check();
    const std::string title = "Cotação " + header.cdCotacao;
    cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    impl_->cr = cairo_create(impl_->surface);
    // Page 1 starts at construction, so a proposal with no items still gets the title band and
    // heading.
    impl_->startPage();
}

ProposalWriter::~ProposalWriter() = default;

void ProposalWriter::addItem(const ProposalItem& item) {
    // After finish the context is gone and the surface closed, so no more rows can be drawn.
    if (impl_->finished) throw std::logic_error("proposal already finished");
    impl_->item(item);
}

// A second call does nothing. The context is destroyed before cairo_surface_finish, which writes
// the rest of the PDF to the sink; the final check reports a sink failure from that flush.
void ProposalWriter::finish() {
    if (impl_->finished) return;
    impl_->finished = true;
    impl_->summary();
    impl_->endPage();
    cairo_destroy(impl_->cr);
    impl_->cr = nullptr;
    cairo_surface_finish(impl_->surface);
    impl_->check();
}

// Pages begun so far; page 1 counts from construction.
int ProposalWriter::pages() const { return impl_->page; }

// Empty unless logo bytes were present and could not be read; the document is still written,
// without the logo.
const std::string& ProposalWriter::logoProblem() const { return impl_->logoProblem; }

}  // namespace syncservice::reports
