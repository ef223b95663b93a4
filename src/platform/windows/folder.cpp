/*
 * Works on folders through open handles so that every name is resolved inside a folder already
 * opened, never through a path string again. Folder::top opens a drive's root, and child descends
 * one plain name at a time; every operation goes through openAt, which passes the folder handle to
 * NtCreateFile as RootDirectory. Opened owns each handle it returns and closes it on scope exit.
 * Removal marks a handle delete-on-close, so the name goes when that handle closes. Links are
 * opened as themselves and detected from their reparse attribute.
 */
#include "platform/folder.h"

#include <winternl.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "win.h"

// The handle is an open folder; names are opened relative to it with NtCreateFile (its
// RootDirectory), the Windows counterpart of openat. FILE_OPEN_REPARSE_POINT opens a symbolic link
// or a junction itself instead of what it points to, as O_NOFOLLOW does.
namespace syncservice::platform {
namespace {

// Other processes' open handles neither block these opens nor are blocked by them.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Listing, traversal for the relative opens below, and the attributes the link checks read.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t asValue(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }
// Errors decided here rather than by the system, carried as errno values in std::generic_category.
std::error_code generic(int e) { return {e, std::generic_category()}; }
// An NTSTATUS is first converted to its Win32 error code.
std::error_code fromStatus(NTSTATUS status) { return win::errorCode(::RtlNtStatusToDosError(status)); }

// One name inside the folder; nothing that would reach elsewhere (separators, a stream after ':',
// "." and "..", which NtCreateFile does not resolve anyway).
bool plainName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring::npos;
}

// Owns one handle: a move leaves the source empty, and release gives the handle away so the
// destructor no longer closes it.
struct Opened {
    HANDLE handle = nullptr;
    std::error_code ec;
    Opened() = default;
    Opened(Opened&& o) noexcept : handle(std::exchange(o.handle, nullptr)), ec(o.ec) {}
    Opened(const Opened&) = delete;
    ~Opened() {
        if (handle) ::CloseHandle(handle);
    }
    HANDLE release() { return std::exchange(handle, nullptr); }
};

// A name that is not plain gets EINVAL before any system call. SYNCHRONIZE and
// FILE_SYNCHRONOUS_IO_NONALERT are always added, so later writes and listings on the handle
// complete before returning.
Opened openAt(std::intptr_t dir, const std::string& name, ACCESS_MASK access, ULONG disposition, ULONG options) {
    Opened out;
    std::wstring wide = win::wide(name);
    if (!plainName(wide)) {
        out.ec = generic(EINVAL);
        return out;
    }
    UNICODE_STRING u;
    u.Buffer = wide.data();
    // UNICODE_STRING lengths count bytes, not characters.
    u.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    u.MaximumLength = u.Length;
    OBJECT_ATTRIBUTES attributes;
    // Names match whatever their case, as Windows names do.
    InitializeObjectAttributes(&attributes, &u, OBJ_CASE_INSENSITIVE, asHandle(dir), nullptr);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        ::NtCreateFile(&out.handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, kShareAll,
                       disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    // A negative NTSTATUS is a failure; the handle is reset so the destructor never closes
    // whatever the failed call left in it.
    if (status < 0) {
        out.handle = nullptr;
        out.ec = fromStatus(status);
    }
    return out;
}

// INVALID_FILE_ATTRIBUTES on failure, which isReparse treats as not a link.
DWORD attributesOf(HANDLE h) {
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return INVALID_FILE_ATTRIBUTES;
    return info.FileAttributes;
}

bool isReparse(DWORD a) { return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT); }

// The name disappears when the last handle to it closes, here when the caller's Opened goes out of
// scope.
std::error_code deleteOnClose(HANDLE h) {
    FILE_DISPOSITION_INFO info{TRUE};
    return ::SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) ? std::error_code{}
                                                                                     : win::lastError();
}

}  // namespace

Folder::~Folder() {
    if (handle_ != -1) ::CloseHandle(asHandle(handle_));
}

