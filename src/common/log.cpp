#include "common/log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "common/regional.h"

namespace syncservice {
namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::filesystem::path& baseDirRef() {
    static std::filesystem::path dir = std::filesystem::current_path();
    return dir;
}
std::filesystem::path fileFor(const regional::DateTime& dt) {
    return baseDirRef() / "LOG" /
           ("Log_" + std::to_string(dt.month) + "_" + std::to_string(dt.year) + ".txt");
}
}  // namespace

void setLogBaseDir(const std::filesystem::path& baseDir) {
    std::lock_guard lock(logMutex());
    baseDirRef() = baseDir;
}

std::filesystem::path logFilePath() {
    std::lock_guard lock(logMutex());
    return fileFor(regional::nowLocal());
}

void writeLog(LogSource source, std::string_view text) noexcept {
    try {
        std::lock_guard lock(logMutex());
        const auto path = fileFor(regional::nowLocal());
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::string line = regional::formatDateTime(regional::nowLocal());
        line += source == LogSource::Startup ? " - " : " - Erro: ";
        line += text;
        line += "\r\n";
        std::FILE* f = std::fopen(path.c_str(), "ab");
        if (!f) return;
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    } catch (...) {
        // A log line must never fail the caller.
    }
}

}  // namespace syncservice
