// The syncservice process under a small descriptor limit, stopped with SIGTERM while a call runs,
// and the files it keeps: the log's line limit, the configuration's and the log folder's modes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "db/db.h"
#include "http_client.h"
#include "standin_db.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testnet::Connection;
using testnet::pragma;
using testsupport::env;
using testsupport::eventually;
using testsupport::readFile;

const std::string R = "/datasnap/rest/TServerMethods1/";

class Process : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::standInAvailable()) GTEST_SKIP() << testsupport::kStandInMissing;
        scratch = std::make_unique<testsupport::ScratchDir>("ssharden_process");
        base = scratch->path() / "base";
    }

    // Starts the service with `options`; `maxFiles` > 0 is its descriptor limit.
    void start(std::vector<std::string> options, rlim_t maxFiles = 0) {
        port = testsupport::freePortPair();
        ASSERT_GT(port, 0);
        testsupport::writeFile(base / "Pexallk32.dll",
                               testsupport::plainConfiguration(env("SYNCSERVICE_TEST_USER"), env("SYNCSERVICE_TEST_PASSWORD"),
                                                               env("SYNCSERVICE_TEST_DATABASE"), port));
        std::vector<std::string> args{SYNCSERVICE_BINARY, "--base-dir", base.string(), "--system-dir",
                                      (scratch->path() / "no-system-dir").string()};
        args.insert(args.end(), options.begin(), options.end());
        // The limit is inherited: set for the spawn only.
        rlimit saved{};
        ::getrlimit(RLIMIT_NOFILE, &saved);
        if (maxFiles) {
            rlimit small = saved;
            small.rlim_cur = maxFiles;
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
        }
        service.spawn(args, scratch->path() / "output.txt");
        if (maxFiles) ::setrlimit(RLIMIT_NOFILE, &saved);
        // Both transports: the TCP listener may open a moment after the HTTP one.
        ASSERT_TRUE(eventually(
            [&] { return (testsupport::accepts(port) && testsupport::accepts(port + 1)) || !service.running(); }, 30s));
        ASSERT_TRUE(service.running()) << readFile(scratch->path() / "output.txt");
        http = static_cast<std::uint16_t>(port);
        tcp = static_cast<std::uint16_t>(port + 1);
    }

    std::string log() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(base / "LOG", ec)) all += readFile(e.path());
        return all;
    }

    // CPU seconds the service has used so far.
    double cpuSeconds() const {
        std::istringstream in(readFile("/proc/" + std::to_string(service.pid) + "/stat"));
        std::string field;
        for (int i = 1; i <= 13 && in >> field; ++i) {
        }
        long utime = 0, stime = 0;
        in >> utime >> stime;
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    std::unique_ptr<testsupport::ScratchDir> scratch;
    fs::path base;
    testsupport::Process service;
    int port = 0;
    std::uint16_t http = 0, tcp = 0;
};

std::string echo(const std::string& text) { return R"({"method":"EchoString","params":[")" + text + "\"]}\n"; }

// Out of descriptors, the accept loop waits instead of spinning, the connections already open go
// on being served, idle connections are closed after the keep-alive idle time, and service returns.
TEST_F(Process, DescriptorExhaustionBacksOffAndRecovers) {
    start({"--http-idle-timeout-ms", "3000"}, 256);
    Connection mine(tcp);
    mine.send(echo("antes"));
    ASSERT_EQ(mine.readLine(), R"({"result":["antes"]})");

    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 320; ++i) idle.push_back(std::make_unique<Connection>(tcp));
    // Both the journal (standard error) and the log file, which stays open, have it.
    const fs::path output = scratch->path() / "output.txt";
    EXPECT_TRUE(eventually([&] { return readFile(output).find("Conexões TCP não aceitas: Too many open files") != std::string::npos; }, 3s))
        << readFile(output);
    EXPECT_NE(log().find(" - Conexões TCP não aceitas: Too many open files; novas conexões aguardam, as abertas continuam atendidas\r\n"),
              std::string::npos)
        << log();
    mine.send(echo("durante"));
    EXPECT_EQ(mine.readLine(), R"({"result":["durante"]})");
    const double before = cpuSeconds();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(cpuSeconds() - before, 0.3) << "the accept loop spins";

    // The idle connections are closed by the service, and new clients are served again.
    EXPECT_TRUE(idle.front()->waitClosed(10s));
    EXPECT_TRUE(eventually(
        [&] {
            try {
                return testnet::get(http, R + "EchoString/depois").body == R"({"result":["depois"]})";
            } catch (const std::exception&) {
                return false;
            }
        },
        20s, 100ms));
    // The TCP listener retries on its own pause: a new TCP client is served too, and the recovery
    // is logged once that listener has accepted again (not necessarily before the HTTP answer).
    EXPECT_TRUE(eventually(
        [&] {
            try {
                Connection after(tcp);
                after.send(echo("depois"));
                return after.readLine(2s) == R"({"result":["depois"]})";
            } catch (const std::exception&) {
                return false;
            }
        },
        20s, 100ms));
    EXPECT_TRUE(eventually([&] { return log().find("Conexões TCP aceitas novamente, após ") != std::string::npos; }, 10s))
        << log();
}

