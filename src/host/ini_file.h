#pragma once
// An INI text file with the semantics of the Windows profile functions:
// - section and key names compare case-insensitively (ASCII) and are trimmed of white space;
// - a line "[name]" starts a section (the name ends at the last ']' of the line); a line starting
//   with ';' is a comment; "key=value" splits at the first '='; a line without '=' is a key
//   without value; lines before the first section belong to no section;
// - a value is trimmed, and one pair of matching surrounding quotes (' or ") is removed;
// - lookups use the first section and the first key of a name;
// - writes keep every other line byte for byte (comments, blank lines, order, line ends, a UTF-8
//   byte order mark); new lines take the file's own line end.
// save() replaces the file atomically (temporary file + rename): a failed write leaves it as it was.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace syncservice::host {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    IniFile() = default;
    // Reads the file; throws IniError when it cannot be read.
    static IniFile load(const std::filesystem::path& path);
    static IniFile parse(std::string_view text, std::filesystem::path path = {});

    const std::filesystem::path& path() const { return path_; }
    std::string text() const;

    // Section names in file order, each name once (first spelling).
    std::vector<std::string> sectionNames() const;
    // Key names of the first section of that name, in file order, each name once.
    std::vector<std::string> keyNames(std::string_view section) const;
    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback = {}) const;

    // Replaces the value of an existing key (keeping its spelling and place), or adds the key at
    // the end of the section, or adds the section at the end of the file. Names and values that
    // would change the file's structure (line breaks, '=' or a leading ';' or '[' in a key name,
    // ']' in a section name, blank-padded names) throw IniError.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // Removes every section of that name with all its lines.
    void eraseSection(std::string_view section);

    // Writes the text to path() atomically; throws IniError naming the file on failure.
    void save() const;  // readable and writable by the owner only (mode 0600): it holds credentials

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        std::string text;  // without its line end
        std::string eol;   // "\r\n", "\n" or "" (last line without a line end)
        Kind kind = Kind::Blank;
        std::string name;  // section or key name, trimmed
        std::string value; // key value as read (trimmed, quotes removed)
    };
    static Line classify(std::string text, std::string eol);
    // [begin, end) line range of a section's body, for the first section of that name.
    struct Range {
        std::size_t header, begin, end;
    };
    std::optional<Range> firstSection(std::string_view section) const;
    std::string defaultEol() const;

    std::filesystem::path path_;
    std::string bom_;
    std::vector<Line> lines_;
};

// Atomically replaces a file's content: writes a temporary file beside it, flushes it to disk,
// copies the old file's permissions, and renames it over the file. Throws IniError.
// `mode`, when given, is the new file's mode; otherwise the mode of the file it replaces (0644 for
// a new file).
void replaceFileAtomically(const std::filesystem::path& path, std::string_view content,
                           std::optional<std::filesystem::perms> mode = std::nullopt);

}  // namespace syncservice::host
