#pragma once
// Where text from outside (a device's parameter, an ERP row or parameter) may lead on the file
// system. Every place that turns such text into a path goes through here, so that no text reaches
// a file outside the service's folders:
//
//   - the base folder's own folders Imagem_Mobile, Relatorio and Erro_imagem;
//   - the local folder of every path-map entry (the ERP's mapped folders).
//
// Paths are resolved with their symbolic links before the check, so a link inside an allowed
// folder that points elsewhere is refused like the place it points to.
#include <filesystem>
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

class Confinement {
public:
    Confinement(std::filesystem::path baseDir, PathMap map);

    // The local path for `text`: an ERP path through the path-map, a relative path against the
    // base folder; then resolved (links followed for the parts that exist) and checked to be one
    // of the allowed folders or inside one. Throws PathRefused otherwise. Touches nothing.
    std::filesystem::path resolve(std::string_view text) const;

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

// True when `path` is `folder` or lies below it, comparing whole components (both as given).
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

// A code from outside that may name a file or folder: 1 to `maxLength` of A-Z a-z 0-9 '_' '-'.
bool isPlainCode(std::string_view code, std::size_t maxLength = 40);

}  // namespace syncservice::server
