#pragma once
// Text of the printed documents: fonts loaded from their files with FreeType and drawn by cairo,
// laid out here into boxes (wrapped by words, cut with an ellipsis, aligned left, centre or
// right). Two families, each regular and bold: "Arial" and "Calibri", served by their
// metric-compatible twins Liberation Sans and Carlito, so a page keeps its layout wherever it is
// printed.
#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace syncservice {
class Settings;
}

namespace syncservice::reports {

enum class Family { Arial, Calibri };
enum class Align { Left, Center, Right };

// The four font files, found by name in a list of folders.
struct FontFiles {
    std::filesystem::path arial, arialBold, calibri, calibriBold;

    // The first folder holding each file wins. Throws std::runtime_error naming the file missing
    // and the folders searched.
    static FontFiles find(const std::vector<std::filesystem::path>& folders);
    // The folders to search: the setting "fonts-dir" when set, else the system's
    // (platform::defaultFontFolders()).
    static std::vector<std::filesystem::path> folders(const Settings& settings);
    static std::vector<std::filesystem::path> defaultFolders();
};

struct TextStyle {
    Family family = Family::Arial;
    double size = 8;  // points, absolute
    bool bold = false;
};

// One laid-out text: lines of positioned glyphs, relative to the box's top left corner.
struct TextBox {
    struct Glyph {
        unsigned long index;
        double x, y;  // y: the baseline of the glyph's line
        int face;     // which of the font set's faces draws it
    };
    std::vector<Glyph> glyphs;
    std::size_t lines = 0;
    double width = 0;   // of the widest line
    double height = 0;  // lines x the line height
    TextStyle style;
};

// The loaded faces of one document. Not shared between threads: each document loads its own
// (FreeType faces are not safe for concurrent use).
class FontSet {
public:
    explicit FontSet(const FontFiles& files);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // `width` 0: unbounded, one line per paragraph. With `wrap`, lines break between words (inside
    // a word only when the word alone is wider than the box); past `maxHeight` (0: no cap) the
    // last line that fits ends with an ellipsis. Without `wrap`, a line wider than `width` is cut
    // with an ellipsis. Line breaks in the text start new lines.
    TextBox layout(std::string_view utf8, const TextStyle& style, double width, Align align, double maxHeight = 0,
                   bool wrap = false) const;
    // Draws the box with its top left corner at (x, y) in the current source colour.
    void draw(cairo_t* cr, const TextBox& box, double x, double y) const;

    double lineHeight(const TextStyle& style) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace syncservice::reports
