/*
 * Lays out and draws the text of printed documents. FontFiles::find locates the four font files,
 * and FontSet opens each one with FreeType through a C++ file stream and wraps it in a cairo font
 * face. layout decodes UTF-8 and splits it into paragraphs. It measures each code point, falling
 * back to the other family of the same weight, then wraps or ellipsizes the lines and positions
 * every glyph with kerning and alignment in a TextBox. draw hands cairo one glyph run per face.
 * All faces share one reference-counted FreeType library behind a mutex, because cairo may drop
 * its faces later, on any thread.
 */
#include "reports/text_box.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "common/settings.h"
#include "platform/fonts.h"

namespace syncservice::reports {

namespace {

// The order is the face index used everywhere: 0 Arial regular, 1 Arial bold, 2 Calibri regular, 3
// Calibri bold, matching faceOf and the paths the FontSet constructor passes to open.
constexpr const char* kFileNames[4] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "Carlito-Regular.ttf",
                                       "Carlito-Bold.ttf"};
constexpr char32_t kEllipsis = 0x2026;
constexpr char32_t kReplacement = 0xFFFD;

// FreeType's library, shared by the faces of one font set. cairo keeps scaled fonts (and so their
// faces) in its caches after the set is gone and may drop them later on any thread: each face
// drop takes the lock, and the last one frees the library.
struct Library {
    FT_Library ft = nullptr;
    std::mutex mutex;
    // The initial 1 belongs to the FontSet itself; open adds one for each cairo face, and the
    // library is freed when the count reaches zero.
    int refs = 1;
};

// Only the decrement is done under the lock: the mutex lives inside `lib`, so FT_Done_FreeType and
// the delete must run after the guard has released it.
void releaseLibrary(Library* lib) {
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(lib->mutex);
        last = --lib->refs == 0;
    }
    if (last) {
        FT_Done_FreeType(lib->ft);
        delete lib;
    }
}

// A font file read through a C++ stream (which takes the wide paths of Windows), so a face holds
// an open file rather than the whole font in memory.
struct FileStream {
    FT_StreamRec rec{};
    std::ifstream in;
};

// This is FreeType's read callback. clear() resets the eof/fail flags a previous short read left
// behind, so the seek works. A count of 0 is a pure seek, which FreeType reads as 0 for success
// and nonzero for failure. Otherwise the result is the bytes actually read, fewer near the end of
// the file.
unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    auto* file = static_cast<FileStream*>(stream->descriptor.pointer);
    file->in.clear();
    file->in.seekg(static_cast<std::streamoff>(offset));
    if (count == 0) return file->in ? 0 : 1;  // a seek: 0 is success
    file->in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<unsigned long>(file->in.gcount());
}

// FreeType calls this when the face is closed or when FT_Open_Face fails. Deleting the FileStream
// also frees the FT_StreamRec inside it, so nothing may touch the stream afterwards.
void closeStream(FT_Stream stream) { delete static_cast<FileStream*>(stream->descriptor.pointer); }

// The user data attached to a cairo font face: the FreeType face cairo draws with, together with
// the library it was opened in.
struct FaceOwner {
    Library* lib;
    FT_Face face;
};

// Runs when cairo frees its font face, possibly on another thread and after the FontSet is gone.
// The face is closed under the library's lock, and the face's library reference is dropped after
// it.
void releaseFace(void* p) {
    auto* owner = static_cast<FaceOwner*>(p);
    {
        std::lock_guard<std::mutex> guard(owner->lib->mutex);
        FT_Done_Face(owner->face);
    }
    releaseLibrary(owner->lib);
    delete owner;
}

// Only the address of this key matters: it tags the FaceOwner attached to each cairo face.
const cairo_user_data_key_t kFaceKey{};

// A measured code point: its glyph index in face `face` (0 to 3, see kFileNames) and its advance
// in points at the style's size.
struct Char {
    char32_t cp;
    unsigned glyph;
    int face;
    double advance;
};

