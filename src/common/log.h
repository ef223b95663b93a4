#pragma once
// The monthly text log: <base folder>/LOG/Log_<month>_<year>.txt, one line per call,
// "time stamp" + separator + text + CR LF, UTF-8. Every call opens, appends and closes the file
// under one process-wide lock; a failure is swallowed and never reaches the caller.
#include <filesystem>
#include <string_view>

namespace syncservice {

enum class LogSource {
    Startup,  // the data module's writer: " - "
    Server,   // the server methods' writer: " - Erro: "
};

// Sets the base folder the log lives under (called once at start-up, before any session).
void setLogBaseDir(const std::filesystem::path& baseDir);
std::filesystem::path logFilePath();  // the current month's file

void writeLog(LogSource source, std::string_view text) noexcept;

}  // namespace syncservice
