#pragma once
// The console, reached through descriptors: the start-up's questions go out on one, the answers
// come in on another (a terminal, a pipe, a file).
#include <memory>
#include <string_view>

namespace syncservice::platform {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardError = 2;

// True when `fd` is a terminal, where a person may answer.
bool isTerminal(int fd);

// Writes all of `text`; interrupted writes are retried, an error drops the rest quietly.
void writeAll(int fd, std::string_view text);

enum class InputState {
    Ready,    // a byte (or the end of input) can be read
    Nothing,  // nothing arrived within the time, or the wait was interrupted
    Failed,   // the descriptor cannot be waited on
};
// Waits up to `milliseconds` for input on `fd`.
InputState waitForInput(int fd, int milliseconds);

enum class ReadResult {
    Byte,   // one byte read
    Again,  // interrupted, or nothing there yet: try again
    End,    // end of input, or an error
};
ReadResult readByte(int fd, char& byte);

// Switches the terminal's echo off for its lifetime (the line end the user types is still shown).
// Does nothing when `fd` is not a terminal.
class EchoOff {
public:
    explicit EchoOff(int fd);
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct Saved;
    int fd_;
    std::unique_ptr<Saved> saved_;  // null when nothing was changed
};

}  // namespace syncservice::platform
