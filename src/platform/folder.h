#pragma once
// An open folder, and what is done relative to it: the primitives of writes and removals that
// follow no symbolic link below a folder the administrator configured. The rules (which names are
// trusted, what a link on the way means) are the caller's.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace syncservice::platform {

class Folder {
public:
    enum class Links { Follow, Refuse };
    enum class Kind { File, Link, Folder, Other };
    struct Entry {
        std::string name;
        Kind kind;  // the entry itself: a link is a Link, whatever it points to
    };

    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The top of the file system where the absolute path `path` starts: "/" on Linux, the drive
    // ("C:\\") or the share ("\\\\server\\share\\") on Windows. The rest of `path` is not looked at.
    static Folder top(const std::filesystem::path& path, std::error_code& ec);
    // The folder `name` directly inside this one. With Links::Refuse a symbolic link there (on
    // Windows any reparse point: a symbolic link or a junction) is not followed and the open fails.
    Folder child(const std::string& name, Links links, std::error_code& ec) const;
    // True when the entry `name` is itself a symbolic link (on Windows: a reparse point).
    bool isLink(const std::string& name) const;
    // Makes the folder `name` (mode 0777 less the umask).
    std::error_code makeFolder(const std::string& name) const;
    // Creates the file `name`, which must not exist (not even as a link), with `bytes`; nothing is
    // left when it fails.
    std::error_code createFile(const std::string& name, std::string_view bytes) const;
    // Renames `from` onto `to` in this folder, replacing a file or link there (never following it).
    std::error_code rename(const std::string& from, const std::string& to) const;
    // Removes the file or link `name`.
    std::error_code remove(const std::string& name) const;
    // Removes the folder `name` when it is empty.
    std::error_code removeFolder(const std::string& name) const;
    // The entries, "." and ".." included as the system lists them; empty when it cannot be read.
    std::vector<Entry> list() const;

private:
    // A descriptor on Linux, a HANDLE on Windows; -1 when none.
    explicit Folder(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace syncservice::platform