// UTF-8 to code points; a byte that starts no valid sequence becomes U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
        // 4; a stray continuation byte or an invalid lead gives 0.
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 decodes to 0, below kMin[2] = 0x80), values past U+10FFFF
        // and surrogates.
        if (ok) ok = cp >= kMin[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        out.push_back(ok ? cp : kReplacement);
        // A bad sequence skips one byte only, so the bytes after it are decoded afresh: a trailing
        // E2 82 gives two U+FFFD (E2 is cut short by the end of the string, 82 is a stray
        // continuation).
        i += ok ? static_cast<std::size_t>(len) : 1;
    }
    return out;
}

}  // namespace

// ---- the font files ------------------------------------------------------------------------

FontFiles FontFiles::find(const std::vector<std::filesystem::path>& folders) {
    std::filesystem::path found[4];
    for (int i = 0; i < 4; ++i) {
        for (const auto& folder : folders) {
            // The error code swallows failures, so a folder that cannot be inspected just counts
            // as not holding the file.
            std::error_code ec;
            const auto candidate = folder / kFileNames[i];
            if (std::filesystem::is_regular_file(candidate, ec)) {
                found[i] = candidate;
                break;
            }
        }
        // Stops at the first file found in no folder; the message lists every folder searched, or
        // "no folder" for an empty list.
        if (found[i].empty()) {
            std::string where;
            for (const auto& folder : folders) where += (where.empty() ? "" : ", ") + folder.string();
            throw std::runtime_error(std::string("font file ") + kFileNames[i] + " not found in " +
                                     (where.empty() ? std::string("no folder") : where));
        }
    }
    return FontFiles{found[0], found[1], found[2], found[3]};
}

std::vector<std::filesystem::path> FontFiles::folders(const Settings& settings) {
    const std::string dir = settings.get("fonts-dir");
    // An unset or empty setting falls back to the platform's font folders.
    if (dir.empty()) return defaultFolders();
    return {std::filesystem::path(dir)};
}

std::vector<std::filesystem::path> FontFiles::defaultFolders() { return platform::defaultFontFolders(); }

// ---- the faces and the layout -----------------------------------------------------------------

struct FontSet::Impl {
    struct Face {
        FT_Face ft = nullptr;
        cairo_font_face_t* cairo = nullptr;
        // Stored positive, the descent adds to the ascent to give the line height in lineHeight.
        double unitsPerEm = 2048, ascent = 0, descent = 0;  // font units; descent positive
        bool kerning = false;
    };
    Library* lib = nullptr;
    Face faces[4];

    // A face with a cairo wrapper is only dereferenced here; releaseFace closes the FreeType face
    // once cairo lets go. A face whose cairo wrapper failed is closed directly. Unopened slots
    // hold nulls, so this also cleans up a constructor that threw partway.
    ~Impl() {
        for (auto& f : faces) {
            if (f.cairo) {
                cairo_font_face_destroy(f.cairo);  // drops the FreeType face when cairo is done with it
            } else if (f.ft) {
                std::lock_guard<std::mutex> guard(lib->mutex);
                FT_Done_Face(f.ft);
            }
        }
        if (lib) releaseLibrary(lib);
    }

