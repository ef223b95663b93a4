/*
 * Turns outside text into local paths and checks them against the allowed folders: the base
 * folder's own folders and the path-map folders, with links resolved before comparing. Writes are
 * described as a `WritePlace`, a trusted root plus names from outside text. `openFolder` reaches
 * that place from the file system's top one name at a time, following links only among the root's
 * names. A file is written under a hidden temporary name in the opened folder and renamed onto its
 * name in that same folder. `WriteSet` gathers these staged files and the folders it made, so
 * `moveIntoPlace` commits them, or `discard` and the destructor remove the temporaries and the
 * still-empty folders.
 */
#include "server/confine.h"

#include <atomic>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "platform/folder.h"
#include "platform/process.h"

namespace syncservice::server {
namespace fs = std::filesystem;

namespace {

// The path with every link of the part that exists resolved; the rest appended lexically.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (ec) throw PathRefused("the path " + p.string() + " cannot be resolved: " + ec.message());
    // Normal form keeps the component-by-component comparison in `isWithin` consistent between the
    // target and the folders.
    return out.lexically_normal();
}

std::string shown(std::string_view text) {
    // At most 256 characters are quoted; a 300-character text shows its first 256 followed by
    // `..."`.
    return "\"" + std::string(text.substr(0, 256)) + (text.size() > 256 ? "...\"" : "\"");
}

// The names of a path made absolute and lexically normal, from the top.
std::vector<std::string> namesOf(const fs::path& path) {
    std::vector<std::string> out;
    std::error_code ec;
    // A relative path is made absolute against the current directory; an error there is not
    // checked.
    const fs::path absolute = (path.is_absolute() ? path : fs::absolute(path, ec)).lexically_normal();
    // Empty components (from a trailing separator) and "." are skipped, so "/srv/fotos/" gives
    // {"srv", "fotos"}.
    for (const auto& c : absolute.relative_path())
        if (!c.empty() && c != ".") out.push_back(c.string());
    return out;
}

// Where the names of namesOf start: "/", or a drive or share on Windows.
fs::path topOf(const fs::path& path) {
    std::error_code ec;
    return (path.is_absolute() ? path : fs::absolute(path, ec)).root_path();
}

using platform::Folder;

// Carrying the path in the `filesystem_error` tells the caller which folder or file failed.
[[noreturn]] void fail(const char* what, const fs::path& path, std::error_code err) {
    throw fs::filesystem_error(what, path, err);
}

// Opens the folder of `place` one name at a time from "/": the root's names with their links
// followed (the administrator's), the names below it with none. With `made`, a missing folder is
// made and listed there before the walk goes on.
Folder openFolder(const WritePlace& place, std::vector<WritePlace>* made) {
    const std::vector<std::string> rootNames = namesOf(place.root);
    std::error_code ec;
    fs::path at = topOf(place.root);
    Folder dir = Folder::top(at, ec);
    if (ec) fail("cannot open the folder", at, ec);
    const std::size_t total = rootNames.size() + place.below.size();
    for (std::size_t i = 0; i < total; ++i) {
        // Indexes below `rootNames.size()` walk the root's own names; the rest walk `place.below`.
        const bool trusted = i < rootNames.size();
        const std::string& name = trusted ? rootNames[i] : place.below[i - rootNames.size()];
        at /= name;
        const auto links = trusted ? Folder::Links::Follow : Folder::Links::Refuse;
        Folder next = dir.child(name, links, ec);
        // Only a missing child is created, and only when `made` is given; any other error falls
        // through to the check after the retry.
        if (ec == std::errc::no_such_file_or_directory && made) {
            // `file_exists` means the folder appeared in between, so it is reopened rather than
            // reported.
            if (const auto madeEc = dir.makeFolder(name); !madeEc) {
                // Example: root "/data" with below {"a","b"} and "a" missing gives i=1, and `made`
                // gets {"/data", {"a"}}. A missing root name is recorded as its full path with no
                // below.
                if (trusted)
                    made->push_back({at, {}});
                else
                    made->push_back({place.root, {place.below.begin(),
                                                  place.below.begin() + static_cast<std::ptrdiff_t>(i - rootNames.size() + 1)}});
            } else if (madeEc != std::errc::file_exists) {
                fail("cannot create the folder", at, madeEc);
            }
            // Reopens with the same link rule, so a link created in its place is still refused
            // below the root.
            next = dir.child(name, links, ec);
        }
        if (ec) {
            // A link below the root makes the open fail. `isLink` only turns that failure into a
            // `PathRefused` with a clearer message.
            if (!trusted && dir.isLink(name))
                throw PathRefused("the folder " + at.string() + " is a symbolic link; files are not written through links");
            fail("cannot open the folder", at, ec);
        }
        dir = std::move(next);
    }
    return dir;
}

// The folder of the file `name` below `folder`, and the file's own name.
std::pair<WritePlace, std::string> fileIn(const WritePlace& folder, std::string_view name) {
    // The last name is the file; the names before it extend the folder, so "sub\a.jpg" puts "sub"
    // in `below` and returns "a.jpg".
    WritePlace at = folder.inside(name);
    std::string file = std::move(at.below.back());
    at.below.pop_back();
    return {std::move(at), std::move(file)};
}

// A name no other writer picks: the file's name, the process and a counter, hidden.
std::string temporaryFor(const std::string& file) {
    // Function-local statics: one counter shared by every thread and one salt per process. For
    // example, "a.jpg" in process 4100 gives ".a.jpg.4100-<salt>-0.tmp".
    static std::atomic<unsigned long long> counter{0};
    static const unsigned long long salt = std::random_device{}();
    return "." + file + "." + std::to_string(platform::processId()) + "-" + std::to_string(salt % 1000000) + "-" +
           std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

// Writes `bytes` as the new file `temporary` in `dir`; nothing is left when it fails.
void writeNew(const Folder& dir, const std::string& temporary, std::string_view bytes, const fs::path& shownAs) {
    if (const auto ec = dir.createFile(temporary, bytes)) fail("cannot write the file", shownAs, ec);
}

// The folder `place` removed when it is still empty (never through a link).
void removeIfEmpty(const WritePlace& place) noexcept {
    try {
        // With names below the root, the last one is removed and its parent opened. Otherwise the
        // root's own last name is removed from the root's parent.
        WritePlace parent = place;
        std::string name;
        if (!parent.below.empty()) {
            name = std::move(parent.below.back());
            parent.below.pop_back();
        } else {
            name = place.root.filename().string();
            parent.root = place.root.parent_path();
        }
        // An empty name means the root is the file system's top, which is never removed.
        if (name.empty()) return;
        // With `nullptr`, `openFolder` never creates anything, so a removal cannot make folders.
        const Folder dir = openFolder(parent, nullptr);
        (void)dir.removeFolder(name);
    } catch (...) {
    }
}

// Removes the temporary file of a staged write.
void removeTemporary(const WritePlace& folder, const std::string& temporary) noexcept {
    // Entries added by `nameUnwritten` have no temporary file.
    if (temporary.empty()) return;
    try {
        const Folder dir = openFolder(folder, nullptr);
        (void)dir.remove(temporary);
    } catch (...) {
    }
}

}  // namespace

WritePlace WritePlace::inside(std::string_view relative) const {
    fs::path joined;
    try {
        // Joining onto an empty path yields only the relative names, which are appended to `below`
        // one by one.
        joined = joinInside(fs::path(), relative);
    } catch (const std::invalid_argument& e) {
        // Converting to `PathRefused` lets callers catch one exception type for all refused paths.
        throw PathRefused(e.what());
    }
    WritePlace out = *this;
    for (const auto& c : joined) out.below.push_back(c.string());
    return out;
}

fs::path WritePlace::path() const {
    fs::path out = root;
    for (const auto& name : below) out /= name;
    return out;
}

// Whole components are compared, so "/a/bc" is not within "/a/b". A path shorter than the folder
// runs out and returns false.
bool isWithin(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

Confinement::Confinement(fs::path baseDir, PathMap map) : baseDir_(std::move(baseDir)), map_(std::move(map)) {
    // The base folders come first, then each path-map folder, with a relative one anchored at
    // `baseDir_`.
    for (const char* name : kBaseFolders) folders_.push_back(baseDir_ / name);
    for (const auto& entry : map_.entries()) folders_.push_back(entry.second.is_relative() ? baseDir_ / entry.second : entry.second);
}

bool Confinement::allows(const fs::path& path) const {
    const fs::path target = resolved(path);
    // Each folder is resolved on every call, so links changed after construction are taken into
    // account.
    for (const auto& folder : folders_)
        if (isWithin(target, resolved(folder))) return true;
    return false;
}

fs::path Confinement::resolve(std::string_view text) const {
    if (text.find('\0') != std::string_view::npos) throw PathRefused("a path holds a NUL character");
    if (text.empty()) throw PathRefused("an empty path names no folder");
    fs::path local;
    try {
        local = map_.toLocal(text);
    } catch (const std::invalid_argument& e) {
        throw PathRefused(e.what());
    }
    // A relative result of the path-map is anchored at the base folder before resolving.
    if (local.is_relative()) local = baseDir_ / local;
    const fs::path target = resolved(local);
    for (const auto& folder : folders_)
        if (isWithin(target, resolved(folder))) return target;
    throw PathRefused("the path " + shown(text) +
                      " lies outside the service's folders (Imagem_Mobile, Relatorio, Erro_imagem and the "
                      "path-map folders)");
}

namespace {

// `p` against the base folder when relative, lexically normal, without a trailing separator.
fs::path anchoredAt(const fs::path& baseDir, const fs::path& p) {
    // Purely lexical: links are not followed. "/srv/fotos/" becomes "/srv/fotos", while "/" keeps
    // its separator because it has no relative path.
    fs::path out = (p.is_relative() ? fs::absolute(baseDir) / p : p).lexically_normal();
    if (out.filename().empty() && out.has_relative_path()) out = out.parent_path();
    return out;
}

}  // namespace

WritePlace Confinement::place(std::string_view folder, std::string_view below) const {
    // Example: folder "D:\ERP\" and below "Fotos\novo" are checked as the one text
    // "D:\ERP\Fotos\novo".
    const std::string text = std::string(folder) + std::string(below);
    if (text.find('\0') != std::string::npos) throw PathRefused("a path holds a NUL character");
    // A folder made only of separators and spaces names nothing.
    if (folder.find_first_not_of("\\/ ") == std::string_view::npos)
        throw PathRefused("an empty folder " + shown(folder) + " names no place to write");
    std::optional<PathMap::Mapping> mapping;
    fs::path local, own;
    try {
        mapping = map_.mapping(text);
        // A path-map entry wins outright: its folder is the root, and what the mapping leaves over
        // becomes `below`.
        if (mapping) return WritePlace{anchoredAt(baseDir_, mapping->folder), std::move(mapping->below)};
        local = map_.toLocal(text);
        // The folder alone is mapped too, to find how much of the path the administrator named.
        own = map_.toLocal(folder);
    } catch (const std::invalid_argument& e) {
        throw PathRefused(e.what());
    }
    // Recorded before anchoring, because `anchoredAt` makes every path absolute.
    const bool absolute = local.is_absolute();
    local = anchoredAt(baseDir_, local);
    // Inside an allowed folder: that folder is the root (the deepest one holding the path).
    std::optional<fs::path> best;
    for (const auto& f : folders_) {
        const fs::path allowed = anchoredAt(baseDir_, f);
        // The deepest allowed folder wins, compared lexically. With "/base" and "/base/Relatorio",
        // the path "/base/Relatorio/x" gets root "/base/Relatorio" and below {"x"}.
        if (isWithin(local, allowed) && (!best || namesOf(allowed).size() > namesOf(*best).size())) best = allowed;
    }
    const std::vector<std::string> names = namesOf(local);
    std::size_t trusted = 0;
    if (best) {
        trusted = namesOf(*best).size();
    } else {
        if (!absolute)
            throw PathRefused("the path " + shown(text) +
                              " lies outside the service's folders (Imagem_Mobile, Relatorio, Erro_imagem and the "
                              "path-map folders)");
        // A local folder the ERP administrator chose: the names `folder` gives in full are its root.
        const std::vector<std::string> ownNames = namesOf(anchoredAt(baseDir_, own));
        while (trusted < ownNames.size() && trusted < names.size() && ownNames[trusted] == names[trusted]) ++trusted;
        // Zero shared names means `folder` is the file system's top.
        if (trusted == 0) throw PathRefused("the folder " + shown(folder) + " is the root of the file system");
    }
    WritePlace out{topOf(local), {names.begin() + static_cast<std::ptrdiff_t>(trusted), names.end()}};
    // The root is rebuilt from the top plus the trusted names; the remaining names are walked
    // without links.
    for (std::size_t i = 0; i < trusted; ++i) out.root /= names[i];
    return out;
}

WritePlace Confinement::baseFolder(std::string_view name) const {
    return WritePlace{anchoredAt(baseDir_, baseDir_ / std::string(name)), {}};
}

fs::path Confinement::fileToRead(std::string_view erpFile) const {
    // Everything up to the last separator, separator included, goes to `place()`; the rest is the
    // file's name. "\\srv\imagens\a.jpg" splits into "\\srv\imagens\" and "a.jpg".
    const auto cut = erpFile.find_last_of("\\/");
    if (cut == std::string_view::npos)
        throw PathRefused("the path " + shown(erpFile) + " names a file without its folder");
    return resolveInside(place(erpFile.substr(0, cut + 1)).path(), erpFile.substr(cut + 1));
}

void Confinement::removeFilesIn(std::string_view text) const {
    // `resolve` checks the text first and returns a resolved path, so the allowed folders below
    // are resolved as well, keeping their names aligned with the target's.
    const fs::path target = resolve(text);
    // The deepest allowed folder holding it is the root; the rest is walked without links.
    std::optional<fs::path> best;
    for (const auto& folder : folders_) {
        const fs::path allowed = resolved(folder);
        if (isWithin(target, allowed) && (!best || namesOf(allowed).size() > namesOf(*best).size())) best = allowed;
    }
    if (!best) throw PathRefused("the path " + shown(text) + " lies outside the service's folders");
    const std::vector<std::string> names = namesOf(target);
    const std::size_t trusted = namesOf(*best).size();
    // The resolved allowed folder is the root; the names below it are walked without links.
    server::removeFilesIn(WritePlace{*best, {names.begin() + static_cast<std::ptrdiff_t>(trusted), names.end()}});
}

// ---- WriteSet -----------------------------------------------------------------------------------

WriteSet::~WriteSet() { discard(); }

// Every folder created on the way is appended to `made_` for `discard` to undo.
void WriteSet::makeFolder(const WritePlace& folder) { openFolder(folder, &made_); }

bool WriteSet::isFolder(const WritePlace& folder) const noexcept {
    try {
        // `nullptr` means nothing is created; any failure, `PathRefused` included, gives false.
        openFolder(folder, nullptr);
        return true;
    } catch (...) {
        return false;
    }
}

void WriteSet::stage(const WritePlace& folder, std::string_view name, std::string_view bytes, std::string label) {
    // If writing throws, nothing is appended to `staged_`.
    auto [at, file] = fileIn(folder, name);
    const Folder dir = openFolder(at, nullptr);
    std::string temporary = temporaryFor(file);
    writeNew(dir, temporary, bytes, at.path() / file);
    staged_.push_back({std::move(at), std::move(temporary), std::move(file), std::move(label)});
}

void WriteSet::moveIntoPlace(
    const std::function<void(const std::string& label, const std::filesystem::path& target)>& onError) {
    // The list is taken out first, so `staged_` is empty even if `onError` throws. The `clear`
    // gives the moved-from vector a definite state.
    auto staged = std::move(staged_);
    staged_.clear();
    for (const auto& f : staged) {
        if (f.temporary.empty()) continue;  // named only, nothing written
        bool moved = false;
        try {
            const Folder dir = openFolder(f.folder, nullptr);
            // `rename` returns an error code, so a false code means the move succeeded.
            moved = !dir.rename(f.temporary, f.name);
            if (!moved) (void)dir.remove(f.temporary);
        } catch (const std::exception&) {
        }
        // Reached both when the rename failed and when opening the folder threw.
        if (!moved && onError) onError(f.label, f.folder.path() / f.name);
    }
    // Once committed, the made folders are forgotten, so a later `discard` or the destructor keeps
    // them.
    made_.clear();
}

std::vector<std::string> WriteSet::discard() noexcept {
    std::vector<std::string> labels;
    // Labels are gathered before `discardFrom` empties `staged_`; an allocation failure is
    // swallowed to keep `noexcept`.
    try {
        for (const auto& f : staged_) labels.push_back(f.label);
    } catch (...) {
    }
    discardFrom(0);
    // Last made first, so a child folder goes before its parent and the parent can then be empty.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) removeIfEmpty(*it);
    made_.clear();
    return labels;
}

void WriteSet::discardFrom(std::size_t first) noexcept {
    for (std::size_t i = first; i < staged_.size(); ++i) removeTemporary(staged_[i].folder, staged_[i].temporary);
    if (first < staged_.size()) staged_.resize(first);
}

void makeFolder(const WritePlace& folder) {
    std::vector<WritePlace> made;
    // `openFolder` creates only when given a list, so a local one is passed and dropped.
    openFolder(folder, &made);
}

void removeFilesIn(const WritePlace& folder) {
    Folder at;
    try {
        at = openFolder(folder, nullptr);
    } catch (const fs::filesystem_error&) {
        // Only `filesystem_error` is swallowed; a `PathRefused` for a link on the way still
        // propagates.
        return;  // no such folder (or not one): nothing to remove
    }
    for (const auto& entry : at.list())
        if (entry.kind == Folder::Kind::File || entry.kind == Folder::Kind::Link) (void)at.remove(entry.name);
}

void replaceFile(const WritePlace& folder, std::string_view name, std::string_view bytes) {
    const auto [at, file] = fileIn(folder, name);
    const Folder dir = openFolder(at, nullptr);
    const std::string temporary = temporaryFor(file);
    writeNew(dir, temporary, bytes, at.path() / file);
    // The rename happens in the same open folder; on failure the temporary is removed before
    // throwing.
    if (const auto ec = dir.rename(temporary, file)) {
        (void)dir.remove(temporary);
        fail("cannot write the file", at.path() / file, ec);
    }
}

fs::path resolveInside(const fs::path& folder, std::string_view name) {
    fs::path joined;
    try {
        joined = joinInside(folder, name);
    } catch (const std::invalid_argument& e) {
        throw PathRefused(e.what());
    }
    const fs::path target = resolved(joined);
    // Both sides are resolved, so a link under `folder` that leads elsewhere is refused.
    if (!isWithin(target, resolved(folder)))
        throw PathRefused("the name " + shown(name) + " leads outside its folder");
    return target;
}

bool isPlainCode(std::string_view code, CodeChars chars) {
    // A code is 1 to `kPlainCodeMaxLength` characters, the limit included.
    if (code.empty() || code.size() > kPlainCodeMaxLength) return false;
    const bool dots = chars == CodeChars::WithDots;
    // A leading '.' is refused in both modes, which excludes ".", ".." and hidden names when dots
    // are allowed.
    if (code.front() == '.') return false;
    // Bytes are read as unsigned, so anything outside the ASCII ranges, including non-ASCII bytes,
    // fails.
    for (unsigned char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' ||
              (dots && c == '.')))
            return false;
    return true;
}

}  // namespace syncservice::server
