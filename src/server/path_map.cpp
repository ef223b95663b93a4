/*
 * Turns paths written by the ERP into local filesystem paths through prefix=folder entries read
 * from the "path-map" setting. split() reduces a path to a root kind and its components.
 * bestMatch() picks the entry whose prefix matches the most leading components, case-insensitively
 * and under the same root. toLocal(), mapped() and mapping() differ in how they treat no match and
 * '..' after the prefix, and joinInside() appends a relative file name to a folder.
 */
#include "server/path_map.h"

#include <algorithm>
#include <stdexcept>

#include "common/settings.h"
#include "common/text.h"

namespace syncservice::server {
namespace {

struct Parsed {
    std::string root;  // "" relative, "/" absolute, "//" UNC, "x:" drive (lower case)
    std::vector<std::string> parts;
};

// Backslashes become slashes, and empty and "." components are dropped while ".." is kept. For
// example, C:\Dados\.\x gives root "c:" with parts Dados, x, and \\srv\share gives root "//" with
// parts srv, share.
Parsed split(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    Parsed p;
    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == '/' && s[1] == '/') {
        p.root = "//";
        i = 2;
    } else if (!s.empty() && s[0] == '/') {
        p.root = "/";
        i = 1;
    } else if (s.size() >= 2 && s[1] == ':' &&
               ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) {
        p.root = {lowerAscii(s[0]), ':'};
        i = 2;
    }
    // i <= s.size() reads a trailing empty component, which is dropped, and i = j + 1 then passes
    // the end.
    while (i <= s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string part = s.substr(i, j - i);
        if (!part.empty() && part != ".") p.parts.push_back(std::move(part));
        i = j + 1;
    }
    return p;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool hasDotDot(const std::vector<std::string>& parts, std::size_t from) {
    return std::any_of(parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end(),
                       [](const std::string& x) { return x == ".."; });
}

}  // namespace

// Entries are split on ';' and trimmed, and blank ones are skipped. An entry with no '=' or
// nothing on either side of it throws.
PathMap PathMap::parse(std::string_view text) {
    PathMap m;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = text.find(';', i);
        if (j == std::string_view::npos) j = text.size();
        std::string_view entry = trim(text.substr(i, j - i));
        i = j + 1;
        if (entry.empty()) continue;
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0 || eq + 1 == entry.size())
            throw std::invalid_argument("path-map entry is not prefix=folder: " + std::string(entry));
        std::string prefix(trim(entry.substr(0, eq)));
        std::filesystem::path local(std::string(trim(entry.substr(eq + 1))));
        if (local.empty()) throw std::invalid_argument("path-map entry has an empty folder: " + std::string(entry));
        // A prefix of only dots or slashes counts as empty unless it has a root, so "/" alone is
        // accepted and matches every "/"-rooted path.
        if (split(prefix).parts.empty() && split(prefix).root.empty())
            throw std::invalid_argument("path-map entry has an empty prefix: " + std::string(entry));
        m.entries_.emplace_back(std::move(prefix), std::move(local));
    }
    return m;
}

PathMap PathMap::fromSettings(const Settings& settings) { return parse(settings.get("path-map")); }

namespace {

struct Match {
    const std::filesystem::path* local = nullptr;
    std::size_t length = 0;  // components of the prefix
};

Match bestMatch(const std::vector<std::pair<std::string, std::filesystem::path>>& entries, const Parsed& p) {
    Match best;
    for (const auto& [prefix, local] : entries) {
        const Parsed q = split(prefix);
        // Roots must be equal, so a "/" prefix never matches a "c:" path.
        if (q.root != p.root || q.parts.size() > p.parts.size()) continue;
        bool ok = true;
        for (std::size_t k = 0; k < q.parts.size() && ok; ++k) ok = equalsNoCase(q.parts[k], p.parts[k]);
        // The longest prefix wins, and among equal lengths the earlier entry stays. For example,
        // entries //fs and //fs/dados map //FS/Dados/a.txt through the second, leaving a.txt.
        if (ok && (!best.local || q.parts.size() > best.length)) best = {&local, q.parts.size()};
    }
    return best;
}

// std::filesystem treats "c:/" as absolute only on Windows.
bool readsWindowsPaths() { return std::filesystem::path("c:/").is_absolute(); }

std::filesystem::path join(std::filesystem::path out, const Parsed& p, std::size_t from) {
    for (std::size_t k = from; k < p.parts.size(); ++k) out /= p.parts[k];
    return out;
}

}  // namespace

std::filesystem::path PathMap::toLocal(std::string_view erpPath) const {
    const Parsed p = split(erpPath);
    const Match m = bestMatch(entries_, p);
    if (m.local) {
        // Only components after the matched prefix are checked for "..".
        if (hasDotDot(p.parts, m.length))
            throw std::invalid_argument("path leaves its mapped folder: " + std::string(erpPath));
        return join(*m.local, p, m.length);
    }
    if (p.root == "//" || (p.root.size() == 2 && p.root[1] == ':')) {
        // Where the system reads the ERP's paths itself (Windows), an unmapped one is used as it is.
        if (readsWindowsPaths()) {
            if (p.root != "//") return join(std::filesystem::path(p.root + "/"), p, 0);
            // A UNC path needs a server and a share; "//srv" alone falls through to the throw.
            if (p.parts.size() >= 2) return join(std::filesystem::path("//" + p.parts[0] + "/" + p.parts[1] + "/"), p, 2);
        }
        throw std::invalid_argument("no path-map entry for " + std::string(erpPath));
    }
    return join(p.root == "/" ? std::filesystem::path("/") : std::filesystem::path(), p, 0);
}

std::optional<std::filesystem::path> PathMap::mapped(std::string_view erpPath) const {
    // Returns nullopt where toLocal() would throw, and it has no Windows pass-through for unmapped
    // paths.
    if (erpPath.find('\0') != std::string_view::npos) return std::nullopt;
    const Parsed p = split(erpPath);
    const Match m = bestMatch(entries_, p);
    if (!m.local || hasDotDot(p.parts, m.length)) return std::nullopt;
    return join(*m.local, p, m.length);
}

std::optional<PathMap::Mapping> PathMap::mapping(std::string_view erpPath) const {
    const Parsed p = split(erpPath);
    const Match m = bestMatch(entries_, p);
    if (!m.local) return std::nullopt;
    if (hasDotDot(p.parts, m.length))
        throw std::invalid_argument("path leaves its mapped folder: " + std::string(erpPath));
    // Gives the mapped folder and the components after the prefix separately.
    return Mapping{*m.local, {p.parts.begin() + static_cast<std::ptrdiff_t>(m.length), p.parts.end()}};
}

std::filesystem::path joinInside(const std::filesystem::path& folder, std::string_view name) {
    if (name.find('\0') != std::string_view::npos)
        throw std::invalid_argument("file name holds a NUL character");
    const Parsed p = split(name);
    // "c:x" is refused here, because split() reads "c:" as a drive root.
    if (!p.root.empty()) throw std::invalid_argument("file name is an absolute path: " + std::string(name));
    if (p.parts.empty()) throw std::invalid_argument("empty file name");
    if (hasDotDot(p.parts, 0))
        throw std::invalid_argument("file name leaves its folder: " + std::string(name));
    std::filesystem::path out = folder;
    for (const auto& part : p.parts) out /= part;
    return out;
}

}  // namespace syncservice::server
