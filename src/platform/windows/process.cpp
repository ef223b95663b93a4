#include "platform/process.h"

#include <cstdlib>

#include "win.h"

namespace syncservice::platform {

std::filesystem::path executablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::filesystem::path systemConfigFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH ? std::filesystem::path(std::wstring(buffer, n)) : std::filesystem::path();
}

unsigned long processId() { return ::GetCurrentProcessId(); }

// Windows has no signal for a write to a closed connection: the write fails with an error.
void ignoreBrokenPipe() {}

std::optional<int> runAndWait(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    std::wstring line;
    for (const auto& a : arguments) line += (line.empty() ? L"" : L" ") + win::quotedArgument(win::wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return std::nullopt;
    ::CloseHandle(pi.hThread);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    const bool ok = ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hProcess);
    return ok ? static_cast<int>(code) : -1;
}

void setEnvironmentDefault(const std::string& name, const std::string& value) {
    const std::wstring n = win::wide(name);
    if (::GetEnvironmentVariableW(n.c_str(), nullptr, 0) > 0) return;
    // Both the process's block (child processes, GetEnvironmentVariable) and the C runtime's copy
    // (getenv, which the ODBC driver's client library may read) get it.
    ::SetEnvironmentVariableW(n.c_str(), win::wide(value).c_str());
    _wputenv_s(n.c_str(), win::wide(value).c_str());
}

}  // namespace syncservice::platform
