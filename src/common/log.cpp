#include "common/log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "common/regional.h"
#include "platform/files.h"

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
int& retentionRef() {
    static int months = 0;
    return months;
}
// The file the last line went to: a new one starts a month, which is when old files are pruned.
std::filesystem::path& lastFileRef() {
    static std::filesystem::path last;
    return last;
}
// The month's file, open for appending while lines go to it. The path is looked at again at most
// once a second: a file an administrator renamed or deleted is let go and the path opened afresh.
struct OpenLog {
    platform::AppendFile file;
    std::filesystem::path path;
    std::chrono::steady_clock::time_point checked;

    void close() {
        file.close();
        path.clear();
    }
    void keepReserve() { file.keepReserve(); }
    // Opens `p` for appending (mode 0666 less the umask, as before); false when it cannot.
    bool open(const std::filesystem::path& p) {
        close();
        if (!file.open(p)) return false;
        path = p;
        checked = std::chrono::steady_clock::now();
        return true;
    }
    // True when the open file is still the one the path names (looked at once a second at most).
    bool current() {
        const auto now = std::chrono::steady_clock::now();
        if (now - checked < std::chrono::seconds(1)) return true;
        checked = now;
        keepReserve();
        return file.isNamedBy(path);
    }
    // One line, one write: lines of different threads and processes never mix.
    void append(std::string_view line) { file.append(line); }
};
OpenLog& openLogRef() {
    static OpenLog log;
    return log;
}
// "Log_<month>_<year>.txt" -> year * 12 + month - 1; -1 for any other name.
int monthIndex(const std::string& name) {
    int month = 0, year = 0;
    char tail[8] = {};
    if (std::sscanf(name.c_str(), "Log_%2d_%4d%7s", &month, &year, tail) != 3) return -1;
    if (std::string(tail) != ".txt" || month < 1 || month > 12 || year < 1) return -1;
    if (name != "Log_" + std::to_string(month) + "_" + std::to_string(year) + ".txt") return -1;
    return year * 12 + month - 1;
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
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += ' ';  // U+2028, U+2029: line and paragraph separators break lines in editors and viewers
            i += 2;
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
    openLogRef().close();  // the next line opens the file afresh
    openLogRef().keepReserve();
    // A folder left by an earlier version may be open to everyone: the log holds device data.
    std::error_code ec;
    if (std::filesystem::is_directory(baseDir / "LOG", ec))
        platform::restrictFolder(baseDir / "LOG", ec);
}

std::filesystem::path logFilePath() {
    std::lock_guard lock(logMutex());
    return fileFor(regional::nowLocal());
}

void setLogRetentionMonths(int months) {
    std::lock_guard lock(logMutex());
    retentionRef() = months;
    lastFileRef().clear();  // prune on the next line
}

std::vector<std::string> pruneMonthlyLogs(const std::filesystem::path& logDir, int month, int year, int months) {
    std::vector<std::string> deleted;
    if (months <= 0) return deleted;
    const int current = year * 12 + month - 1;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(logDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const int index = monthIndex(name);
        if (index < 0 || current - index <= months) continue;
        std::error_code rec;
        if (!it->is_regular_file(rec)) continue;
        if (std::filesystem::remove(it->path(), rec)) deleted.push_back(name);
    }
    std::sort(deleted.begin(), deleted.end());
    return deleted;
}

void writeLog(LogSource source, std::string_view text) noexcept {
    try {
        std::lock_guard lock(logMutex());
        const auto now = regional::nowLocal();
        const auto path = fileFor(now);
        OpenLog& file = openLogRef();
        const bool newMonth = path != lastFileRef();
        if (newMonth || !file.file.isOpen() || path != file.path || !file.current()) {
            bool opened = false;
            std::error_code ec;
            if (std::filesystem::create_directories(path.parent_path(), ec))
                platform::restrictFolder(path.parent_path(), ec);
            if (newMonth) lastFileRef() = path;
            // Old files are pruned before the month's file is opened, as a new month starts.
            if (newMonth && retentionRef() > 0) {
                const auto deleted = pruneMonthlyLogs(path.parent_path(), now.month, now.year, retentionRef());
                if (!deleted.empty()) {
                    std::string note = regional::formatDateTime(now) + " - Arquivos de log antigos removidos:";
                    for (const auto& name : deleted) note += " " + name;
                    note += "\r\n";
                    if ((opened = file.open(path))) file.append(note);
                }
            }
            if (!opened && !file.open(path)) return;
        }
        std::string line = regional::formatDateTime(now);
        line += source == LogSource::Startup ? " - " : " - Erro: ";
        line += logLineText(text, lineLimitRef());
        line += "\r\n";
        file.append(line);
    } catch (...) {
        // A log line must never fail the caller.
    }
}

}  // namespace syncservice
