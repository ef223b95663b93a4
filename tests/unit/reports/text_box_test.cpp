// The text layout of the printed documents over the real font files: the box geometry of wrapping,
// ellipsis and alignment, the fonts' own metrics, and what a PDF made with it holds.
#include "reports/text_box.h"

#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace syncservice::reports;
namespace fs = std::filesystem;

class TextBoxTest : public ::testing::Test {
protected:
    FontSet fonts{FontFiles::find(FontFiles::defaultFolders())};
    const TextStyle arial8{Family::Arial, 8, false};

    // The glyph index the fonts give one character, from a box of it alone.
    unsigned long glyphOf(std::string_view ch, const TextStyle& s) {
        return fonts.layout(ch, s, 0, Align::Left).glyphs.at(0).index;
    }
    static std::size_t lineOf(const TextBox::Glyph& g, double lh) {
        return static_cast<std::size_t>(std::floor(g.y / lh));
    }
};

// Liberation Sans and Carlito keep Arial's and Calibri's advance widths: "Hello" at 10 pt is
// (1479 + 1139 + 455 + 455 + 1139) / 2048 em in Arial and (1276 + 1019 + 470 + 470 + 1080) / 2048 em
// in Calibri. Bold is wider; the line is as tall as the font's ascent and descent.
TEST_F(TextBoxTest, WidthsAreTheFontsOwnMetricsAtTheAbsoluteSize) {
    struct Case { TextStyle style; double width; };
    for (const auto& c : {Case{{Family::Arial, 10, false}, 4667.0 / 2048 * 10},
                          Case{{Family::Arial, 20, false}, 4667.0 / 2048 * 20},
                          Case{{Family::Calibri, 10, false}, 4315.0 / 2048 * 10}}) {
        const TextBox b = fonts.layout("Hello", c.style, 0, Align::Left);
        EXPECT_NEAR(b.width, c.width, 0.01) << static_cast<int>(c.style.family) << " " << c.style.size;
        EXPECT_EQ(b.lines, 1u);
        EXPECT_NEAR(b.height, fonts.lineHeight(c.style), 1e-9);
    }
    const double regular = fonts.layout("Total geral", arial8, 0, Align::Left).width;
    EXPECT_GT(fonts.layout("Total geral", {Family::Arial, 8, true}, 0, Align::Left).width, regular);
    EXPECT_NEAR(fonts.lineHeight({Family::Arial, 10, false}), 11.17, 0.05);  // (1854 + 434) / 2048 em
}

TEST_F(TextBoxTest, WrappingKeepsWordsWholeStaysInsideTheBoxAndSplitsOnlyOverlongWords) {
    const std::string words = "Parafuso sextavado de aço inox com porca e arruela lisa";
    struct Case { std::string text; double width; bool wordsWhole; };
    for (const auto& c : {Case{words, 60, true}, Case{words, 120, true}, Case{std::string(300, 'x'), 50, false},
                          Case{"Kit " + std::string(200, 'W') + " final", 70, false}}) {
        const TextBox b = fonts.layout(c.text, arial8, c.width, Align::Left, 0, true);
        EXPECT_GT(b.lines, 1u) << c.text;
        EXPECT_LE(b.width, c.width + 1e-9) << c.text;
        EXPECT_NEAR(b.height, static_cast<double>(b.lines) * fonts.lineHeight(arial8), 1e-9);
        if (c.wordsWhole) {
            // Every line starts a word: the glyph starting each line follows a space in the text.
            const double lh = fonts.lineHeight(arial8);
            std::size_t line = 0;
            std::vector<unsigned long> starts;
            for (const auto& g : b.glyphs) {
                if (lineOf(g, lh) != line || starts.empty()) starts.push_back(g.index);
                line = lineOf(g, lh);
            }
            EXPECT_EQ(starts.size(), b.lines);
            for (std::size_t i = 1; i < starts.size(); ++i) {
                bool atWord = false;
                for (std::size_t k = 1; k < c.text.size(); ++k)
                    if (c.text[k - 1] == ' ' && c.text[k] != ' ' &&
                        glyphOf(c.text.substr(k, 1), arial8) == starts[i])
                        atWord = true;
                EXPECT_TRUE(atWord) << "line " << i << " of " << c.text;
            }
        }
    }
    // Every character of a split word is kept: 300 x's make 300 glyphs.
    EXPECT_EQ(fonts.layout(std::string(300, 'x'), arial8, 50, Align::Left, 0, true).glyphs.size(), 300u);
}

