/*
 * Parses configuration text into a list of lines. Each line keeps its original bytes and line end,
 * plus a kind (blank, comment, section header, key, or a key outside any section) and a trimmed
 * name and value. firstSection finds the first header of a name and the lines up to the next
 * header, and find, keyNames and writeString search only inside that span. A write rebuilds one
 * line through classify or inserts new ones, so text() reproduces every untouched line unchanged.
 * save() passes the rebuilt text to replaceFileAtomically.
 */
#include "host/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/text.h"
#include "platform/files.h"

namespace syncservice::host {
namespace {

// Only an exact three-byte prefix counts; parse strips it and keeps it in bom_ so that text()
// writes it back first.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// White space around names and values, as the profile functions see it (a stray CR and the old
// end-of-file mark Ctrl-Z included).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a'; }

// Returns a view into s, so it is valid only while s's storage lives; callers copy names and
// values into std::string.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Turns an errno value into the system's message text, for the read errors reported by load.
std::string errnoText(int err) { return std::system_category().message(err); }

// A CR or LF inside a name or value would split it into extra lines on save, so writeString
// rejects either.
bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

// The order of tests matters: a trimmed line starting with ';' is a comment even if it holds '='
// or brackets. For "  [ Main ] x", the name runs to the last ']' and is trimmed to "Main", and the
// trailing " x" is ignored.
IniFile::Line IniFile::classify(std::string text, std::string eol) {
    Line line{std::move(text), std::move(eol), Kind::Blank, {}, {}};
    const std::string_view t = trim(line.text);
    if (t.empty()) return line;
    if (t.front() == ';') {
        line.kind = Kind::Comment;
        return line;
    }
    if (t.front() == '[') {
        if (auto close = t.rfind(']'); close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = std::string(trim(t.substr(1, close - 1)));
            return line;
        }
        // No closing bracket: read as a key line, as the profile functions do.
    }
    line.kind = Kind::Key;
    const auto eq = t.find('=');
    // Without '=' eq is npos, so substr takes the whole line as the name and the value stays
    // empty: "Flag" is a key with an empty value.
    line.name = std::string(trim(t.substr(0, eq)));
    if (eq != std::string_view::npos) {
        std::string_view v = trim(t.substr(eq + 1));
        // Quotes are removed only when both ends carry the same mark: "\"abc\"" gives abc, "'x\""
        // stays as it is, and a lone quote mark stays.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        line.value = std::string(v);
    }
    return line;
}

// Splits only at LF and records for each line whether a CR came before it, so mixed line ends
// round-trip: "a\r\nb\nc" gives a (CRLF), b (LF) and c (no line end).
IniFile IniFile::parse(std::string_view text, std::filesystem::path path) {
    IniFile ini;
    ini.path_ = std::move(path);
    if (text.substr(0, kBom.size()) == kBom) {
        ini.bom_ = std::string(kBom);
        text.remove_prefix(kBom.size());
    }
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view body = nl == std::string_view::npos ? text : text.substr(0, nl);
        std::string eol;
        if (nl != std::string_view::npos) {
            eol = "\n";
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                eol = "\r\n";
            }
            text.remove_prefix(nl + 1);
        } else {
            // The last piece without a newline keeps an empty eol, so text() adds no line end that
            // was not there.
            text = {};
        }
        ini.lines_.push_back(classify(std::string(body), std::move(eol)));
    }
    // Keys before the first section belong to no section and are never looked up.
    for (auto& line : ini.lines_) {
        if (line.kind == Kind::Section) break;
        if (line.kind == Kind::Key) line.kind = Kind::Other;
    }
    return ini;
}

IniFile IniFile::load(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw IniError("cannot read " + path.string() + ": " + errnoText(EISDIR));
    // Binary mode keeps the CR bytes, so parse sees and preserves the exact line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IniError("cannot read " + path.string() + ": " + errnoText(errno));
    std::ostringstream ss;
    ss << in.rdbuf();
    // Only a hard stream error counts; an empty file gives an IniFile with no lines.
    if (in.bad()) throw IniError("cannot read " + path.string() + ": " + errnoText(errno));
    return parse(ss.str(), path);
}

