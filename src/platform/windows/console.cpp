#include "platform/console.h"

#include <io.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "win.h"

namespace syncservice::platform {
namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode);
}

// A console signals its input handle for every event (keys released, the mouse, focus): true
// when a key with a character is waiting; other events are taken away so the wait can sleep again.
bool consoleHasKey(HANDLE h) {
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(h, &count) || count == 0) return false;
    std::vector<INPUT_RECORD> events(count);
    DWORD seen = 0;
    if (!::PeekConsoleInputW(h, events.data(), count, &seen)) return false;
    for (DWORD i = 0; i < seen; ++i)
        if (events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown &&
            events[i].Event.KeyEvent.uChar.UnicodeChar != 0)
            return true;
    ::ReadConsoleInputW(h, events.data(), seen, &seen);
    return false;
}

}  // namespace

// A console, not merely a character device (the NUL device is one too).
bool isTerminal(int fd) { return isConsole(handleOf(fd)); }

void writeAll(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const int n = ::_write(fd, p, static_cast<unsigned>(std::min<std::size_t>(left, 1u << 30)));
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

InputState waitForInput(int fd, int milliseconds) {
    const HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return InputState::Failed;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    switch (::GetFileType(h)) {
        case FILE_TYPE_CHAR:
            if (!isConsole(h)) return InputState::Ready;  // NUL and the like: the end is there at once
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
                const DWORD r = ::WaitForSingleObject(h, wait);
                if (r == WAIT_FAILED) return InputState::Failed;
                if (r != WAIT_OBJECT_0) return InputState::Nothing;
                if (consoleHasKey(h)) return InputState::Ready;
                if (wait == 0) return InputState::Nothing;
            }
        case FILE_TYPE_PIPE:
            // Pipes cannot be waited on: looked into every few milliseconds.
            for (;;) {
                DWORD available = 0;
                if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return InputState::Ready;  // closed: the end
                if (available > 0) return InputState::Ready;
                if (std::chrono::steady_clock::now() >= until) return InputState::Nothing;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        default:
            return InputState::Ready;  // a file: reading never waits
    }
}

ReadResult readByte(int fd, char& byte) {
    const int n = ::_read(fd, &byte, 1);
    return n == 1 ? ReadResult::Byte : ReadResult::End;
}

struct EchoOff::Saved {
    DWORD mode = 0;
};

EchoOff::EchoOff(int fd) : fd_(fd) {
    const HANDLE h = handleOf(fd_);
    auto saved = std::make_unique<Saved>();
    if (!isConsole(h) || !::GetConsoleMode(h, &saved->mode)) return;
    if (::SetConsoleMode(h, saved->mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) saved_ = std::move(saved);
}

EchoOff::~EchoOff() {
    if (!saved_) return;
    ::SetConsoleMode(handleOf(fd_), saved_->mode);
    // Without echo the console does not show the line end either; the next prompt needs one.
    const HANDLE out = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (isConsole(out)) ::WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
}

}  // namespace syncservice::platform
