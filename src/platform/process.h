#pragma once
// The process itself and the programs it runs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace syncservice::platform {

// The running executable's own path; empty when the system does not tell.
std::filesystem::path executablePath();

// Where the system keeps the service's configuration beside its own: /etc/syncservice on Linux,
// the Windows system folder (GetSystemDirectory) on Windows.
std::filesystem::path systemConfigFolder();

// This process's number, for names no other process picks.
unsigned long processId();

// A write to a connection the peer closed fails with an error instead of ending the process.
void ignoreBrokenPipe();

// Sets the environment variable `name` (text in UTF-8) unless it is set already; for libraries
// that read it later in this process (the Oracle client) and for the programs it starts.
void setEnvironmentDefault(const std::string& name, const std::string& value);

// Runs `arguments[0]`, looked up on the search path, with the rest as its arguments, and waits for
// it. Its exit status (-1 when it ended otherwise than by exiting), or nullopt when it could not
// be started.
std::optional<int> runAndWait(const std::vector<std::string>& arguments);

}  // namespace syncservice::platform
