#include "host/terminal_prompter.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/text.h"

namespace syncservice::host {
namespace {
constexpr std::size_t kMaxLine = 1024;

// Switches terminal echo off for its lifetime.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        termios t = saved_;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
        t.c_lflag |= ECHONL;
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &t) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// Dialogs use CR between lines; a terminal wants LF.
std::string forTerminal(std::string text) {
    for (auto& c : text)
        if (c == '\r') c = '\n';
    return text;
}
}  // namespace

TerminalPrompter::TerminalPrompter(int inFd, int outFd, std::function<bool()> stopRequested)
    : in_(inFd), out_(outFd), stopRequested_(std::move(stopRequested)) {}

bool TerminalPrompter::interactive() const { return ::isatty(in_) == 1; }

void TerminalPrompter::write(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(out_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::optional<std::string> TerminalPrompter::readLine(const std::string& prompt, bool echo) {
    // Echo goes off before the prompt appears, so nothing typed for it is ever echoed.
    std::optional<EchoOff> noEcho;
    if (!echo) noEcho.emplace(in_);
    write(prompt);
    std::string line;
    for (;;) {
        if (stopRequested_ && stopRequested_()) throw PromptCancelled();
        pollfd p{in_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (ready <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(in_, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return std::nullopt;
        if (c == '\n') break;
        if (line.size() < kMaxLine) line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool TerminalPrompter::askYesNo(const std::string& title, const std::string& text) {
    if (!interactive()) return false;
    write("\n[" + title + "]\n" + forTerminal(text) + "\n");
    for (;;) {
        auto answer = readLine("(S)im / (N)ão: ", true);
        if (!answer) return false;
        const auto a = lowerAscii(*answer);
        if (a == "s" || a == "sim" || a == "y" || a == "yes") return true;
        if (a == "n" || a == "não" || a == "nao" || a == "no") return false;
    }
}

bool TerminalPrompter::askLogin(const std::string& caption, LoginFields& fields) {
    if (!interactive()) return false;
    write("\n[" + caption + "]\n(Enter mantém o valor atual)\n");
    LoginFields entered = fields;
    auto user = readLine("User_Name [" + fields.userName + "]: ", true);
    if (!user) return false;
    auto password = readLine(fields.password.empty() ? "Password: " : "Password [mantida]: ", false);
    if (!password) return false;
    auto database = readLine("Database [" + fields.database + "]: ", true);
    if (!database) return false;
    if (!user->empty()) entered.userName = *user;
    if (!password->empty()) entered.password = *password;
    if (!database->empty()) entered.database = *database;
    fields = entered;
    return true;
}

}  // namespace syncservice::host
