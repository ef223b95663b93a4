// The syncservice process as systemd or an operator starts it: real binary, real stand-in ERP,
// no terminal on its standard input.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "common/log.h"
#include "host/crypt.h"
#include "host/ini_file.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool portFree(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// An HTTP port whose TCP neighbour (port + 1) is free as well.
int freePortPair() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(s);
        const int port = ntohs(a.sin_port);
        if (port < 65535 && portFree(port) && portFree(port + 1)) return port;
    }
    return 0;
}

struct Process {
    pid_t pid = -1;
    std::optional<int> status;  // exit status once it has ended (128 + signal when killed)

    ~Process() {
        if (pid > 0 && !status) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool running() {
        if (pid <= 0 || status) return false;
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) != pid) return true;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    void signal(int sig) {
        ASSERT_TRUE(running()) << "the process has already ended";
        ASSERT_EQ(::kill(pid, sig), 0);
    }
    // Exit status when it ended within `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (running() && Clock::now() < until) std::this_thread::sleep_for(5ms);
        return status;
    }
};

struct Service : ::testing::Test {
    fs::path root = fs::temp_directory_path() /
                    ("sse2e-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path base = root / "base";
    int port = 0;

    void SetUp() override {
        ASSERT_FALSE(env("SYNCSERVICE_TEST_DATABASE").empty())
            << "the stand-in ERP's environment is missing: eval \"$(scripts/erp-standin env)\"";
        fs::remove_all(root);
        fs::create_directories(base);
        port = freePortPair();
        ASSERT_NE(port, 0);
        syncservice::setLogBaseDir(base);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path config() const { return base / "Pexallk32.dll"; }
    fs::path output() const { return root / "output.txt"; }
    std::string log() const { return slurp(syncservice::logFilePath()); }

    void writePlainConfig(const std::string& password) const {
        std::ofstream(config(), std::ios::binary)
            << "[CONEXAO]\r\nUSUARIO=" << env("SYNCSERVICE_TEST_USER") << "\r\nPASS=" << password
            << "\r\nSERVER=" << env("SYNCSERVICE_TEST_DATABASE") << "\r\n\r\n[SINCRONISMO]\r\nPORTA_SINCRONISMO="
            << port << "\r\n";
    }

    // Starts the binary with standard input from /dev/null, output to output().
    void spawn(Process& p, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {SYNCSERVICE_BINARY, "--base-dir", base.string(), "--system-dir",
                                         (root / "no-system-dir").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        ASSERT_EQ(::posix_spawn(&p.pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
    }

    std::size_t logCount(const std::string& text) const {
        const auto t = log();
        std::size_t n = 0;
        for (auto pos = t.find(text); pos != std::string::npos; pos = t.find(text, pos + 1)) ++n;
        return n;
    }
    // Waits until the log holds `text` `times` times, or the process has ended, or 30 s have passed.
    bool waitForLog(Process& p, const std::string& text, std::size_t times) {
        const auto until = Clock::now() + 30s;
        while (Clock::now() < until) {
            if (logCount(text) >= times) return true;
            if (!p.running()) return logCount(text) >= times;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Starts the service, waits until it serves, then stops it with SIGTERM.
    void serveAndStop() {
        const std::string connected = " - Conexão realizada com sucesso\r\n";
        const auto before = logCount(connected);
        Process p;
        spawn(p);
        ASSERT_TRUE(waitForLog(p, connected, before + 1)) << log() << slurp(output());
        ASSERT_TRUE(p.running()) << "ended with " << p.status.value_or(-1) << ": " << slurp(output());
        EXPECT_TRUE(accepts(port)) << "HTTP transport listens on the configured port";
        p.signal(SIGTERM);
        const auto status = p.waitExit(1000ms);
        ASSERT_TRUE(status.has_value()) << "still running one second after SIGTERM";
        EXPECT_EQ(*status, 0) << slurp(output());
        EXPECT_FALSE(accepts(port)) << "the transport is closed";
    }
};

}  // namespace

TEST_F(Service, FirstStartEnciphersConnectsServesAndStopsOnSigterm) {
    writePlainConfig(env("SYNCSERVICE_TEST_PASSWORD"));
    serveAndStop();

    const auto text = log();
    const std::string order[] = {
        " - Caminho Pexallk: " + config().string() + "\r\n", " - ControlaCreate\r\n", " - Iniciando aplicação\r\n",
        " - Porta sincronismo: " + std::to_string(port) + "\r\n", " - Capturando dados de conexão da aplicação\r\n",
        " - Realizando conexão\r\n", " - Executável - Windows 64\r\n",
        " - Caminho executável: " + base.string() + "/\r\n", " - Conexão realizada com sucesso\r\n"};
    std::size_t at = 0;
    for (const auto& line : order) {
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(text.find(env("SYNCSERVICE_TEST_PASSWORD")), std::string::npos) << "the password is never logged";

    const auto ini = syncservice::host::IniFile::load(config());
    EXPECT_FALSE(ini.sectionExists("CONEXAO"));
    EXPECT_EQ(slurp(config()).find(env("SYNCSERVICE_TEST_PASSWORD")), std::string::npos);

    // The second start finds the values through the enciphered names and changes nothing.
    const auto enciphered = slurp(config());
    serveAndStop();
    EXPECT_EQ(slurp(config()), enciphered);
}

TEST_F(Service, MissingConfigurationFileExitsWithOneClearLine) {
    Process p;
    spawn(p);
    const auto status = p.waitExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    const auto out = slurp(output());
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("Pexallk32.dll"), std::string::npos) << out;
    const auto text = log();
    EXPECT_NE(text.find(" - Caminho Pexallk: \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(out.substr(std::string("syncservice: ").size(), out.size() - 14)), std::string::npos)
        << "the same line is in the log\n" << text;
    EXPECT_FALSE(accepts(port));
}

TEST_F(Service, WrongPasswordWithoutTerminalGivesUp) {
    writePlainConfig("not-the-password-9876");
    Process p;
    spawn(p);
    const auto status = p.waitExit(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    const auto text = log();
    EXPECT_NE(text.find(" - Erro ao conectar: "), std::string::npos) << text;
    EXPECT_EQ(text.find("not-the-password-9876"), std::string::npos) << text;
    EXPECT_EQ(slurp(output()).find("not-the-password-9876"), std::string::npos);
    EXPECT_EQ(text.find(" - Conexão realizada com sucesso"), std::string::npos);
}

TEST_F(Service, InstallAndUninstallAfterStartUp) {
    writePlainConfig(env("SYNCSERVICE_TEST_PASSWORD"));
    const auto units = root / "units";
    fs::create_directories(units);
    const auto unit = units / "SyncService_Castelora.service";
    {
        Process p;
        spawn(p, {"--unit-dir", units.string(), "/INSTALL"});
        const auto status = p.waitExit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << slurp(output());
        EXPECT_NE(slurp(output()).find("installed"), std::string::npos);
    }
    EXPECT_NE(log().find(" - Conexão realizada com sucesso"), std::string::npos) << "start-up runs first";
    const auto text = slurp(unit);
    EXPECT_NE(text.find("Description=SYNC Mobile Castelora\n"), std::string::npos) << text;
    EXPECT_NE(text.find("--base-dir=" + base.string()), std::string::npos) << text;
    EXPECT_EQ(text.find("--unit-dir"), std::string::npos) << text;
    EXPECT_TRUE(fs::is_symlink(units / "multi-user.target.wants" / "SyncService_Castelora.service"));
    EXPECT_NE(slurp(units / "SyncService_Castelora.service.d" / "description.conf")
                  .find("X-Description=SYNC - ORLA Mobile - Castelora"),
              std::string::npos);
    {
        Process p;
        spawn(p, {"--unit-dir", units.string(), "-uninstall", "/Silent"});
        const auto status = p.waitExit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << slurp(output());
        EXPECT_EQ(slurp(output()), "") << "SILENT keeps the confirmation quiet";
    }
    EXPECT_FALSE(fs::exists(unit));
}