// The handle held before is closed; a self-move changes nothing.
Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) ::CloseHandle(asHandle(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

Folder Folder::top(const std::filesystem::path& path, std::error_code& ec) {
    const std::filesystem::path root = path.root_path();
    const HANDLE h = ::CreateFileW(root.c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ec = h == INVALID_HANDLE_VALUE ? win::lastError() : std::error_code{};
    return Folder(h == INVALID_HANDLE_VALUE ? -1 : asValue(h));
}

Folder Folder::child(const std::string& name, Links links, std::error_code& ec) const {
    // FILE_DIRECTORY_FILE makes a file of that name fail to open; with Links::Refuse, a link is
    // opened as itself rather than followed.
    const ULONG options = FILE_DIRECTORY_FILE | (links == Links::Refuse ? FILE_OPEN_REPARSE_POINT : 0);
    Opened opened = openAt(handle_, name, kFolderAccess, FILE_OPEN, options);
    ec = opened.ec;
    if (ec) return Folder();
    // A link to a folder, a junction too, opens without error, so only its attributes reveal it;
    // it is refused with ELOOP.
    if (links == Links::Refuse && isReparse(attributesOf(opened.handle))) {
        ec = generic(ELOOP);
        return Folder();
    }
    return Folder(asValue(opened.release()));
}

// False on any open failure too, a missing name included.
bool Folder::isLink(const std::string& name) const {
    const Opened opened = openAt(handle_, name, FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    return !opened.ec && isReparse(attributesOf(opened.handle));
}

// FILE_CREATE fails if the name already exists; the handle closes on return.
std::error_code Folder::makeFolder(const std::string& name) const {
    return openAt(handle_, name, FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE).ec;
}

std::error_code Folder::createFile(const std::string& name, std::string_view bytes) const {
    // FILE_CREATE never overwrites an existing name, and DELETE access lets a failed write mark
    // the file for deletion so no partial file stays behind.
    Opened out = openAt(handle_, name, GENERIC_WRITE | DELETE, FILE_CREATE,
                        FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (out.ec) return out.ec;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    std::error_code ec;
    while (left > 0 && !ec) {
        DWORD n = 0;
        if (!::WriteFile(out.handle, p, static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)), &n, nullptr))
            ec = win::lastError();
        p += n;
        left -= n;
    }
    if (ec) (void)deleteOnClose(out.handle);
    return ec;
}

std::error_code Folder::rename(const std::string& from, const std::string& to) const {
    // Renaming needs DELETE access on the source, opened as itself if it is a link; the new name
    // must be plain too, and an existing entry of that name is replaced.
    Opened source = openAt(handle_, from, DELETE, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    if (source.ec) return source.ec;
    const std::wstring target = win::wide(to);
    if (!plainName(target)) return generic(EINVAL);
    // FILE_RENAME_INFO (the layout of FILE_RENAME_INFORMATION) ends in the name; RootDirectory
    // makes the name relative to this folder. Straight to NtSetInformationFile: Wine's
    // SetFileInformationByHandle turns the name into a path from the current folder first.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = asHandle(handle_);
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtSetInformationFile(source.handle, &io, info, static_cast<ULONG>(buffer.size()),
                                                   FileRenameInformation);
    return status < 0 ? fromStatus(status) : std::error_code{};
}

std::error_code Folder::remove(const std::string& name) const {
    // A link is removed as a link, whatever it points to; a real folder gets EISDIR and is left to
    // removeFolder.
    Opened h = openAt(handle_, name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN, FILE_OPEN_REPARSE_POINT);
    if (h.ec) return h.ec;
    const DWORD a = attributesOf(h.handle);
    // A folder is not removed here; a link to one (a junction too) is, as a link.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !isReparse(a)) return generic(EISDIR);
    return deleteOnClose(h.handle);
}

std::error_code Folder::removeFolder(const std::string& name) const {
    // A file fails to open here, and a link to a folder gets ENOTDIR, so only a real folder is
    // marked for deletion.
    Opened h = openAt(handle_, name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN,
                      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (h.ec) return h.ec;
    if (isReparse(attributesOf(h.handle))) return generic(ENOTDIR);
    return deleteOnClose(h.handle);
}

std::vector<Folder::Entry> Folder::list() const {
    std::vector<Entry> out;
    std::vector<unsigned char> buffer(64 * 1024);
    // The first call uses the restart class so each list starts at the first entry, even on the
    // same handle; later calls continue, and the loop ends at the first call that fails.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(asHandle(handle_), kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        kind = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            const DWORD a = e->FileAttributes;
            // The reparse bit is tested first, so a junction, which is also a directory, counts as
            // a link.
            const Kind k = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? Kind::Link
                           : (a & FILE_ATTRIBUTE_DIRECTORY)   ? Kind::Folder
                           : (a & FILE_ATTRIBUTE_DEVICE)      ? Kind::Other
                                                              : Kind::File;
            // FileNameLength counts bytes; entries follow one another by NextEntryOffset, and 0
            // marks the last entry in the buffer.
            out.push_back({win::utf8({e->FileName, e->FileNameLength / sizeof(wchar_t)}), k});
            if (e->NextEntryOffset == 0) break;
            at += e->NextEntryOffset;
        }
    }
    return out;
}

}  // namespace syncservice::platform
