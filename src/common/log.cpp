#include "common/log.h"

#include <algorithm>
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
std::size_t& lineLimitRef() {
    static std::size_t limit = kDefaultLogLineLimit;
    return limit;
}
std::filesystem::path fileFor(const regional::DateTime& dt) {
    return baseDirRef() / "LOG" /
           ("Log_" + std::to_string(dt.month) + "_" + std::to_string(dt.year) + ".txt");
}
}  // namespace

void setLogLineLimit(std::size_t maxBytes) {
    std::lock_guard lock(logMutex());
    lineLimitRef() = maxBytes;
}

std::string logLineText(std::string_view text, std::size_t maxBytes) {
    std::string out;
    const std::size_t keep = std::min(text.size(), maxBytes);
    out.reserve(keep + 40);
    std::size_t i = 0;
    for (; i < keep; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += ' ';  // a C1 control (U+0080 to U+009F): CSI and NEL act on terminals too
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < text.size()) {
        // Cut: drop a character left incomplete at the end, then mark the line.
        std::size_t end = out.size();
        std::size_t lead = end;
        while (lead > 0 && (static_cast<unsigned char>(out[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            const auto c = static_cast<unsigned char>(out[lead - 1]);
            const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (end - (lead - 1) < len) out.resize(lead - 1);
        }
        out += " [linha cortada: " + std::to_string(text.size()) + " bytes]";
    }
    return out;
}

void setLogBaseDir(const std::filesystem::path& baseDir) {
    std::lock_guard lock(logMutex());
    baseDirRef() = baseDir;
    // A folder left by an earlier version may be open to everyone: the log holds device data.
    std::error_code ec;
    if (std::filesystem::is_directory(baseDir / "LOG", ec))
        std::filesystem::permissions(baseDir / "LOG", std::filesystem::perms(0750), ec);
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
        if (std::filesystem::create_directories(path.parent_path(), ec))
            std::filesystem::permissions(path.parent_path(), std::filesystem::perms(0750), ec);
        std::string line = regional::formatDateTime(regional::nowLocal());
        line += source == LogSource::Startup ? " - " : " - Erro: ";
        line += logLineText(text, lineLimitRef());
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