TEST_F(TextBoxTest, TooMuchTextEndsWithAnEllipsisWithinTheBox) {
    const unsigned long dots = glyphOf("\xE2\x80\xA6", arial8);
    struct Case { std::string text; double width, maxHeight; bool wrap; std::size_t lines; };
    const double lh = fonts.lineHeight(arial8);
    for (const auto& c : {Case{std::string(4000, 'x'), 200, 3.5 * lh, true, 3},
                          Case{"Item 1 " + std::string(600, 'y') + " fim", 100, 0.2 * lh, true, 1},
                          Case{"Comercial Exemplo de Materiais de Construção Ltda", 60, 0, false, 1}}) {
        const TextBox b = fonts.layout(c.text, arial8, c.width, Align::Left, c.maxHeight, c.wrap);
        EXPECT_EQ(b.lines, c.lines) << c.text.substr(0, 20);
        EXPECT_LE(b.width, c.width + 1e-9);
        ASSERT_FALSE(b.glyphs.empty());
        EXPECT_EQ(b.glyphs.back().index, dots);
    }
    // Text that fits is left as it is.
    const TextBox fits = fonts.layout("Boleto", arial8, 100, Align::Left, 2 * lh, true);
    EXPECT_EQ(fits.glyphs.size(), 6u);
    EXPECT_NE(fits.glyphs.back().index, dots);
}

TEST_F(TextBoxTest, AlignmentPlacesEachLineInTheBox) {
    struct Case { Align align; double offset; };
    const TextBox natural = fonts.layout("120.030,00", arial8, 0, Align::Left);
    for (const auto& c : {Case{Align::Left, 0}, Case{Align::Center, (80 - natural.width) / 2},
                          Case{Align::Right, 80 - natural.width}}) {
        const TextBox b = fonts.layout("120.030,00", arial8, 80, c.align);
        EXPECT_NEAR(b.glyphs.front().x, c.offset, 1e-9) << static_cast<int>(c.align);
    }
    // Line breaks in the text start lines (\n, \r\n, \r); controls and broken UTF-8 still print.
    EXPECT_EQ(fonts.layout("a\nb\r\nc\rd", arial8, 0, Align::Left).lines, 4u);
    EXPECT_EQ(fonts.layout("\xFF\xFE" "abc\t\x01", arial8, 0, Align::Left).glyphs.size(), 7u);
    EXPECT_EQ(fonts.layout("", arial8, 50, Align::Right, 0, true).lines, 1u);
}

TEST_F(TextBoxTest, MissingFontFolderNamesTheFile) {
    testsupport::ScratchDir dir{"fonts"};
    try {
        FontFiles::find({dir.path()});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("LiberationSans-Regular.ttf"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(dir.path().string()), std::string::npos) << e.what();
    }
    // A file of the right name that is no font is refused when loaded, not drawn as garbage.
    const FontFiles real = FontFiles::find(FontFiles::defaultFolders());
    for (const auto& file : {real.arial, real.arialBold, real.calibriBold})
        fs::copy_file(file, dir.path() / file.filename());
    testsupport::writeFile(dir.path() / "Carlito-Regular.ttf", "not a font");
    EXPECT_THROW(FontSet{FontFiles::find({dir.path()})}, std::runtime_error);
}

// A PDF drawn with the boxes: poppler reads the text back (accents included) and lists both
// families, embedded.
TEST_F(TextBoxTest, PdfCarriesTheTextAndEmbedsBothFamilies) {
    testsupport::ScratchDir dir{"fontpdf"};
    const fs::path file = dir.path() / "t.pdf";
    cairo_surface_t* s = cairo_pdf_surface_create(file.string().c_str(), 300, 200);
    cairo_t* cr = cairo_create(s);
    fonts.draw(cr, fonts.layout("Relatório de Cotação nº 5001", arial8, 0, Align::Left), 10, 10);
    fonts.draw(cr, fonts.layout("Descrição", {Family::Calibri, 9, true}, 100, Align::Center), 10, 40);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    const std::string text = testsupport::commandOutput("pdftotext -enc UTF-8 " + file.string() + " - 2>&1");
    EXPECT_NE(text.find("Relatório de Cotação nº 5001"), std::string::npos) << text;
    EXPECT_NE(text.find("Descrição"), std::string::npos) << text;
    const std::string fontsList = testsupport::commandOutput("pdffonts " + file.string() + " 2>&1");
    for (const char* family : {"LiberationSans", "Carlito-Bold"}) {
        const auto at = fontsList.find(family);
        ASSERT_NE(at, std::string::npos) << fontsList;
        const std::string line = fontsList.substr(at, fontsList.find('\n', at) - at);
        EXPECT_NE(line.find("yes"), std::string::npos) << line;  // emb
    }
}

}  // namespace
