// The syncservice process as systemd or an operator starts it: real binary, real stand-in ERP,
// no terminal on its standard input.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "common/log.h"
#include "host/crypt.h"
#include "host/ini_file.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::accepts;
using testsupport::env;
using testsupport::Process;
using testsupport::readFile;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the service binary as a child process, with standard input from /dev/null, against a fresh
// scratch directory and checks what it leaves behind: the log file, the console output, the
// configuration file, the exit status and whether its ports accept connections. SetUp takes a free
// pair of ports and points the log path at the base directory, so log() reads the file the child
// writes there; the configuration must be written before spawn(). The log is never cleared within
// a test, so helpers count occurrences or take offsets relative to what was there before each
// start. PortHolder occupies a port the way another program would, and the install test gives the
// binary its own unit directory.
struct Service : ::testing::Test {
    testsupport::ScratchDir scratch{"sse2e"};
    fs::path root = scratch.path();
    fs::path base = root / "base";
    int port = 0;

    void SetUp() override {
        ASSERT_TRUE(testsupport::standInAvailable()) << testsupport::kStandInMissing;
        fs::create_directories(base);
        port = testsupport::freePortPair();
        ASSERT_NE(port, 0);
        // Without this, logFilePath() would not name the file the child writes under --base-dir,
        // and every log check would read the wrong file.
        syncservice::setLogBaseDir(base);
    }

    fs::path config() const { return base / "Pexallk32.dll"; }
    fs::path output() const { return root / "output.txt"; }
    std::string log() const { return readFile(syncservice::logFilePath()); }

    void writePlainConfig(const std::string& password) const {
        testsupport::writeFile(config(), testsupport::plainConfiguration(env("SYNCSERVICE_TEST_USER"), password,
                                                                         env("SYNCSERVICE_TEST_DATABASE"), port));
    }

