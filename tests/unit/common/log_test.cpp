#include "common/log.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "common/regional.h"
#include "test_support.h"

using namespace syncservice;
using namespace std::chrono_literals;

namespace {
using testsupport::readFile;

// The base folder does not exist yet: the writer creates it.
struct LogDir : ::testing::Test {
    testsupport::ScratchDir scratch{"sslog"};
    std::filesystem::path dir = scratch.path() / "base";
    void SetUp() override { setLogBaseDir(dir); }
};
}  // namespace

TEST_F(LogDir, CreatesFolderAndMonthlyFileWithBothSeparators) {
    writeLog(LogSource::Startup, "Iniciando aplicação");
    // A CR inside the text would start a line of its own in a viewer: written as a blank.
    writeLog(LogSource::Server, "Processo Finalizado.\rcontinua");
    auto now = regional::nowLocal();
    auto expected = dir / "LOG" / ("Log_" + std::to_string(now.month) + "_" + std::to_string(now.year) + ".txt");
    ASSERT_EQ(logFilePath(), expected);
    auto text = readFile(expected);
    auto first = text.find(" - Iniciando aplicação\r\n");
    auto second = text.find(" - Erro: Processo Finalizado. continua\r\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    // time stamp: dd/mm/yyyy, optionally followed by " hh:nn:ss"
    EXPECT_EQ(text[2], '/');
    EXPECT_EQ(text[5], '/');
    EXPECT_EQ(std::filesystem::status(dir / "LOG").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0750));
}

// What a device sends must not forge lines nor fill the disk: one call, one line, at most the limit.
TEST(LogLineText, ControlsBlankedAndLongTextsCut) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"x\r\n21/03/2024 - Erro: forjada", 100, "x  21/03/2024 - Erro: forjada"},
        {std::string("a\0b\x1b[2Jc\td\x7f", 11), 100, "a b [2Jc d "},
        {"C1 \xC2\x9B" "31m and NEL \xC2\x85.", 100, "C1  31m and NEL  ."},
        // Line and paragraph separators end lines in editors and viewers; other U+20xx stay.
        {"a\xE2\x80\xA8" "21/03/2024 - Erro: b\xE2\x80\xA9" "c\xE2\x80\xA6", 100, "a 21/03/2024 - Erro: b c\xE2\x80\xA6"},
        {"ab\xE2\x80\xA8" "cd", 3, "ab  [linha cortada: 7 bytes]"},  // blanked, then cut
        {"S\xC3\xA3o Paulo \xE2\x82\xAC", 100, "S\xC3\xA3o Paulo \xE2\x82\xAC"},  // accents and symbols stay
        {"abcdef", 6, "abcdef"},
        {"abcdefgh", 6, "abcdef [linha cortada: 8 bytes]"},
        {"abcd\xC3\xA3xyz", 5, "abcd [linha cortada: 9 bytes]"},          // no half character
        {"ab\xE2\x82\xAC\xE2\x82\xAC", 6, "ab\xE2\x82\xAC [linha cortada: 8 bytes]"},
    };
    for (const auto& c : cases) EXPECT_EQ(logLineText(c.text, c.limit), c.expected) << c.text;
}

TEST_F(LogDir, LongLineIsCutAtTheLimit) {
    setLogLineLimit(1024);
    writeLog(LogSource::Server, std::string(5'000'000, 'x') + "\r\nforjada");
    setLogLineLimit(kDefaultLogLineLimit);
    const auto text = readFile(logFilePath());
    EXPECT_LT(text.size(), 1200u);
    EXPECT_NE(text.find(std::string(1024, 'x') + " [linha cortada: 5000009 bytes]\r\n"), std::string::npos);
    EXPECT_EQ(text.find("forjada"), std::string::npos);
}

TEST_F(LogDir, ConcurrentWritersLoseNoLine) {
    constexpr int threads = 32, lines = 1000;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                writeLog(LogSource::Server, "t" + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& th : pool) th.join();
    auto text = readFile(logFilePath());
    size_t count = 0;
    for (size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2) ++count;
    EXPECT_EQ(count, static_cast<size_t>(threads * lines));
    EXPECT_NE(text.find(" - Erro: t31-999\r\n"), std::string::npos);
}

