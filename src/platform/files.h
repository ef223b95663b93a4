#pragma once
// Files whose modes and durability matter: the configuration file and the unit file (replaced
// whole, owner-only where asked), the monthly log (appended to) and the log folder.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace syncservice::platform {

// Replaces the file `target` (a real path, no link) by `content`: written under a hidden temporary
// name beside it, flushed to disk, renamed onto it, and the rename flushed too, so a reader sees
// the old file or the new one. The new file gets `mode`, or else the old file's mode (its owner
// too when run as root), or 0644 for a new file. Returns the error of the step that failed; the
// temporary file is gone then. On Windows a `mode` without group and other bits gives the file a
// protected access list of its owner, SYSTEM and the Administrators; any other `mode` leaves what
// the folder hands down, and without `mode` the old file's access list is kept.
std::error_code replaceFileContent(const std::filesystem::path& target, std::string_view content,
                                   std::optional<std::filesystem::perms> mode);

// fopen for a path of any characters (Windows opens by its UTF-16 name); null when it fails.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// A folder only its owner writes and its group reads (0750): the log holds device data. On
// Windows: a protected access list of the owner, SYSTEM and the Administrators (no group there).
void restrictFolder(const std::filesystem::path& folder, std::error_code& ec);

// A file appended to one line at a time: each append is one write, so the lines of different
// threads and processes never mix. A spare descriptor is held back for the day the process has
// no other (keepReserve); opening gives it up when it must.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` for appending, created with mode 0666 less the umask; false when it cannot.
    bool open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return handle_ >= 0; }
    // True when `path` still names the open file (not renamed away, deleted or replaced).
    bool isNamedBy(const std::filesystem::path& path) const;
    void append(std::string_view text);
    void keepReserve();

private:
    // Descriptors on Linux, HANDLEs on Windows; -1 when none.
    std::intptr_t handle_ = -1;
    std::intptr_t reserve_ = -1;
    std::uint64_t device_ = 0, inode_ = 0;
};

}  // namespace syncservice::platform