    void open(int i, const std::filesystem::path& path) {
        auto* file = new FileStream;
        file->in.open(path, std::ios::binary);
        std::error_code ec;
        // FT_StreamRec needs the file's total size, which the stream itself cannot supply.
        const auto size = std::filesystem::file_size(path, ec);
        if (!file->in || ec) {
            delete file;
            throw std::runtime_error("font file " + path.string() + " cannot be read");
        }
        file->rec.size = static_cast<unsigned long>(size);
        file->rec.descriptor.pointer = file;
        file->rec.read = readStream;
        file->rec.close = closeStream;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &file->rec;
        Face& f = faces[i];
        // FT_Open_Face closes the stream (closeStream) itself when it fails.
        if (FT_Open_Face(lib->ft, &args, 0, &f.ft) != 0 || !FT_IS_SCALABLE(f.ft)) {
            if (f.ft) {
                FT_Done_Face(f.ft);
                f.ft = nullptr;
            }
            throw std::runtime_error("font file " + path.string() + " is not a usable font");
        }
        // Falls back to 2048 units per em should the face report 0, so no advance divides by zero.
        f.unitsPerEm = f.ft->units_per_EM > 0 ? f.ft->units_per_EM : 2048;
        f.ascent = f.ft->ascender;
        f.descent = -static_cast<double>(f.ft->descender);
        f.kerning = FT_HAS_KERNING(f.ft);
        // With FT_LOAD_NO_HINTING, drawn glyphs keep the unhinted shapes behind the unscaled
        // advances that layout measures with.
        f.cairo = cairo_ft_font_face_create_for_ft_face(f.ft, FT_LOAD_NO_HINTING);
        // On failure f.ft stays set, and since f.cairo is null the destructor closes it under the
        // lock.
        if (cairo_font_face_status(f.cairo) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(f.cairo);
            f.cairo = nullptr;
            throw std::runtime_error("font file " + path.string() + " cannot be used for drawing");
        }
        // The library reference is taken before the FaceOwner is attached, so the library outlives
        // every cairo face that still holds one of its faces.
        auto* owner = new FaceOwner{lib, f.ft};
        {
            std::lock_guard<std::mutex> guard(lib->mutex);
            ++lib->refs;
        }
        // If attaching fails, releaseFace never runs, so its work is undone here: the extra
        // reference and the owner.
        if (cairo_font_face_set_user_data(f.cairo, &kFaceKey, owner, releaseFace) != CAIRO_STATUS_SUCCESS) {
            releaseLibrary(lib);
            delete owner;
            cairo_font_face_destroy(f.cairo);
            f.cairo = nullptr;  // the destructor drops the FreeType face itself
            throw std::runtime_error("out of memory loading " + path.string());
        }
    }

    // Calibri adds 2 and bold adds 1: Calibri bold is 3, Arial regular is 0.
    static int faceOf(const TextStyle& s) { return (s.family == Family::Calibri ? 2 : 0) + (s.bold ? 1 : 0); }

    // primary ^ 2 flips the family and keeps the weight, so Arial bold (1) falls back to Calibri
    // bold (3). If neither face has the character, glyph 0 of the primary face is used with its
    // own advance. The advance is in font units scaled to points: 1139 units at 8 pt with 2048
    // units per em gives 4.45.
    Char measure(char32_t cp, const TextStyle& style) const {
        const int primary = faceOf(style);
        int face = primary;
        unsigned glyph = FT_Get_Char_Index(faces[primary].ft, cp);
        if (glyph == 0) {  // the other family of the same weight may have it
            const int other = primary ^ 2;
            if (const unsigned g = FT_Get_Char_Index(faces[other].ft, cp); g != 0) {
                face = other;
                glyph = g;
            }
        }
        FT_Fixed advance = 0;
        FT_Get_Advance(faces[face].ft, glyph, FT_LOAD_NO_SCALE, &advance);
        return Char{cp, glyph, face, static_cast<double>(advance) * style.size / faces[face].unitsPerEm};
    }

    // Kerning applies only between glyphs of the same face, so a fallback glyph gets none next to
    // its neighbours.
    double kern(const Char& a, const Char& b, const TextStyle& style) const {
        if (a.face != b.face || !faces[a.face].kerning) return 0;
        FT_Vector v{};
        if (FT_Get_Kerning(faces[a.face].ft, a.glyph, b.glyph, FT_KERNING_UNSCALED, &v) != 0) return 0;
        return static_cast<double>(v.x) * style.size / faces[a.face].unitsPerEm;
    }

    // Sums advances plus the kerning between neighbours, the same spacing layout uses to place the
    // glyphs.
    double width(const std::vector<Char>& line, const TextStyle& style) const {
        double w = 0;
        for (std::size_t i = 0; i < line.size(); ++i)
            w += line[i].advance + (i > 0 ? kern(line[i - 1], line[i], style) : 0);
        return w;
    }

    static void trimSpaces(std::vector<Char>& line) {
        while (!line.empty() && line.back().cp == ' ') line.pop_back();
    }