// Lines of many threads and of several processes appending to one file at once come out whole:
// each is one write on a descriptor opened for appending.
TEST_F(LogDir, ConcurrentLinesNeverInterleave) {
    constexpr int processes = 3, threads = 4, lines = 150;
    // A line of its own letter and a length of its own, long enough to need more than one buffer.
    auto text = [](int p, int t, int i) {
        const std::string id = "p" + std::to_string(p) + "t" + std::to_string(t) + "-" + std::to_string(i);
        return id + ":" + std::string(3000 + (p * 977 + t * 131 + i * 17) % 5000, static_cast<char>('a' + (p * threads + t) % 26));
    };
    auto writeAll = [&](int p) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, p, t] {
                for (int i = 0; i < lines; ++i) writeLog(LogSource::Server, text(p, t, i));
            });
        for (auto& th : pool) th.join();
    };
    writeLog(LogSource::Startup, "inicio");  // the file is open before the children share it
    std::vector<pid_t> children;
    for (int p = 1; p < processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeAll(p);
            ::_exit(0);
        }
        children.push_back(child);
    }
    writeAll(0);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto all = readFile(logFilePath());
    std::set<std::string> seen;
    std::size_t pos = 0;
    for (std::size_t end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        const std::string line = all.substr(pos, end - pos);
        const auto at = line.find(" - Erro: ");
        if (line.find(" - inicio") != std::string::npos) continue;
        ASSERT_NE(at, std::string::npos) << line.substr(0, 80);
        const std::string body = line.substr(at + 9);
        const std::string id = body.substr(0, body.find(':'));
        int p = -1, t = -1, i = -1;
        ASSERT_EQ(std::sscanf(id.c_str(), "p%dt%d-%d", &p, &t, &i), 3) << line.substr(0, 80);
        ASSERT_EQ(body, text(p, t, i)) << "a line mixed with another: " << id;
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
    EXPECT_EQ(pos, all.size()) << "a line without its end";
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(processes * threads * lines));
}

// An administrator's rotation (rename) or deletion of the file is followed: lines go on, within a
// second into a new file at the path, and no line is cut or mixed.
TEST_F(LogDir, RotatedOrDeletedFileIsFollowed) {
    struct Case {
        const char* name;
        bool rotate;  // renamed to <file>.1, else deleted
    };
    for (const Case c : {Case{"rotated", true}, Case{"deleted", false}}) {
        SCOPED_TRACE(c.name);
        const auto file = logFilePath();
        const auto rotated = std::filesystem::path(file.string() + ".1");
        writeLog(LogSource::Startup, std::string("antes ") + c.name);
        if (c.rotate) std::filesystem::rename(file, rotated);
        else std::filesystem::remove(file);
        int n = 0;
        EXPECT_TRUE(testsupport::eventually(
            [&] {
                writeLog(LogSource::Startup, std::string("depois ") + c.name + " " + std::to_string(n++));
                return std::filesystem::exists(file);
            },
            5s, 50ms));
        writeLog(LogSource::Startup, std::string("fim ") + c.name);
        const auto now = readFile(file);
        EXPECT_EQ(now.find("antes"), std::string::npos);
        EXPECT_NE(now.find(std::string(" - fim ") + c.name + "\r\n"), std::string::npos) << now;
        EXPECT_EQ(testsupport::countOf(now, "\r\n"), testsupport::countOf(now, " - "));
        if (c.rotate) {
            // Nothing is lost: each line is in one of the two files.
            const auto old = readFile(rotated);
            EXPECT_NE(old.find(std::string(" - antes ") + c.name + "\r\n"), std::string::npos);
            for (int i = 0; i < n; ++i) {
                const std::string line = std::string(" - depois ") + c.name + " " + std::to_string(i) + "\r\n";
                EXPECT_EQ(testsupport::countOf(old, line) + testsupport::countOf(now, line), 1u) << i;
            }
            std::filesystem::remove(rotated);
        }
    }
}

