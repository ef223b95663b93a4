/*
 * The Linux implementation of Folder: each Folder owns an O_PATH directory descriptor, and every
 * operation goes through the *at calls relative to it, so each name is resolved only one level
 * below the folder held. child with Links::Refuse and createFile pass O_NOFOLLOW, while isLink and
 * list pass AT_SYMLINK_NOFOLLOW. A move hands the descriptor over and leaves -1 behind.
 */
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace syncservice::platform {
namespace {
// generic_category fits because the values are errno codes; the default argument reads errno at
// the call, so it must be called before anything else can change errno.
std::error_code lastError(int err = errno) { return {err, std::generic_category()}; }
std::error_code result(int rc) { return rc == 0 ? std::error_code{} : lastError(); }
}  // namespace

// The handle is an O_PATH descriptor: it only anchors the *at calls.
Folder::~Folder() {
    if (handle_ >= 0) ::close(handle_);
}

Folder& Folder::operator=(Folder&& other) noexcept {
    // Without this check, self-assignment would close the descriptor and then keep its now dead
    // number.
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

// The path is not read, since every absolute path on Linux starts at "/"; a failed open still
// returns a Folder, holding -1.
Folder Folder::top(const std::filesystem::path&, std::error_code& ec) {
    const int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ec = fd < 0 ? lastError() : std::error_code{};
    return Folder(fd);
}

Folder Folder::child(const std::string& name, Links links, std::error_code& ec) const {
    // O_NOFOLLOW only affects the last component, name; the handle already anchors every level
    // above it.
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::openat(handle_, name.c_str(), flags);
    ec = fd < 0 ? lastError() : std::error_code{};
    return Folder(fd);
}

bool Folder::isLink(const std::string& name) const {
    struct stat st {};
    return ::fstatat(handle_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

std::error_code Folder::makeFolder(const std::string& name) const {
    return result(::mkdirat(handle_, name.c_str(), 0777));
}

std::error_code Folder::createFile(const std::string& name, std::string_view bytes) const {
    // O_EXCL with O_CREAT fails when anything exists under name, a dangling link included; mode
    // 0666 is then reduced by the umask.
    const int out = ::openat(handle_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) return lastError();
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(out, p, left);
        if (n < 0) {
            // A real error ends the loop through err, while EINTR only retries.
            if (errno != EINTR) err = errno;
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // close can report a write error late; it is kept only when no earlier error is already
    // recorded.
    if (::close(out) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlinkat(handle_, name.c_str(), 0);
        return lastError(err);
    }
    return {};
}

std::error_code Folder::rename(const std::string& from, const std::string& to) const {
    return result(::renameat(handle_, from.c_str(), handle_, to.c_str()));
}

std::error_code Folder::remove(const std::string& name) const { return result(::unlinkat(handle_, name.c_str(), 0)); }

std::error_code Folder::removeFolder(const std::string& name) const {
    return result(::unlinkat(handle_, name.c_str(), AT_REMOVEDIR));
}

std::vector<Folder::Entry> Folder::list() const {
    std::vector<Entry> out;
    // O_PATH anchors no listing: the folder is opened for reading relative to itself.
    const int dir = ::openat(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return out;
    DIR* entries = ::fdopendir(dir);
    // Only when fdopendir fails is dir still ours to close; on success it belongs to entries, and
    // closedir releases it.
    if (!entries) {
        ::close(dir);
        return out;
    }
    while (const dirent* e = ::readdir(entries)) {
        struct stat st {};
        // Entries that vanish between readdir and fstatat are skipped; AT_SYMLINK_NOFOLLOW makes a
        // link count as Link, not as its target.
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const Kind kind = S_ISREG(st.st_mode)   ? Kind::File
                          : S_ISLNK(st.st_mode) ? Kind::Link
                          : S_ISDIR(st.st_mode) ? Kind::Folder
                                                : Kind::Other;
        out.push_back({e->d_name, kind});
    }
    ::closedir(entries);
    return out;
}

}  // namespace syncservice::platform
