/*
 * Implements the helpers the tests share: file and folder utilities, scratch folders, environment
 * lookups, port probing on loopback, shell commands and child processes. Process keeps pid and
 * status together. spawn starts the child and clears status; running reaps it without blocking and
 * records its status once. signal, waitExit and the destructor all decide from that recorded
 * status, so a child is reaped only once.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testsupport {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const fs::path& p, std::string_view text) {
    // Missing folders are created first; a failure to open or write the file is not reported.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> entriesBelow(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // An error stops the walk and returns what was gathered so far, so a missing folder gives an
    // empty list; generic_string uses '/' on every platform.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), dir).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> filesBelow(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), dir).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

void plantLink(const fs::path& outside, const fs::path& link, bool folder) {
    std::error_code ec;
    // Removing `outside` first leaves alvo.jpg as its only entry; a folder that does not exist yet
    // is not an error.
    fs::remove_all(outside, ec);
    writeFile(outside / "alvo.jpg", "alvo");
    fs::create_directories(link.parent_path());
    if (folder)
        fs::create_directory_symlink(outside, link);
    else
        fs::create_symlink(outside / "alvo.jpg", link);
}

bool contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string base64(std::string_view bytes) {
    // Room for 4 characters per started group of 3 bytes, plus the NUL that EVP_EncodeBlock
    // writes, then trimmed to the count it returns: 5 bytes give 8 characters in a 9-byte buffer.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    // Restarting one position after each match counts overlaps: "aa" in "aaa" gives 2. An empty
    // `what` matches at every position including the end, giving text.size() + 1.
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

ScratchDir::ScratchDir(std::string_view prefix) {
    // The process id and test name keep parallel runs and different tests apart; outside a running
    // test only the prefix and pid are used. Leftovers of an earlier run are removed before the
    // folder is created.
    std::string name = std::string(prefix) + "-" + std::to_string(::getpid());
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) name += std::string("-") + test->name();
    path_ = fs::temp_directory_path() / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Errors are ignored so that the destructor never throws.
    fs::remove_all(path_, ec);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool standInAvailable() { return !env("SYNCSERVICE_TEST_DATABASE").empty(); }

syncservice::ConnectionValues standInValues(const std::string& port) {
    // Unset variables give empty strings.
    return {env("SYNCSERVICE_TEST_USER"), env("SYNCSERVICE_TEST_PASSWORD"), env("SYNCSERVICE_TEST_DATABASE"), port};
}

std::string plainConfiguration(const std::string& user, const std::string& password, const std::string& database,
                               int port) {
    // Lines end in CRLF, with a blank line between the two sections.
    return "[CONEXAO]\r\nUSUARIO=" + user + "\r\nPASS=" + password + "\r\nSERVER=" + database +
           "\r\n\r\n[SINCRONISMO]\r\nPORTA_SINCRONISMO=" + std::to_string(port) + "\r\n";
}

namespace {
bool onPort(int port, bool connect) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(connect ? INADDR_LOOPBACK : INADDR_ANY);
    auto* addr = reinterpret_cast<sockaddr*>(&a);
    // Binding to the wildcard address succeeds only when nothing holds the port; connecting
    // succeeds only when something listens on 127.0.0.1.
    const bool ok = (connect ? ::connect(s, addr, sizeof a) : ::bind(s, addr, sizeof a)) == 0;
    ::close(s);
    return ok;
}
}  // namespace

bool portFree(int port) { return onPort(port, false); }
bool accepts(int port) { return onPort(port, true); }

int freePortPair() {
    // Binding to port 0 lets the system pick a free port, read back with getsockname; the socket
    // is then closed and the port checked together with its neighbour. port < 65535 keeps port + 1
    // in range. After 200 misses the result is 0.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        const int port = ntohs(a.sin_port);
        if (port < 65535 && portFree(port) && portFree(port + 1)) return port;
    }
    return 0;
}

Process::~Process() {
    // Only a child not yet reaped (no status) is killed, then waited for so that it leaves no
    // zombie.
    if (pid > 0 && !status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

void Process::spawn(const std::vector<std::string>& args, const fs::path& output) {
    // posix_spawn needs non-const char*, so the arguments are copied and their buffers pointed to,
    // followed by the null entry that argv requires.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Standard input comes from /dev/null, standard output is truncated into `output`, and
    // standard error duplicates it, so both streams land in one file in order.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // Cleared so that running() treats a reused Process as a new one.
    status.reset();
    // posix_spawn does not search PATH, so args[0] must be a path; the child inherits this
    // process's environment.
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // pid is reset before the assertion returns from spawn, so the destructor kills no unrelated
    // pid.
    if (rc != 0) pid = -1;
    ASSERT_EQ(rc, 0) << "cannot start " << args.front();
}

bool Process::running() {
    if (pid <= 0 || status) return false;
    int st = 0;
    // With WNOHANG, waitpid returns 0 while the child runs; any result but its pid, an error
    // included, counts as running.
    if (::waitpid(pid, &st, WNOHANG) != pid) return true;
    // A normal exit gives its code; a signal gives 128 plus its number, so SIGKILL (9) gives 137.
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
}

void Process::signal(int sig) {
    ASSERT_TRUE(running()) << "the process has already ended";
    ASSERT_EQ(::kill(pid, sig), 0);
}

std::optional<int> Process::waitExit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return status;
}

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace testsupport