std::string IniFile::text() const {
    std::string out = bom_;
    for (const auto& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

// New lines copy the first line end found in the file; a file with none (empty, or one
// unterminated line) gets CRLF.
std::string IniFile::defaultEol() const {
    for (const auto& line : lines_)
        if (!line.eol.empty()) return line.eol;
    return "\r\n";
}

// Gives the header index, the first body line and the index of the next header (or lines_.size()).
// A later section of the same name is never reached. For lines [A], x=1, [B], the result is
// Range{0,1,2}.
std::optional<IniFile::Range> IniFile::firstSection(std::string_view section) const {
    const std::string_view wanted = trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section || !equalsNoCase(lines_[i].name, wanted)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Section) ++end;
        return Range{i, i + 1, end};
    }
    return std::nullopt;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (line.kind != Kind::Section) continue;
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return equalsNoCase(n, line.name); }))
            names.push_back(line.name);
    }
    return names;
}

// Only the first section of the name is read, so keys in a repeated [name] later in the file are
// not listed, as with find.
std::vector<std::string> IniFile::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    auto r = firstSection(section);
    if (!r) return names;
    for (std::size_t i = r->begin; i < r->end; ++i) {
        const auto& line = lines_[i];
        if (line.kind != Kind::Key) continue;
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return equalsNoCase(n, line.name); }))
            names.push_back(line.name);
    }
    return names;
}

bool IniFile::sectionExists(std::string_view section) const { return firstSection(section).has_value(); }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return find(section, key).has_value();
}

// An existing key without '=' yields an empty string, not nullopt, so valueExists is true for it.
std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
    auto r = firstSection(section);
    if (!r) return std::nullopt;
    const std::string_view wanted = trim(key);
    for (std::size_t i = r->begin; i < r->end; ++i)
        if (lines_[i].kind == Kind::Key && equalsNoCase(lines_[i].name, wanted)) return lines_[i].value;
    return std::nullopt;
}

// The fallback is used only when the section or key is absent; a present key with an empty value
// returns empty.
std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    return find(section, key).value_or(std::string(fallback));
}

// Every check runs before any change, so an IniError leaves the lines untouched. Names must equal
// their trimmed form because the names stored for lookup are trimmed when read back.
void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || trim(section) != section || hasLineBreak(section))
        throw IniError("invalid section name for " + path_.string());
    if (key.empty() || trim(key) != key || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        key.front() == ';' || key.front() == '[')
        throw IniError("invalid key name in section [" + std::string(section) + "] of " + path_.string());
    if (hasLineBreak(value))
        throw IniError("invalid value for key " + std::string(key) + " of " + path_.string());

    const std::string eol = defaultEol();
    auto r = firstSection(section);
    if (!r) {
        // When the file ends without a line end, the last line gets one first; otherwise the new
        // header would be joined onto it.
        if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol;
        lines_.push_back(classify("[" + std::string(section) + "]", eol));
        lines_.push_back(classify(std::string(key) + "=" + std::string(value), eol));
        return;
    }
    for (std::size_t i = r->begin; i < r->end; ++i) {
        auto& line = lines_[i];
        if (line.kind == Kind::Key && equalsNoCase(line.name, key)) {
            // Keep the stored spelling of the name and any indentation before it.
            std::size_t indent = 0;
            while (indent < line.text.size() && isBlank(line.text[indent])) ++indent;
            // Rebuilt through classify so that name and value match the new text and the line
            // keeps its eol. Old quotes and spaces around '=' are dropped: '  Key = "a"' written
            // with b becomes '  Key=b'.
            line = classify(line.text.substr(0, indent) + line.name + "=" + std::string(value), line.eol);
            return;
        }
    }
    // After the section's last non-blank line, so that a blank separator stays before the next one.
    std::size_t at = r->end;
    while (at > r->begin && lines_[at - 1].kind == Kind::Blank) --at;
    // at-1 is at least the header, so the index is valid even for an empty section. An
    // unterminated last line gets a line end before the insertion.
    if (lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  classify(std::string(key) + "=" + std::string(value), eol));
}

// Repeats the search until none is left, removing each header and its body, comments and blank
// lines included.
void IniFile::eraseSection(std::string_view section) {
    while (auto r = firstSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(r->end));
    }
}

// Always saves with mode 0600, whatever mode the file had before.
void IniFile::save() const {
    if (path_.empty()) throw IniError("the configuration text has no file to be saved to");
    replaceFileAtomically(path_, text(), std::filesystem::perms(0600));
}

void replaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                           std::optional<std::filesystem::perms> mode) {
    // Write beside the real file, so that a symbolic link keeps pointing at it.
    std::error_code ec;
    // canonical fails when the file does not exist yet; the given path is then used as it is.
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) target = path;
    if (const std::error_code err = platform::replaceFileContent(target, content, mode))
        throw IniError("cannot write " + path.string() + ": " + err.message());
}

}  // namespace syncservice::host
