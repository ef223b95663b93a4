/*
 * Returns three fixed TrueType font folders under /usr/share/fonts, searched in the order listed.
 */
#include "platform/fonts.h"

namespace syncservice::platform {

std::vector<std::filesystem::path> defaultFontFolders() {
    return {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2",
            "/usr/share/fonts/truetype/crosextra"};
}

}  // namespace syncservice::platform
