#pragma once
// The one gate for files: every path made from outside text (a device's parameter, an ERP row or
// parameter) is made here, and nowhere else. Its rules:
//
//   - ERP text: a Windows path (`\\srv\imagens\`, `D:\ERP\Fotos`) becomes a local one through
//     the setting "path-map" (path_map.h), and only through it; a local absolute path the ERP's
//     administrator stored is used as it is; a relative path names a place in the base folder's
//     own folders. These are the platform's path rules: they live in PathMap and are applied only
//     by Confinement, so a build for another platform replaces them here.
//   - Device text that names a file or folder is a plain code (isPlainCode), and a path made from
//     device text lies in the base folder's own folders Imagem_Mobile, Relatorio and Erro_imagem or
//     in the local folder of a path-map entry (resolve()).
//   - A name (device or ERP text) below a folder stays inside that folder: reads resolve its links
//     and check where they lead (resolveInside, fileToRead); writes and removals follow no link
//     below the folder's root (WritePlace, WriteSet, replaceFile, removeFilesIn).
//
// Paths are resolved with their symbolic links before the check, so a link inside an allowed
// folder that points elsewhere is refused like the place it points to.
//
// Writes go one step further (WritePlace, WriteSet, replaceFile): a write names its folder as a
// root the administrator configured and the folders below it, and reaches the folder one name at
// a time from an open folder, following no symbolic link below the root, and makes its file there
// under a temporary name moved into place relative to that same open folder. No link swapped in
// between a check and the write is ever followed: a link below the root fails the write.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/path_map.h"

namespace syncservice::server {

// A path refused because it leaves the allowed folders (or cannot be read as a path at all).
class PathRefused : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The base folder's own folders, as the service names them.
inline constexpr const char* kBaseFolders[] = {"Imagem_Mobile", "Relatorio", "Erro_imagem"};

// A folder a write goes to: `root`, a folder the administrator configured (an allowed folder, or a
// local folder an ERP parameter names), and the names of the folders below it, which come from
// outside text and are reached without following links.
struct WritePlace {
    std::filesystem::path root;      // absolute and lexically normal; its links are the administrator's
    std::vector<std::string> below;  // single names, never "", "." or ".."

    // The place `relative` below this one (joinInside's rules; '\' a separator). Throws PathRefused.
    WritePlace inside(std::string_view relative) const;
    std::filesystem::path path() const;  // root and below joined, for messages
};

class Confinement {
public:
    Confinement(std::filesystem::path baseDir, PathMap map);

    // The local path for `text`: an ERP path through the path-map, a relative path against the
    // base folder; then resolved (links followed for the parts that exist) and checked to be one
    // of the allowed folders or inside one. Throws PathRefused otherwise. Touches nothing.
    std::filesystem::path resolve(std::string_view text) const;

    // Where a write into the ERP folder `folder` + `below` goes (the text as the ERP joins it: the two
    // texts are concatenated). A path-map entry's folder is the root of what it covers; a path
    // that lies in an allowed folder has that folder as its root; a local absolute folder an ERP
    // parameter names (the ERP administrator's choice) is its own root, as far as it is named by
    // `folder` alone. Everything past the root is walked without links. Throws PathRefused for an
    // empty folder, a Windows path without a mapping, a relative path outside the allowed folders
    // and for the root of the file system.
    WritePlace place(std::string_view folder, std::string_view below = {}) const;
    // The place of one of the base folder's own folders (kBaseFolders).
    WritePlace baseFolder(std::string_view name) const;

    // A file to read that ERP text names in full (a picture's path in a product row): its folder,
    // everything up to the last '\' or '/', by place()'s rules, and its name inside that folder by
    // resolveInside()'s. Throws PathRefused, a name without a folder included. Touches nothing.
    std::filesystem::path fileToRead(std::string_view erpFile) const;

    // Removes the files (and links) directly inside the folder device text names, which must lie
    // in an allowed folder as resolve() checks it. The folder is reached from its allowed folder
    // without following links, so a link swapped in after the check is never followed; a link
    // inside is removed, not what it points to. Throws PathRefused as resolve().
    void removeFilesIn(std::string_view text) const;

    // True when `path`, resolved, is an allowed folder or lies inside one.
    bool allows(const std::filesystem::path& path) const;

