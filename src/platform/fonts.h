#pragma once
// Where the font files of the printed documents are found when the setting "fonts-dir" names no
// folder.
#include <filesystem>
#include <vector>

namespace syncservice::platform {

// The folders searched, in order: Debian's font packages on Linux (fonts-liberation,
// fonts-crosextra-carlito), the "fonts" folder beside the executable on Windows, where the
// package puts them.
std::vector<std::filesystem::path> defaultFontFolders();

}  // namespace syncservice::platform