    // Starts the binary with standard input from /dev/null, output to output().
    void spawn(Process& p, std::vector<std::string> extra = {}) const {
        // The system directory is a path that is never created.
        std::vector<std::string> args = {SYNCSERVICE_BINARY, "--base-dir", base.string(), "--system-dir",
                                         (root / "no-system-dir").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        p.spawn(args, output());
    }

    std::size_t logCount(const std::string& text) const { return testsupport::countOf(log(), text); }
    // Waits until the log holds `text` `times` times, or the process has ended, or 30 s have passed.
    bool waitForLog(Process& p, const std::string& text, std::size_t times) {
        const auto until = Clock::now() + 30s;
        while (Clock::now() < until) {
            if (logCount(text) >= times) return true;
            // The process may have written the line just before exiting, so the log is read one
            // last time before giving up.
            if (!p.running()) return logCount(text) >= times;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Starts the service, waits until it serves, then stops it with SIGTERM.
    void serveAndStop() {
        const std::string connected = " - Conexão realizada com sucesso\r\n";
        // serveAndStop can run twice against the same log, so the second run waits for one more
        // connection line than it found, not just for one.
        const auto before = logCount(connected);
        Process p;
        spawn(p);
        ASSERT_TRUE(waitForLog(p, connected, before + 1)) << log() << readFile(output());
        // The connection line alone does not prove the service stays up; it must still be running
        // once connected.
        ASSERT_TRUE(p.running()) << "ended with " << p.status.value_or(-1) << ": " << readFile(output());
        EXPECT_TRUE(accepts(port)) << "HTTP transport listens on the configured port";
        p.signal(SIGTERM);
        // A clean stop on SIGTERM means exit status 0 within one second, and afterwards the HTTP
        // port refuses connections.
        const auto status = p.waitExit(1000ms);
        ASSERT_TRUE(status.has_value()) << "still running one second after SIGTERM";
        EXPECT_EQ(*status, 0) << readFile(output());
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
    // Each line is searched from the end of the previous match, so the lines must appear in this
    // order, with other lines allowed between them.
    std::size_t at = 0;
    for (const auto& line : order) {
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = found + line.size();
    }
    EXPECT_EQ(text.find(env("SYNCSERVICE_TEST_PASSWORD")), std::string::npos) << "the password is never logged";

    const auto ini = syncservice::host::IniFile::load(config());
    // After the first start no plain CONEXAO section remains and the password text is gone from
    // the file, so the settings are stored enciphered.
    EXPECT_FALSE(ini.sectionExists("CONEXAO"));
    EXPECT_EQ(readFile(config()).find(env("SYNCSERVICE_TEST_PASSWORD")), std::string::npos);

    // The second start finds the values through the enciphered names and changes nothing.
    const auto enciphered = readFile(config());
    serveAndStop();
    // Byte-for-byte equality shows the second start read the enciphered values and rewrote
    // nothing.
    EXPECT_EQ(readFile(config()), enciphered);
}

TEST_F(Service, MissingConfigurationFileExitsWithOneClearLine) {
    Process p;
    spawn(p);
    const auto status = p.waitExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    const auto out = readFile(output());
    // Exactly one newline in the console output means the failure is reported on a single line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("Pexallk32.dll"), std::string::npos) << out;
    const auto text = log();
    // With no configuration file the path line is logged with an empty path.
    EXPECT_NE(text.find(" - Caminho Pexallk: \r\n"), std::string::npos) << text;
    // The console line is "syncservice: " (13 characters) followed by the message and a newline,
    // so size() - 14 keeps only the message, which must also appear in the log.
    EXPECT_NE(text.find(out.substr(std::string("syncservice: ").size(), out.size() - 14)), std::string::npos)
        << "the same line is in the log\n" << text;
    EXPECT_FALSE(accepts(port));
}

// With no terminal on standard input the service cannot ask for another password, so it must exit
// non-zero without ever connecting, and the wrong password must not appear in the log or the
// console output.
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
    EXPECT_EQ(readFile(output()).find("not-the-password-9876"), std::string::npos);
    EXPECT_EQ(text.find(" - Conexão realizada com sucesso"), std::string::npos);
}

// Another program listening on a port, on every address, for as long as it lives.
class PortHolder {
public:
    // Each step runs only if the one before succeeded. Binding to INADDR_ANY conflicts with the
    // service binding the same port on any address.
    explicit PortHolder(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0;
    }
    // Closing the socket frees the port for later cases; copying is deleted so the descriptor is
    // closed exactly once.
    ~PortHolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool listening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

// A start-up that gives up names what its last attempt failed on, in the log's closing line, on
// the console and in the exit status: a port another program holds is not a database problem.
TEST_F(Service, GivingUpNamesTheCauseOfTheLastAttempt) {
    struct Case {
        const char* what;
        int heldPort;  // offset from the HTTP port of a port held by another program; -1: none
        const char* password;
        int status;
        std::string cause;  // the closing line after "Inicialização encerrada: "
    };
    // The TCP transport uses the port after the HTTP one, which is why SetUp reserves a pair of
    // ports.
    const std::string tcp = "cannot open the TCP port " + std::to_string(port + 1) + ": Address already in use";
    const std::string http = "cannot open the HTTP port " + std::to_string(port) + ": Address already in use";
    // Exit status 4 marks transports that could not start and 5 a failed database connection; the
    // cause text is a prefix, completed by the last attempt's error.
    const Case cases[] = {
        {"TCP port taken", 1, nullptr, 4, "transportes não iniciados - " + tcp},
        {"HTTP port taken", 0, nullptr, 4, "transportes não iniciados - " + http},
        {"wrong password", -1, "not-the-password-9876", 5, "sem conexão com o banco de dados - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null password means the configured test password, so only the port conflict can make
        // the start fail.
        writePlainConfig(c.password ? c.password : env("SYNCSERVICE_TEST_PASSWORD"));
        std::optional<PortHolder> holder;
        if (c.heldPort >= 0) {
            holder.emplace(port + c.heldPort);
            ASSERT_TRUE(holder->listening());
        }
        // Offset of this case's output in the shared log; earlier cases' lines are cut off below.
        const auto before = log().size();
        Process p;
        spawn(p);
        const auto status = p.waitExit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, c.status) << readFile(output());

        const std::string text = log().substr(before);
        const std::string error = " - Erro ao conectar: ";
        const auto at = text.rfind(error);
        ASSERT_NE(at, std::string::npos) << text;
        // The last " - Erro ao conectar: " line, up to its CRLF, is the error of the final
        // attempt.
        const std::string lastError = text.substr(at + error.size(), text.find("\r\n", at) - at - error.size());
        const std::string closing = " - Inicialização encerrada: ";
        const auto end = text.rfind(closing);
        ASSERT_NE(end, std::string::npos) << text;
        const std::string cause = text.substr(end + closing.size(), text.find("\r\n", end) - end - closing.size());
        // rfind at position 0 is a starts-with test: the cause must begin with the expected text.
        EXPECT_EQ(cause.rfind(c.cause, 0), 0u) << cause;
        // An ends-with test: the closing line carries the last attempt's error after the cause
        // prefix.
        EXPECT_TRUE(cause.size() > lastError.size() &&
                    cause.compare(cause.size() - lastError.size(), lastError.size(), lastError) == 0)
            << "the closing line ends with the attempt's error: " << lastError << "\n" << cause;
        if (c.heldPort >= 0) {
            EXPECT_EQ(lastError, c.heldPort == 1 ? tcp : http);
        }
        // The console shows the same closing line, prefixed with "syncservice: ".
        EXPECT_EQ(readFile(output()), "syncservice: Inicialização encerrada: " + cause + "\n");
        EXPECT_EQ(text.find(" - Conexão realizada com sucesso"), std::string::npos);
        std::error_code ec;
        // Removing the file makes the next case start from a newly written plain configuration;
        // the PortHolder for this case is destroyed at the end of the iteration, which frees its
        // port.
        fs::remove(config(), ec);
    }
}

TEST_F(Service, InstallAndUninstallAfterStartUp) {
    writePlainConfig(env("SYNCSERVICE_TEST_PASSWORD"));
    const auto units = root / "units";
    fs::create_directories(units);
    const auto unit = units / "SyncService_Castelora.service";
    {
        Process p;
        // The unit directory redirects where the unit is written, so the test needs no system
        // directories.
        spawn(p, {"--unit-dir", units.string(), "/INSTALL"});
        const auto status = p.waitExit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << readFile(output());
        EXPECT_NE(readFile(output()).find("installed"), std::string::npos);
    }
    // Installation first runs the normal start-up, so the connection line must already be in the
    // log.
    EXPECT_NE(log().find(" - Conexão realizada com sucesso"), std::string::npos) << "start-up runs first";
    const auto text = readFile(unit);
    EXPECT_NE(text.find("Description=SYNC Mobile Castelora\n"), std::string::npos) << text;
    EXPECT_NE(text.find("--base-dir=" + base.string()), std::string::npos) << text;
    // The unit must not record the --unit-dir option used for the install.
    EXPECT_EQ(text.find("--unit-dir"), std::string::npos) << text;
    // The symlink under multi-user.target.wants is what enables the unit.
    EXPECT_TRUE(fs::is_symlink(units / "multi-user.target.wants" / "SyncService_Castelora.service"));
    EXPECT_NE(readFile(units / "SyncService_Castelora.service.d" / "description.conf")
                  .find("X-Description=SYNC - ORLA Mobile - Castelora"),
              std::string::npos);
    {
        Process p;
        // The uninstall and silent flags are given in other spellings and prefixes than /INSTALL
        // and are still recognised: the exit status is 0, the output is empty and the unit is
        // gone.
        spawn(p, {"--unit-dir", units.string(), "-uninstall", "/Silent"});
        const auto status = p.waitExit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << readFile(output());
        EXPECT_EQ(readFile(output()), "") << "SILENT keeps the confirmation quiet";
    }
    EXPECT_FALSE(fs::exists(unit));
}
