#include "common/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "common/regional.h"
#include "test_support.h"

using namespace syncservice;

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