// SIGTERM: no new connection and no new call, but the call in flight finishes and is answered.
TEST_F(Process, SigtermLetsTheCallInFlightFinish) {
    auto admin = testsupport::openStandIn();
    const std::string produto = "HRD" + std::to_string(::getpid());
    admin->execute("INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO) VALUES (?, 'HARDEN')", {syncservice::db::Value::text(produto)});
    start({"--stop-grace-ms", "15000"});
    Connection keepAlive(http);
    const std::string id = keepAlive.request("GET", R + "EchoString/x").session();
    ASSERT_FALSE(id.empty());

    // The call waits for the product the test holds.
    admin->startTransaction();
    admin->execute("SELECT CD_PRODUTO FROM PRODUTO WHERE CD_PRODUTO = ? FOR UPDATE", {syncservice::db::Value::text(produto)});
    Connection slow(http);
    slow.send("GET " + R + "AtualizaProdutoInventario/0/1/" + produto + "/1/ HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(500ms);
    service.signal(SIGTERM);

    EXPECT_TRUE(eventually([&] { return !testsupport::accepts(port); }, 3s)) << "still accepting";
    const auto refused = keepAlive.request("GET", R + "EchoString/y", {pragma(id)});
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, R"({"error":"the server is stopping"})");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(service.running()) << "ended with a call in flight";

    admin->commit();
    const auto answer = slow.read(10s);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"result":[true]})");
    const auto status = service.waitExit(10s);
    ASSERT_TRUE(status.has_value()) << "still running after the call ended";
    EXPECT_EQ(*status, 0) << readFile(scratch->path() / "output.txt");
    EXPECT_EQ(admin->execute("DELETE FROM PRODUTO WHERE CD_PRODUTO = ?", {syncservice::db::Value::text(produto)}), 1);
}

// SIGTERM with a call still running past the grace: its statement is cancelled, so no database
// backend goes on waiting for a process that has ended.
TEST_F(Process, SigtermPastTheGraceCancelsTheStatementInFlight) {
    auto admin = testsupport::openStandIn();
    const std::string produto = "HRC" + std::to_string(::getpid());
    admin->execute("INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO) VALUES (?, 'HARDEN')", {syncservice::db::Value::text(produto)});
    start({"--stop-grace-ms", "500"});
    admin->startTransaction();
    admin->execute("SELECT CD_PRODUTO FROM PRODUTO WHERE CD_PRODUTO = ? FOR UPDATE", {syncservice::db::Value::text(produto)});
    Connection slow(http);
    slow.send("GET " + R + "AtualizaProdutoInventario/0/1/" + produto + "/1/ HTTP/1.1\r\nHost: x\r\n\r\n");
    auto waiting = [&] {
        auto probe = testsupport::openStandIn();
        syncservice::db::Query q(*probe);
        q.setSql("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()");
        q.open();
        return q.value(0, 0).asText() != "0";
    };
    ASSERT_TRUE(eventually(waiting, 5s)) << "the call never reached the lock";
    service.signal(SIGTERM);
    const auto status = service.waitExit(20s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_FALSE(waiting()) << "a backend still waits for the ended process";
    admin->rollback();
    EXPECT_EQ(admin->execute("DELETE FROM PRODUTO WHERE CD_PRODUTO = ?", {syncservice::db::Value::text(produto)}), 1);
}

// One call cannot fill the disk; the enciphered configuration and the log stay private.
TEST_F(Process, LogLinesAreCappedAndFilesArePrivate) {
    start({"--log-line-max-bytes", "4096"});
    Connection k(http);
    const auto r = k.request("POST", R + "%22P_Gera_Log%22", {}, "\"" + std::string(5'000'000, 'x') + "\"");
    EXPECT_EQ(r.status, 200) << r.body;
    const auto text = log();
    EXPECT_LT(text.size(), 64u * 1024);
    EXPECT_NE(text.find(" - Erro: " + std::string(4096, 'x') + " [linha cortada: 5000000 bytes]\r\n"), std::string::npos);

    const auto config = readFile(base / "Pexallk32.dll");
    EXPECT_EQ(config.find("[CONEXAO]"), std::string::npos) << "enciphered at start-up";
    struct stat st {};
    ASSERT_EQ(::stat((base / "Pexallk32.dll").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((base / "LOG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
}

}  // namespace
