/*
 * The POSIX side of the durable file helpers. replaceFileContent writes a sibling temporary file
 * made by mkstemp, sets its mode and ownership, fsyncs it, renames it onto the target and fsyncs
 * the folder; each failure before the rename removes the temporary file. AppendFile keeps an
 * O_APPEND descriptor together with its device and inode, so isNamedBy can tell when the path now
 * names another file. It also keeps a reserve descriptor on /dev/null, which open spends when the
 * process has run out of descriptors.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace syncservice::platform {
namespace {
std::error_code lastError(int err) { return {err, std::system_category()}; }
}  // namespace

std::error_code replaceFileContent(const std::filesystem::path& target, std::string_view content,
                                   std::optional<std::filesystem::perms> mode) {
    // Example: /etc/a/conf gives /etc/a/.conf.XXXXXX; mkstemp overwrites the six X in place, so
    // tmpl must be a writable buffer, and afterwards it holds the real name.
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return lastError(errno);
    const std::filesystem::path tmp = tmpl;
    auto fail = [&](int err) {
        ::close(fd);
        std::error_code ignore;
        std::filesystem::remove(tmp, ignore);
        return lastError(err);
    };
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0) {
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits of the old file and
        // drops its type bits; fchown runs only as root, because no other user can give a file
        // away.
        if (::fchmod(fd, mode ? static_cast<mode_t>(*mode) : st.st_mode & 07777) != 0) return fail(errno);
        if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) return fail(errno);
    } else if (::fchmod(fd, mode ? static_cast<mode_t>(*mode) : 0644) != 0) {
        return fail(errno);
    }
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    // close can report a deferred write error; fail is not used here, because it would close fd a
    // second time.
    if (::close(fd) != 0) {
        const int err = errno;
        std::error_code ignore;
        std::filesystem::remove(tmp, ignore);
        return lastError(err);
    }
    // rename replaces the target atomically within one file system, which is why the temporary
    // file sits in the same folder.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        std::error_code ignore;
        std::filesystem::remove(tmp, ignore);
        return lastError(err);
    }
    // Make the rename itself durable.
    if (const int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

void restrictFolder(const std::filesystem::path& folder, std::error_code& ec) {
    std::filesystem::permissions(folder, std::filesystem::perms(0750), ec);
}

AppendFile::~AppendFile() {
    close();
    if (reserve_ >= 0) ::close(reserve_);
}

void AppendFile::close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

void AppendFile::keepReserve() {
    if (reserve_ < 0) reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool AppendFile::open(const std::filesystem::path& path) {
    close();
    int f = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    // The reserve is spent only when descriptors have run out, per process or system-wide; any
    // other error keeps it.
    if (f < 0 && (errno == EMFILE || errno == ENFILE) && reserve_ >= 0) {
        ::close(reserve_);
        reserve_ = -1;
        f = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    // Runs on every path, failures included, to take back a spare descriptor that may just have
    // been spent.
    keepReserve();
    struct stat st {};
    if (f < 0) return false;
    if (::fstat(f, &st) != 0) {
        ::close(f);
        return false;
    }
    handle_ = f;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

bool AppendFile::isNamedBy(const std::filesystem::path& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

void AppendFile::append(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(handle_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes, or any error other than EINTR, drops the rest of the text.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace syncservice::platform
