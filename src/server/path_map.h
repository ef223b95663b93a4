#pragma once
// ERP folder names are Windows paths (`\\srv\imagens\`, `D:\ERP\Fotos`, `Apropriacoes\Fotos\x.jpg`)
// and stay so in the database. They become local paths only here, at the file-system edge, through
// the prefix mapping of the setting "path-map":
//
//     path-map = \\srv\imagens=/mnt/imagens;D:\ERP=/srv/erp
//
// Prefixes match whole path components, case-insensitively, with '\' and '/' alike; the longest
// prefix wins. What follows the prefix keeps its components, joined with '/'.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace syncservice {
class Settings;
}

namespace syncservice::server {

class PathMap {
public:
    PathMap() = default;
    // Parses "prefix=local;prefix=local". Throws std::invalid_argument for an entry without '='
    // or with an empty side.
    static PathMap parse(std::string_view text);
    static PathMap fromSettings(const Settings& settings);  // setting "path-map"

    // The local path for an ERP path. A mapped prefix is replaced by its local folder; an
    // absolute Windows path (drive letter or UNC) without a mapping is an error
    // (std::invalid_argument), since it names a place this machine cannot reach; any other path
    // has its '\' turned into '/' and stays as it is (relative paths stay relative).
    std::filesystem::path toLocal(std::string_view erpPath) const;
    // The local path for an ERP path only when a path-map entry covers it (and it does not leave
    // that entry's folder with ".."); nothing for every other path, relative ones included.
    std::optional<std::filesystem::path> mapped(std::string_view erpPath) const;

    // The entry that covers an ERP path: its local folder as configured and the path's components
    // after the prefix. Nothing when no entry covers it; std::invalid_argument when the rest has a
    // ".." component.
    struct Mapping {
        std::filesystem::path folder;
        std::vector<std::string> below;
    };
    std::optional<Mapping> mapping(std::string_view erpPath) const;

    const std::vector<std::pair<std::string, std::filesystem::path>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::filesystem::path>> entries_;  // normalised prefix -> local
};

// `folder` / `name` where `name` is one relative path from outside (a file name a device sent, a
// name stored in an ERP row): '\' counts as a separator, and a name that is empty, absolute, or
// has a ".." component is refused with std::invalid_argument, so the result stays inside `folder`.
std::filesystem::path joinInside(const std::filesystem::path& folder, std::string_view name);

}  // namespace syncservice::server
