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
    writeLog(LogSource::Server, "Processo Finalizado.\rcontinua");
    auto now = regional::nowLocal();
    auto expected = dir / "LOG" / ("Log_" + std::to_string(now.month) + "_" + std::to_string(now.year) + ".txt");
    ASSERT_EQ(logFilePath(), expected);
    auto text = readFile(expected);
    auto first = text.find(" - Iniciando aplicação\r\n");
    auto second = text.find(" - Erro: Processo Finalizado.\rcontinua\r\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    // time stamp: dd/mm/yyyy, optionally followed by " hh:nn:ss"
    EXPECT_EQ(text[2], '/');
    EXPECT_EQ(text[5], '/');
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
