/*
 * Console prompter that writes questions and the login dialog to one descriptor and reads answers
 * byte by byte from another. It polls every 100 ms so that a stop request can end the wait by
 * throwing PromptCancelled. When the input is not a terminal, both dialogs answer No or cancel at
 * once.
 */
#include "host/terminal_prompter.h"

#include <optional>
#include <string>

#include "common/text.h"
#include "platform/console.h"

namespace syncservice::host {
namespace {
constexpr std::size_t kMaxLine = 1024;

// Dialogs use CR between lines; a terminal wants LF.
std::string forTerminal(std::string text) {
    for (auto& c : text)
        if (c == '\r') c = '\n';
    return text;
}
}  // namespace

TerminalPrompter::TerminalPrompter(int inFd, int outFd, std::function<bool()> stopRequested)
    : in_(inFd), out_(outFd), stopRequested_(std::move(stopRequested)) {}

bool TerminalPrompter::interactive() const { return platform::isTerminal(in_); }

void TerminalPrompter::write(const std::string& text) { platform::writeAll(out_, text); }

// Returns nullopt at end of input or when the wait fails. A line stops at LF and keeps at most
// kMaxLine bytes; the rest is read and dropped. One trailing CR is removed.
std::optional<std::string> TerminalPrompter::readLine(const std::string& prompt, bool echo) {
    // Echo goes off before the prompt appears, so nothing typed for it is ever echoed.
    std::optional<platform::EchoOff> noEcho;
    if (!echo) noEcho.emplace(in_);
    write(prompt);
    std::string line;
    for (;;) {
        if (stopRequested_ && stopRequested_()) throw PromptCancelled();
        const auto state = platform::waitForInput(in_, 100);
        if (state == platform::InputState::Failed) return std::nullopt;
        if (state == platform::InputState::Nothing) continue;
        char c = 0;
        const auto got = platform::readByte(in_, c);
        if (got == platform::ReadResult::Again) continue;
        if (got == platform::ReadResult::End) return std::nullopt;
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
        // Repeats until one of the accepted answers, compared in ASCII lower case; end of input
        // counts as No.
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
    // Works on a copy and assigns to fields only after all three lines are read, so a cancel
    // midway leaves the caller's values unchanged. An empty answer keeps the current value, so a
    // password cannot be cleared here.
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
