/*
 * Console primitives over raw POSIX descriptors: writeAll loops over write, waitForInput polls one
 * descriptor, readByte reads single bytes and sorts the outcome, and EchoOff saves the terminal
 * mode, clears echo and puts the saved mode back on destruction.
 */
#include "platform/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace syncservice::platform {

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

void writeAll(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal interrupted the write before any byte went out; the same span is tried
            // again.
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

InputState waitForInput(int fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds);
    if (ready < 0 && errno != EINTR) return InputState::Failed;
    // An interrupted poll returns -1 with EINTR and lands here as Nothing, just like a timeout,
    // which returns 0.
    return ready <= 0 ? InputState::Nothing : InputState::Ready;
}

ReadResult readByte(int fd, char& byte) {
    const ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return ReadResult::Again;
    return n <= 0 ? ReadResult::End : ReadResult::Byte;
}

struct EchoOff::Saved {
    termios mode{};
};

EchoOff::EchoOff(int fd) : fd_(fd) {
    auto saved = std::make_unique<Saved>();
    // tcgetattr fails on a non-terminal, so saved_ stays null and the destructor restores nothing.
    if (::tcgetattr(fd_, &saved->mode) != 0) return;
    termios t = saved->mode;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    t.c_lflag |= ECHONL;
    if (::tcsetattr(fd_, TCSAFLUSH, &t) == 0) saved_ = std::move(saved);
}

EchoOff::~EchoOff() {
    if (saved_) ::tcsetattr(fd_, TCSANOW, &saved_->mode);
}

}  // namespace syncservice::platform