    // The allowed folders as they are configured (not resolved).
    const std::vector<std::filesystem::path>& folders() const { return folders_; }
    const std::filesystem::path& baseDir() const { return baseDir_; }

private:
    std::filesystem::path baseDir_;
    PathMap map_;
    std::vector<std::filesystem::path> folders_;
};

// `name` inside `folder` (joinInside's rules: one relative name, no "..", '\' a separator), then
// resolved with its links and checked to stay inside `folder` (also resolved). Throws PathRefused.
// For names from outside that end in a folder already confined (a photo's file name, an operator's
// picture folder).
std::filesystem::path resolveInside(const std::filesystem::path& folder, std::string_view name);

// The writes of one call (an upload): folders it creates and files it stages, undone together when
// the call fails. Nothing here follows a link below a place's root.
class WriteSet {
public:
    WriteSet() = default;
    ~WriteSet();  // not moved into place: undone as discard() does
    WriteSet(const WriteSet&) = delete;
    WriteSet& operator=(const WriteSet&) = delete;

    // The folder, made with the missing folders on its way; every folder made is remembered.
    // Throws PathRefused for a link on the way, std::filesystem::filesystem_error otherwise.
    void makeFolder(const WritePlace& folder);
    // True when the folder exists and is reached without links.
    bool isFolder(const WritePlace& folder) const noexcept;
    // Writes `bytes` under a temporary name in the folder of `name` (`name` relative to `folder`,
    // joinInside's rules; its folder must exist). moveIntoPlace() puts it onto its name, replacing
    // a file or a link there (never following it). `label` names it for the caller. Throws as
    // makeFolder(); nothing is left behind then.
    void stage(const WritePlace& folder, std::string_view name, std::string_view bytes, std::string label = {});
    // A file the caller set out to write but did not: only its label is kept, in order.
    void nameUnwritten(std::string label) { staged_.push_back({{}, {}, {}, std::move(label)}); }
    std::size_t size() const { return staged_.size(); }

    // Every staged file onto its name. A file that cannot be moved is removed and reported through
    // `onError` with its label and its target. The folders made stay.
    void moveIntoPlace(const std::function<void(const std::string& label, const std::filesystem::path& target)>& onError);
    // Every staged file removed and every folder made removed while empty (the last made first);
    // the labels of the staged files, in order.
    std::vector<std::string> discard() noexcept;
    // The staged files from `first` on removed (the folders stay).
    void discardFrom(std::size_t first) noexcept;

private:
    struct Staged {
        WritePlace folder;
        std::string temporary, name;  // temporary empty: named only
        std::string label;
    };
    std::vector<Staged> staged_;
    std::vector<WritePlace> made_;
};

// Makes the folder and the missing folders on its way (not remembered). Throws as WriteSet::makeFolder.
void makeFolder(const WritePlace& folder);
// Deletes every file and symbolic link directly inside `folder`, reached without links below its
// root; sub-folders and entries that cannot be deleted are passed over. A missing folder is no
// error. Throws PathRefused when a link stands on the way.
void removeFilesIn(const WritePlace& folder);
// Writes `bytes` as `name` in `folder` (which must exist): under a temporary name, then moved onto
// `name` in the same open folder, so a reader never sees half a file and no link is followed.
// Throws PathRefused or std::filesystem::filesystem_error; nothing is left behind then.
void replaceFile(const WritePlace& folder, std::string_view name, std::string_view bytes);

// True when `path` is `folder` or lies below it, comparing whole components (both as given).
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

// The characters a plain code may hold beside A-Z a-z 0-9 '_' '-'.
enum class CodeChars {
    Plain,
    WithDots,  // '.' too, though not first: never ".", ".." or a hidden name (the field-service codes)
};
inline constexpr std::size_t kPlainCodeMaxLength = 40;

// The one rule for device text that names a file or folder (an operator's picture folder, a
// document key in a file name): 1 to kPlainCodeMaxLength of A-Z a-z 0-9 '_' '-' (and '.' with
// CodeChars::WithDots). Such a code is one name: no separator, no "..", nothing a file system
// reads specially.
bool isPlainCode(std::string_view code, CodeChars chars = CodeChars::Plain);

}  // namespace syncservice::server