    // Cuts `line` so that it and an ellipsis fit `width`; `force` adds the ellipsis even when the
    // line fits (the text went on past it).
    void ellipsize(std::vector<Char>& line, double boxWidth, const TextStyle& style, bool force) const {
        // Keeps the longest prefix whose width plus the ellipsis advance fits. If not even the
        // ellipsis fits, the line becomes the ellipsis alone.
        if (!force && width(line, style) <= boxWidth) return;
        const Char dots = measure(kEllipsis, style);
        std::size_t keep = 0;
        double w = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            w += line[i].advance + (i > 0 ? kern(line[i - 1], line[i], style) : 0);
            if (w + dots.advance > boxWidth) break;
            keep = i + 1;
        }
        line.resize(keep);
        trimSpaces(line);
        line.push_back(dots);
    }

    // Breaks one paragraph into lines of at most `boxWidth`: between words, inside a word only
    // when it is wider than the box alone. Spaces at a break hang past the line and are dropped.
    void wrap(const std::vector<Char>& para, double boxWidth, const TextStyle& style,
              std::vector<std::vector<Char>>& lines) const {
        std::vector<Char> cur;
        double curW = 0;
        // `breakAt` is the index in `cur` where the last word starts; 0 means `cur` holds a single
        // word, which can only be split inside.
        std::size_t breakAt = 0;  // where the last word of `cur` starts; 0: one word so far
        for (const Char& c : para) {
            double add = c.advance + (cur.empty() ? 0 : kern(cur.back(), c, style));
            // Only a non-space letter can overflow; spaces may run past the box and are trimmed
            // when the line breaks.
            if (c.cp != ' ' && !cur.empty() && curW + add > boxWidth) {
                std::vector<Char> rest;
                // The last word moves to the next line. With breakAt 0 the whole single word stays
                // on this line, and the letter starts the next one, splitting the word.
                if (breakAt > 0) rest.assign(cur.begin() + static_cast<std::ptrdiff_t>(breakAt), cur.end());
                cur.resize(breakAt > 0 ? breakAt : cur.size());
                trimSpaces(cur);
                lines.push_back(std::move(cur));
                cur = std::move(rest);
                breakAt = 0;
                curW = width(cur, style);
                add = c.advance + (cur.empty() ? 0 : kern(cur.back(), c, style));
                // The carried word fit on the line before, so alone it fits again; it gets a line
                // of its own and this letter starts a fresh one.
                if (!cur.empty() && curW + add > boxWidth) {  // the carried word and this letter: split the word
                    lines.push_back(std::move(cur));
                    cur.clear();
                    curW = 0;
                    add = c.advance;
                }
            }
            // A non-space right after a space starts a new word, which is the next place the line
            // may break.
            if (c.cp != ' ' && !cur.empty() && cur.back().cp == ' ') breakAt = cur.size();
            cur.push_back(c);
            curW += add;
        }
        // An empty paragraph still yields one empty line, so blank lines keep their height.
        trimSpaces(cur);
        lines.push_back(std::move(cur));
    }
};

FontSet::FontSet(const FontFiles& files) : impl_(std::make_unique<Impl>()) {
    // The set's own library reference (refs starts at 1); the Impl destructor drops it.
    impl_->lib = new Library;
    if (FT_Init_FreeType(&impl_->lib->ft) != 0) {
        delete impl_->lib;
        impl_->lib = nullptr;
        throw std::runtime_error("FreeType could not be started");
    }
    const std::filesystem::path* paths[4] = {&files.arial, &files.arialBold, &files.calibri, &files.calibriBold};
    for (int i = 0; i < 4; ++i) impl_->open(i, *paths[i]);
}

FontSet::~FontSet() = default;

double FontSet::lineHeight(const TextStyle& style) const {
    const auto& f = impl_->faces[Impl::faceOf(style)];
    return (f.ascent + f.descent) * style.size / f.unitsPerEm;
}

