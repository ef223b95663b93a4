#pragma once
// What the tests of every kind need around the code under test: files, scratch folders, the
// stand-in ERP's environment, free loopback ports, a child process, and waiting for a condition.
// The HTTP/TCP client is in http_client.h, the test's own connection to the stand-in in
// standin_db.h.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/server_control.h"

namespace testsupport {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// --- files ---------------------------------------------------------------------------------------

std::string readFile(const fs::path& p);  // "" when it cannot be read
// Writes `text` as it stands (creating the parent folders).
void writeFile(const fs::path& p, std::string_view text);
// Every entry below `dir`, folders and links too (links not followed), relative to it, sorted.
std::vector<std::string> entriesBelow(const fs::path& dir);
// Every regular file below `dir`, relative to it, sorted.
std::vector<std::string> filesBelow(const fs::path& dir);
// A trap for a writer that follows links: the folder `outside`, emptied, holding only alvo.jpg
// ("alvo"), and at `link` (its parent folders created) a link to that folder when `folder`, else to
// the file in it.
void plantLink(const fs::path& outside, const fs::path& link, bool folder);
// How often `what` occurs in `text` (overlapping occurrences count).
std::size_t countOf(std::string_view text, std::string_view what);
// Whether `lines` holds `line` whole.
bool contains(const std::vector<std::string>& lines, std::string_view line);
// `bytes` in standard Base64 with padding, as devices send files.
std::string base64(std::string_view bytes);

// A folder of its own under the system's temporary folder, named after the prefix, the process
// and the running test: emptied and created on construction, removed on destruction.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// --- environment ---------------------------------------------------------------------------------

std::string env(const char* name);  // "" when not set

// The stand-in ERP's environment (scripts/erp-standin env) is there.
bool standInAvailable();
inline constexpr const char* kStandInMissing =
    "the stand-in ERP's environment is missing: eval \"$(scripts/erp-standin env)\"";
// The stand-in's credentials as the start-up hands them to the sessions.
syncservice::ConnectionValues standInValues(const std::string& port = "0");
// A configuration file with the plain, hand-written connection section and the HTTP port.
std::string plainConfiguration(const std::string& user, const std::string& password,
                               const std::string& database, int port);

// --- waiting -------------------------------------------------------------------------------------

// Polls `p` until it holds or `timeout` has passed; the last answer of `p`.
template <class Pred>
bool eventually(Pred p, std::chrono::milliseconds timeout = 10s,
                std::chrono::milliseconds step = 5ms) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (p()) return true;
        std::this_thread::sleep_for(step);
    }
    return p();
}

// --- ports ---------------------------------------------------------------------------------------

bool portFree(int port);  // nothing listens or is bound there
bool accepts(int port);   // a connection to 127.0.0.1:port succeeds
// An HTTP port whose TCP neighbour (port + 1) is free as well; 0 when none was found.
int freePortPair();

// What a shell command writes to standard output ("" when it cannot be run).
std::string commandOutput(const std::string& command);

// --- child process -------------------------------------------------------------------------------

// A program run with standard input from /dev/null and both output streams into one file;
// killed and reaped on destruction if it is still running.
struct Process {
    pid_t pid = -1;
    std::optional<int> status;  // exit status once it has ended (128 + signal when killed)

    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    // args[0] is the program's path. Fails the current test when it cannot be started.
    void spawn(const std::vector<std::string>& args, const fs::path& output);
    bool running();
    void signal(int sig);  // fails the current test when it has ended or the signal fails
    // Exit status when it ended within `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit);
};

}  // namespace testsupport
