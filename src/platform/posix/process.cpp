/*
 * Linux process helpers: the executable's path read from /proc/self/exe, a fixed configuration
 * folder, the process id, SIGPIPE ignored, environment defaults that never overwrite a value, and
 * runAndWait, which spawns a program found through PATH and waits for its exit status.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <system_error>

extern char** environ;

namespace syncservice::platform {

std::filesystem::path executablePath() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path tells the caller that the link could not be read.
    if (ec) return {};
    return exe;
}

std::filesystem::path systemConfigFolder() { return "/etc/syncservice"; }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

// The final 0 of setenv keeps any existing value, so only an unset variable gets the default.
void setEnvironmentDefault(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 0);
}

std::optional<int> runAndWait(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    std::vector<char*> argv;
    // argv of posix_spawnp is declared char* const[]; the strings are not modified.
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0], and the child inherits the current environment.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that ended by a signal gives -1; a spawn that failed has already given nullopt.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace syncservice::platform