TextBox FontSet::layout(std::string_view utf8, const TextStyle& style, double width, Align align, double maxHeight,
                        bool wrap) const {
    // Paragraphs: the text's line breaks (\n, \r\n or \r); tabs and other controls print as spaces.
    std::vector<std::vector<Char>> paras(1);
    const std::vector<char32_t> cps = decodeUtf8(utf8);
    for (std::size_t i = 0; i < cps.size(); ++i) {
        char32_t cp = cps[i];
        if (cp == '\r' || cp == '\n') {
            // \r\n is one break; a lone \r or \n is one each, so "a\r\rb" gives three paragraphs.
            if (cp == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
            paras.emplace_back();
            continue;
        }
        if (cp < 0x20 || cp == 0x7F) cp = ' ';
        paras.back().push_back(impl_->measure(cp, style));
    }

    std::vector<std::vector<Char>> lines;
    for (auto& para : paras) {
        // A width of 0 disables both wrapping and ellipsizing: each paragraph stays one line.
        if (wrap && width > 0) {
            impl_->wrap(para, width, style, lines);
        } else {
            if (width > 0) impl_->ellipsize(para, width, style, false);
            lines.push_back(std::move(para));
        }
    }
    const double lh = lineHeight(style);
    if (wrap && maxHeight > 0) {
        // At least one line is always kept. The 1e-9 stops rounding from losing a line: maxHeight
        // equal to exactly three line heights fits three.
        const auto fit = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(maxHeight / lh + 1e-9)));
        if (lines.size() > fit) {
            // The last line that fits takes the rest of the text and ends with an ellipsis.
            std::vector<Char>& last = lines[fit - 1];
            const Char space = impl_->measure(' ', style);
            // The rest of the text is joined to the last kept line with spaces, capped near 4096
            // characters, since ellipsize then cuts it to the box width.
            for (std::size_t k = fit; k < lines.size() && last.size() < 4096; ++k) {
                last.push_back(space);
                last.insert(last.end(), lines[k].begin(), lines[k].end());
            }
            lines.resize(fit);
            // `force` adds the ellipsis even when the joined text happens to fit, because text was
            // dropped.
            impl_->ellipsize(lines.back(), width, style, true);
        }
    }

    TextBox box;
    box.style = style;
    box.lines = lines.size();
    box.height = static_cast<double>(lines.size()) * lh;
    std::vector<double> widths;
    for (const auto& line : lines) {
        widths.push_back(impl_->width(line, style));
        box.width = std::max(box.width, widths.back());
    }
    // With an unbounded width, lines align within the widest line.
    const double boxWidth = width > 0 ? width : box.width;
    const auto& primary = impl_->faces[Impl::faceOf(style)];
    const double ascent = primary.ascent * style.size / primary.unitsPerEm;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        // For example, a 60 pt line in a 100 pt box starts at 20 when centred and at 40 when
        // right-aligned.
        double x = align == Align::Left ? 0 : align == Align::Center ? (boxWidth - widths[l]) / 2 : boxWidth - widths[l];
        // Every line's baseline uses the primary face's ascent, so fallback glyphs share their
        // line's baseline.
        const double baseline = static_cast<double>(l) * lh + ascent;
        const auto& line = lines[l];
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) x += impl_->kern(line[i - 1], line[i], style);
            box.glyphs.push_back(TextBox::Glyph{line[i].glyph, x, baseline, line[i].face});
            x += line[i].advance;
        }
    }
    return box;
}

// Does nothing for an empty box. The glyph x and y are offsets from the top left corner, so the
// box's corner (x, y) is added to each.
void FontSet::draw(cairo_t* cr, const TextBox& box, double x, double y) const {
    if (box.glyphs.empty()) return;
    cairo_save(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    // Metric and outline hinting are turned off so cairo draws the glyphs unhinted, matching the
    // positions layout computed.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_size(cr, box.style.size);
    std::vector<cairo_glyph_t> run;
    // One run per stretch of glyphs drawn by the same face.
    for (std::size_t i = 0; i < box.glyphs.size();) {
        const int face = box.glyphs[i].face;
        run.clear();
        for (; i < box.glyphs.size() && box.glyphs[i].face == face; ++i)
            run.push_back(cairo_glyph_t{box.glyphs[i].index, x + box.glyphs[i].x, y + box.glyphs[i].y});
        // The glyph's face index picks one of the same four faces layout measured with;
        // cairo_restore afterwards gives back the caller's font face and options.
        cairo_set_font_face(cr, impl_->faces[face].cairo);
        cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
    }
    cairo_restore(cr);
}

}  // namespace syncservice::reports