// With no descriptor free, the log still takes its line: the file kept open, or opened with the
// descriptor the writer holds in reserve.
TEST_F(LogDir, WritesWhenNoDescriptorIsFree) {
    const auto elsewhere = scratch.path() / "antes";
    setLogBaseDir(elsewhere);
    writeLog(LogSource::Startup, "antes");  // time zone and reserve are set up
    setLogBaseDir(dir);                     // the next line opens a file of its own
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor taken, under a low limit so that taking them is quick.
    std::vector<int> held;
    int exhausted = 0;
    auto takeAll = [&] {
        rlimit low = saved;
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
        exhausted = errno;
    };
    auto giveBack = [&] {
        for (const int fd : held) ::close(fd);
        held.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    };

    takeAll();
    writeLog(LogSource::Startup, "Conexões TCP não aceitas: sem descritor");
    writeLog(LogSource::Startup, "ainda sem descritor");
    giveBack();
    EXPECT_EQ(exhausted, EMFILE);
    const auto first = readFile(logFilePath());
    EXPECT_NE(first.find(" - Conexões TCP não aceitas: sem descritor\r\n"), std::string::npos) << first;
    EXPECT_NE(first.find(" - ainda sem descritor\r\n"), std::string::npos) << first;

    // Deleted while none is free: the path is opened again in place of the file that was open.
    takeAll();
    std::filesystem::remove(logFilePath());
    int n = 0;
    const bool followed = testsupport::eventually(
        [&] {
            writeLog(LogSource::Startup, "apagado " + std::to_string(n++));
            return std::filesystem::exists(logFilePath());
        },
        5s, 50ms);
    giveBack();
    EXPECT_EQ(exhausted, EMFILE);
    EXPECT_TRUE(followed);
    EXPECT_NE(readFile(logFilePath()).find(" - apagado "), std::string::npos);
    EXPECT_NE(readFile(elsewhere / "LOG" / logFilePath().filename()).find(" - antes\r\n"), std::string::npos);
}

TEST_F(LogDir, UnwritableFolderIsSilent) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "LOG") << "a file where the folder should be";
    EXPECT_NO_THROW(writeLog(LogSource::Server, "lost"));
}

// Retention: files more than N months older than the current month go; the year boundary counts
// months, not names; other names and folders stay.
TEST(LogRetention, DeletesOnlyMonthlyFilesPastTheLimit) {
    testsupport::ScratchDir scratch{"sslogret"};
    const auto dir = scratch.path();
    const std::vector<std::string> names = {"Log_12_2025.txt", "Log_1_2026.txt",  "Log_8_2026.txt",
                                            "Log_9_2026.txt",  "Log_11_2026.txt", "Log_12_2026.txt",
                                            "Log_01_2020.txt", "Log_1_2020.txt.bak", "notes.txt"};
    for (const auto& n : names) std::ofstream(dir / n) << "x";
    std::filesystem::create_directory(dir / "Log_2_2019.txt");  // a folder with the form is left alone

    EXPECT_TRUE(pruneMonthlyLogs(dir, 12, 2026, 0).empty());
    const auto deleted = pruneMonthlyLogs(dir, 12, 2026, 3);
    EXPECT_EQ(deleted, (std::vector<std::string>{"Log_12_2025.txt", "Log_1_2026.txt", "Log_8_2026.txt"}));
    for (const auto& kept : {"Log_9_2026.txt", "Log_11_2026.txt", "Log_12_2026.txt", "Log_01_2020.txt",
                             "Log_1_2020.txt.bak", "notes.txt", "Log_2_2019.txt"})
        EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;

    // January keeps the three months before it across the year boundary.
    std::ofstream(dir / "Log_10_2026.txt") << "x";
    EXPECT_EQ(pruneMonthlyLogs(dir, 1, 2027, 3), (std::vector<std::string>{"Log_9_2026.txt"}));
}

TEST_F(LogDir, RetentionPrunesWhenTheMonthsFileIsFirstWritten) {
    std::filesystem::create_directories(dir / "LOG");
    const auto now = regional::nowLocal();
    const int old = now.year * 12 + now.month - 1 - 7;
    const std::string oldName = "Log_" + std::to_string(old % 12 + 1) + "_" + std::to_string(old / 12) + ".txt";
    std::ofstream(dir / "LOG" / oldName) << "x";
    writeLog(LogSource::Startup, "sem limite");
    EXPECT_TRUE(std::filesystem::exists(dir / "LOG" / oldName));
    setLogRetentionMonths(6);
    writeLog(LogSource::Startup, "com limite");
    setLogRetentionMonths(0);
    EXPECT_FALSE(std::filesystem::exists(dir / "LOG" / oldName));
    EXPECT_NE(readFile(logFilePath()).find("Arquivos de log antigos removidos: " + oldName), std::string::npos);
}
