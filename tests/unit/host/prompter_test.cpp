// The console prompts on a real pseudo-terminal: what a person sees and types.
#include "host/terminal_prompter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

using namespace syncservice::host;

namespace {

// Each test opens a pseudo-terminal. The prompter uses the slave side as a person's terminal,
// while the test types into and reads from the master. seen keeps all output so later waits can
// count repeated prompts.
struct Pty : ::testing::Test {
    int master = -1, slave = -1;
    std::string seen;  // everything the terminal showed

    void SetUp() override {
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    std::size_t count(const std::string& text) const {
        std::size_t n = 0;
        // Each search restarts one byte past the last hit, so overlapping occurrences are counted
        // too.
        for (auto pos = seen.find(text); pos != std::string::npos; pos = seen.find(text, pos + 1)) ++n;
        return n;
    }
    // Reads what the terminal shows until `text` has appeared `times` times (or 5 s pass).
    bool waitFor(const std::string& text, std::size_t times = 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (count(text) < times) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd p{master, POLLIN, 0};
            // The poll waits in 50 ms steps, so the deadline is checked even while nothing
            // arrives.
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    void type(const std::string& text) { ASSERT_EQ(::write(master, text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    bool echoOn() const {
        termios t{};
        ::tcgetattr(slave, &t);
        // The slave's local flags are read here because that is where the prompter turns echo off
        // for a password.
        return (t.c_lflag & ECHO) != 0;
    }
};

}  // namespace

// With a pipe as input and output the prompter is not interactive. Every question answers false
// without reading, the fields stay as given, and all 15 written bytes remain in the pipe.
TEST(TerminalPrompter, WithoutTerminalEveryAnswerIsNo) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "s\nuser\npass\ndb\n", 15), 15);
    TerminalPrompter prompter(fds[0], fds[1]);
    EXPECT_FALSE(prompter.interactive());
    EXPECT_FALSE(prompter.askYesNo("Assistente", "Deseja reconectar?"));
    LoginFields fields{"u", "p", "d"};
    EXPECT_FALSE(prompter.askLogin("Assistente de Banco de Dados", fields));
    EXPECT_EQ(fields.userName, "u");
    char buf[32];
    EXPECT_EQ(::read(fds[0], buf, sizeof buf), 15) << "nothing was read from the input";
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST_F(Pty, YesNoQuestionShowsLinesAndRepeatsUntilAnswered) {
    TerminalPrompter prompter(slave, slave);
    // The question runs on another thread because it blocks reading the slave until the test
    // types. The unrecognised answer makes the prompt appear a second time, and a CR in the
    // message is shown as a line break.
    auto answer = std::async(std::launch::async, [&] { return prompter.askYesNo("Assistente", "linha 1\rDeseja reconectar?"); });
    ASSERT_TRUE(waitFor("(S)im / (N)ão: "));
    type("talvez\n");
    ASSERT_TRUE(waitFor("(S)im / (N)ão: ", 2)) << seen;
    type("S\n");
    EXPECT_TRUE(answer.get());
    EXPECT_NE(seen.find("[Assistente]"), std::string::npos);
    EXPECT_NE(seen.find("linha 1\r\nDeseja reconectar?"), std::string::npos) << seen;  // the terminal shows CR LF
}

TEST_F(Pty, LoginReadsThePasswordWithoutEcho) {
    TerminalPrompter prompter(slave, slave);
    LoginFields fields{"orla", "antiga-senha", "ERPDB"};
    // Each prompt shows the current value in brackets, except the password, which shows "mantida".
    // An empty answer keeps the old value, and echo is off only while the password is read.
    auto done = std::async(std::launch::async, [&] { return prompter.askLogin("Assistente de Banco de Dados", fields); });
    ASSERT_TRUE(waitFor("User_Name [orla]: "));
    type("novo\n");
    ASSERT_TRUE(waitFor("Password [mantida]: "));
    EXPECT_FALSE(echoOn());
    type("Segredo-Novo\n");
    ASSERT_TRUE(waitFor("Database [ERPDB]: "));
    EXPECT_TRUE(echoOn()) << "echo is back after the password";
    type("\n");  // keep the database
    ASSERT_TRUE(done.get());
    EXPECT_EQ(fields.userName, "novo");
    EXPECT_EQ(fields.password, "Segredo-Novo");
    EXPECT_EQ(fields.database, "ERPDB");
    EXPECT_NE(seen.find("novo"), std::string::npos) << "ordinary answers are echoed";
    EXPECT_EQ(seen.find("Segredo-Novo"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("antiga-senha"), std::string::npos) << seen;
}

TEST_F(Pty, StopRequestEndsTheWaitAndRestoresEcho) {
    std::atomic<bool> stop{false};
    // The stop callback is checked while waiting. Once it returns true, askLogin throws
    // PromptCancelled, get rethrows it from the future, and echo must still be restored.
    TerminalPrompter prompter(slave, slave, [&] { return stop.load(); });
    LoginFields fields{"orla", "x", "db"};
    auto done = std::async(std::launch::async, [&] { prompter.askLogin("Assistente de Banco de Dados", fields); });
    ASSERT_TRUE(waitFor("User_Name"));
    type("u\n");
    ASSERT_TRUE(waitFor("Password"));
    stop = true;
    EXPECT_THROW(done.get(), PromptCancelled);
    EXPECT_TRUE(echoOn());
}

TEST_F(Pty, EndOfInputIsNo) {
    TerminalPrompter prompter(slave, slave);
    auto answer = std::async(std::launch::async, [&] { return prompter.askYesNo("Assistente", "?"); });
    ASSERT_TRUE(waitFor("(N)ão: "));
    // In the terminal's line mode, Ctrl-D at a line start reads as end of input, and the prompter
    // takes that as no.
    type("\x04");  // Ctrl-D at the start of a line
    EXPECT_FALSE(answer.get());
}
