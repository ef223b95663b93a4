#pragma once
// The console's answer to the start-up's questions. It asks only when its input is a terminal;
// otherwise (systemd, CI, a pipe) every question is answered No and the login is cancelled.
// The password is read with echo switched off and is never written to the output.
#include <functional>
#include <optional>
#include <string>

#include "host/dm_dados.h"

namespace syncservice::host {

class TerminalPrompter final : public IPrompter {
public:
    // inFd: the answers; outFd: the questions. stopRequested is polled while waiting; when it
    // turns true the prompter throws PromptCancelled (after restoring the terminal).
    TerminalPrompter(int inFd, int outFd, std::function<bool()> stopRequested = {});

    bool interactive() const;
    bool askYesNo(const std::string& title, const std::string& text) override;
    bool askLogin(const std::string& caption, LoginFields& fields) override;

private:
    // Shows the prompt and reads one line without its line end; nullopt at end of input.
    std::optional<std::string> readLine(const std::string& prompt, bool echo);
    void write(const std::string& text);

    int in_;
    int out_;
    std::function<bool()> stopRequested_;
};

}  // namespace syncservice::host
