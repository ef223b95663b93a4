#pragma once
// The monthly text log: <base folder>/LOG/Log_<month>_<year>.txt, one line per call,
// "time stamp" + separator + text + CR LF, UTF-8. The process keeps the month's file open for
// appending and writes each line whole with one write, under one process-wide lock; it opens the
// file again when the month changes, when the base folder is set, or when the path no longer names
// the open file (looked at once a second at most, so a file rotated or deleted by an administrator
// is followed). A descriptor is held in reserve so that the file still opens when the process has
// run out of them. A failure is swallowed and never reaches the caller.
//
// Texts come from devices too, so one call always writes exactly one line: control characters
// inside the text (CR, LF, NUL, ESC, the C1 controls, the line and paragraph separators U+2028 and
// U+2029 ...) are written as a blank, and a text longer
// than the line limit is cut at a character boundary and marked with
// " [linha cortada: <length> bytes]". The folder LOG is created with mode 0750.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace syncservice {

enum class LogSource {
    Startup,  // the data module's writer: " - "
    Server,   // the server methods' writer: " - Erro: "
};

// Sets the base folder the log lives under (called once at start-up, before any session).
void setLogBaseDir(const std::filesystem::path& baseDir);
std::filesystem::path logFilePath();  // the current month's file
// The most bytes of text one line keeps (setting "log-line-max-bytes", 8 KiB by default).
void setLogLineLimit(std::size_t maxBytes);
inline constexpr std::size_t kDefaultLogLineLimit = 8 * 1024;
// The text as one line will hold it: controls blanked, cut to `maxBytes` with the mark.
std::string logLineText(std::string_view text, std::size_t maxBytes);

void writeLog(LogSource source, std::string_view text) noexcept;

// Log retention (setting "log-retention-months", 0 = keep every file): when a month's file is
// first written, the monthly files more than `months` months older than it are deleted (with 3,
// December keeps September to December). Only names of the monthly form are touched.
void setLogRetentionMonths(int months);
// Deletes, in `logDir`, the monthly files more than `months` months older than month/year;
// answers the names deleted. `months` <= 0 deletes nothing.
std::vector<std::string> pruneMonthlyLogs(const std::filesystem::path& logDir, int month, int year, int months);

}  // namespace syncservice
