#include "platform/files.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "win.h"

namespace syncservice::platform {
namespace {
namespace fs = std::filesystem;

HANDLE asHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool ownerOnly(fs::perms mode) {
    return (mode & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
}

// The string form of the account this process runs as (SYSTEM for a service).
std::wstring ownSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return L"SY";
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
    std::wstring out = L"SY";
    if (::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
        wchar_t* text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
            out = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return out;
}

// The nearest thing to mode 0600 / 0750: an access list of its own (nothing inherited from the
// folder above) that lets in the owner, SYSTEM and the Administrators, and nobody else.
// Windows has no group of the file to give read access to.
struct OwnerOnlyDescriptor {
    PSECURITY_DESCRIPTOR sd = nullptr;
    explicit OwnerOnlyDescriptor(bool inherited) {
        const std::wstring flags = inherited ? L"OICI" : L"";
        const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;" + ownSid() + L")(A;" + flags + L";FA;;;SY)(A;" + flags +
                                  L";FA;;;BA)";
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
            sd = nullptr;
    }
    ~OwnerOnlyDescriptor() {
        if (sd) ::LocalFree(sd);
    }
    OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
    OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;
};

std::error_code writeWhole(HANDLE h, std::string_view content) {
    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        DWORD n = 0;
        if (!::WriteFile(h, p, static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)), &n, nullptr))
            return win::lastError();
        p += n;
        left -= n;
    }
    return {};
}

bool identity(HANDLE h, std::uint64_t& volume, std::uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

}  // namespace

std::error_code replaceFileContent(const fs::path& target, std::string_view content, std::optional<fs::perms> mode) {
    static std::atomic<unsigned> counter{0};
    const fs::path tmp = target.parent_path() / ("." + target.filename().string() + "." +
                                                 std::to_string(::GetCurrentProcessId()) + "-" +
                                                 std::to_string(counter++) + ".tmp");
    std::optional<OwnerOnlyDescriptor> restricted;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    if (mode && ownerOnly(*mode)) {
        restricted.emplace(false);
        sa.lpSecurityDescriptor = restricted->sd;
    }
    const HANDLE h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, sa.lpSecurityDescriptor ? &sa : nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win::lastError();
    std::error_code ec = writeWhole(h, content);
    if (!ec && !::FlushFileBuffers(h)) ec = win::lastError();
    ::CloseHandle(h);
    if (!ec) {
        // Without a mode the old file keeps its access list and attributes (ReplaceFile); a new file,
        // or one given a mode, is moved in as it was made.
        const bool replaced = !mode && ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES &&
                              ::ReplaceFileW(target.c_str(), tmp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                             nullptr, nullptr);
        if (!replaced &&
            !::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ec = win::lastError();
    }
    if (ec) ::DeleteFileW(tmp.c_str());
    return ec;
}

std::FILE* openFile(const fs::path& path, const char* mode) {
    return ::_wfopen(path.c_str(), win::wide(mode).c_str());
}

void restrictFolder(const fs::path& folder, std::error_code& ec) {
    OwnerOnlyDescriptor restricted(true);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!restricted.sd || !::GetSecurityDescriptorDacl(restricted.sd, &present, &dacl, &defaulted)) {
        ec = win::lastError();
        return;
    }
    std::wstring name = folder.wstring();
    const DWORD rc = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, dacl, nullptr);
    ec = win::errorCode(rc);
}

AppendFile::~AppendFile() { close(); }

void AppendFile::close() {
    if (handle_ != -1) ::CloseHandle(asHandle(handle_));
    handle_ = -1;
}

// Windows has no small limit of open handles per process: nothing to hold back.
void AppendFile::keepReserve() {}

bool AppendFile::open(const fs::path& path) {
    close();
    // Append access alone: every write goes to the end of the file, whoever else writes. Others may
    // read, write, rename and delete it (the administrator's rotation) while it is open.
    const HANDLE h = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (!identity(h, device_, inode_)) {
        ::CloseHandle(h);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return true;
}

bool AppendFile::isNamedBy(const fs::path& path) const {
    const HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::uint64_t volume = 0, index = 0;
    const bool same = identity(h, volume, index) && volume == device_ && index == inode_;
    ::CloseHandle(h);
    return same;
}

void AppendFile::append(std::string_view text) {
    if (handle_ != -1) (void)writeWhole(asHandle(handle_), text);
}

}  // namespace syncservice::platform
