#pragma once
// What the Windows implementation files share: text between UTF-8 and UTF-16, and Windows error
// numbers as the error codes the layers above compare with std::errc.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace syncservice::platform::win {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// A Windows error number: the matching generic error where the callers test for one (a missing
// file, one that exists, a refused link...), else the system's own (its message is Windows' text).
std::error_code errorCode(DWORD error);
inline std::error_code lastError() { return errorCode(::GetLastError()); }

// The system's text of an error number, without its line end.
std::string errorText(DWORD error);

// One argument of a command line, quoted as CommandLineToArgvW and the C runtime read it back.
std::wstring quotedArgument(const std::wstring& arg);

}  // namespace syncservice::platform::win

namespace syncservice::platform::win {
// Asks the process to stop as the signal `signalNumber` would on Linux (SIGTERM: the service control
// manager's stop; SIGINT: Ctrl-C on the console). Safe from any thread, before or after a
// StopRequest exists (one made later sees it).
void requestStop(int signalNumber);
}  // namespace syncservice::platform::win
