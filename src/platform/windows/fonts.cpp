/*
 * Puts the fonts folder beside the running executable, or under the current directory when that
 * path is unknown.
 */
#include "platform/fonts.h"

#include "platform/process.h"

namespace syncservice::platform {

std::vector<std::filesystem::path> defaultFontFolders() {
    const std::filesystem::path exe = executablePath();
    return {(exe.empty() ? std::filesystem::current_path() : exe.parent_path()) / "fonts"};
}

}  // namespace syncservice::platform
