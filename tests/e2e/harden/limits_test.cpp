// What a hostile or careless client can do to the server container, and what it must not: take
// every database connection, hold every byte of memory, smuggle a second request, cut a bound
// value short with a NUL, forge log lines, or empty a folder outside the service's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "common/json_string.h"
#include "common/log.h"
#include "common/settings.h"
#include "db/db.h"
#include "http_client.h"
#include "net/server_container.h"
#include "standin_db.h"
#include "test_support.h"
#include "upload_body.h"

namespace syncservice::net {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testnet::Connection;
using testnet::pragma;
using testsupport::countOf;
using testsupport::env;
using testsupport::eventually;
using testsupport::readFile;

const std::string R = "/datasnap/rest/TServerMethods1/";

class Limits : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::standInAvailable()) GTEST_SKIP() << testsupport::kStandInMissing;
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        run = "ssharden_" + std::to_string(::getpid()) + "_" + name.substr(0, 30);
        scratch = std::make_unique<testsupport::ScratchDir>(run);
        base = scratch->path() / "base";
        fs::create_directories(base / "imagens");
        settings.setBaseDir(base);
        // Our connections carry a name of their own, so the test can count them in the database.
        settings.set("odbc-extra", testsupport::namedConnections(run));
        settings.set("path-map", R"(\\srv\teste=)" + (base / "imagens").string());
        values.set(testsupport::standInValues());
        setLogBaseDir(base);
        admin = testsupport::openStandIn();
    }
    void TearDown() override {
        container.reset();
        scratch.reset();
    }

    void start(std::initializer_list<std::pair<std::string, std::string>> extra = {}) {
        for (const auto& [k, v] : extra) settings.set(k, v);
        container = std::make_unique<ServerContainer>(settings, values);
        container->restart("0");
        http = container->httpPort();
        tcp = container->tcpPort();
    }

    long long databaseSessions() { return testsupport::connectionsNamed(*admin, run); }

    std::string metric(const std::string& name) { return testnet::metric(http, name); }

    std::string log() { return readFile(logFilePath()); }

    std::string run;
    std::unique_ptr<testsupport::ScratchDir> scratch;
    fs::path base;
    Settings settings;
    SharedConnectionValues values;
    std::unique_ptr<db::Connection> admin;
    std::unique_ptr<ServerContainer> container;
    std::uint16_t http = 0, tcp = 0;
};

// Anonymous clients open sessions until the table is full; then an idle one makes room, or the new
// one is refused before any database connection is opened.
TEST_F(Limits, FullSessionTableEvictsTheLeastRecentlyUsedOrRefuses) {
    start({{"max-sessions", "20"}, {"session-evict-idle-ms", "4000"}});
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        const auto r = testnet::get(http, R + "EchoString/s" + std::to_string(i));
        ASSERT_EQ(r.status, 200) << r.body;
        ids.push_back(r.session());
    }
    EXPECT_TRUE(eventually([&] { return databaseSessions() == 20; })) << databaseSessions();
    // Each used once more, in order: ids[0] is now the least recently used.
    Connection keep(http);
    for (const auto& id : ids) ASSERT_EQ(keep.request("GET", R + "EchoString/t", {pragma(id)}).status, 200);

    // All 20 were used just now: none may be ended for a newcomer.
    auto refused = testnet::get(http, R + "EchoString/x");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, R"({"error":"the server has reached its limit of 20 sessions; try again later"})");
    EXPECT_EQ(refused.session(), "");
    Connection t(tcp);
    t.send(R"({"method":"EchoString","params":["x"]})" "\n");
    EXPECT_EQ(t.readLine(), R"({"error":"the server has reached its limit of 20 sessions; try again later"})");
    EXPECT_TRUE(t.waitClosed(2s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(databaseSessions(), 20) << "a refused session opens no connection";
    EXPECT_EQ(metric("syncservice_sessions_refused_total"), "2");
    EXPECT_EQ(metric("syncservice_open_sessions"), "20");

    // Past the grace, the least recently used session gives way: ids[0] is used again first, so
    // ids[1] is the one to go.
    std::this_thread::sleep_for(4200ms);
    EXPECT_EQ(testnet::get(http, R + "EchoString/again", {pragma(ids[0])}).status, 200);
    const auto admitted = testnet::get(http, R + "EchoString/novo");
    EXPECT_EQ(admitted.status, 200) << admitted.body;
    EXPECT_EQ(metric("syncservice_sessions_evicted_total"), "1");
    EXPECT_EQ(testnet::get(http, R + "EchoString/x", {pragma(ids[1])}).status, 403);
    EXPECT_EQ(testnet::get(http, R + "EchoString/x", {pragma(ids[0])}).status, 200);
    EXPECT_EQ(testnet::get(http, R + "EchoString/x", {pragma(ids[2])}).status, 200);
    EXPECT_TRUE(eventually([&] { return databaseSessions() == 20; })) << databaseSessions();
}

// A flood of new sessions from one address takes only its share of the table: a device at another
// address keeps its session however long it is idle, and a newcomer from elsewhere still gets one
// (HTTP and TCP), at the flooding address's expense.
TEST_F(Limits, SessionFloodFromOneAddressLeavesOtherAddressesServed) {
    start({{"max-sessions", "20"}, {"session-evict-idle-ms", "1000"}, {"session-rate-per-address", "0"}});
    const std::string device = "127.0.0.2", flood = "127.0.0.9";
    const std::string mine = testnet::get(http, R + "EchoString/d", {}, device).session();
    ASSERT_FALSE(mine.empty());
    std::this_thread::sleep_for(1200ms);  // idle past the grace, as a device between syncs

    // The flood fills the free places, then can only take its own idle sessions' places.
    // At least 3 s, and on a slow machine (every new session opens a database connection) until
    // the free places are filled and one of the flood's sessions has given way, at most 30 s.
    std::map<int, int> statuses;
    const auto start = std::chrono::steady_clock::now();
    for (auto now = start; now < start + 30s && (now < start + 3s || statuses[200] < 21);
         now = std::chrono::steady_clock::now()) {
        ++statuses[testnet::get(http, R + "EchoString/f", {}, flood).status];
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(statuses[200], 19);
    EXPECT_GE(std::stoi(metric("syncservice_sessions_evicted_total")), 1) << "the flood's own sessions gave way";
    EXPECT_EQ(metric("syncservice_open_sessions"), "20");

    const auto again = testnet::get(http, R + "EchoString/ainda", {pragma(mine)}, device);
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.body, R"({"result":["ainda"]})");
    // Newcomers at other addresses: the flooding address holds more than its share.
    const auto newcomer = testnet::get(http, R + "EchoString/novo", {}, "127.0.0.3");
    EXPECT_EQ(newcomer.status, 200) << newcomer.body;
    EXPECT_FALSE(newcomer.session().empty());
    Connection t(tcp, false, "127.0.0.4");
    t.send(R"({"method":"EchoString","params":["tcp"]})" "\n");
    EXPECT_EQ(t.readLine(), R"({"result":["tcp"]})");
    EXPECT_EQ(testnet::get(http, R + "EchoString/x", {pragma(mine)}, device).status, 200);
    EXPECT_EQ(testnet::get(http, R + "EchoString/x", {pragma(newcomer.session())}, "127.0.0.3").status, 200);
    EXPECT_EQ(metric("syncservice_open_sessions"), "20");
}

// One address opens new sessions at a bounded rate: past its allowance HTTP answers 429 with
// Retry-After, TCP the same error line before closing; other addresses are not held back, and the
// address is served again once the wait has passed.
TEST_F(Limits, NewSessionsPerAddressAreRateLimited) {
    start({{"max-sessions", "100"}, {"session-rate-per-address", "2"}});  // bursts of 20
    const std::string busy = "127.0.0.5";
    const auto began = std::chrono::steady_clock::now();
    int admitted = 0;
    testnet::Response refused;
    for (int i = 0; i < 60; ++i) {
        Connection k(http, false, busy);
        auto r = k.request("GET", R + "EchoString/s");
        if (r.status != 200) {
            refused = std::move(r);
            break;
        }
        ++admitted;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(admitted, 20);
    EXPECT_LE(admitted, 21 + static_cast<int>(2 * elapsed));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, R"({"error":"too many new sessions from this address; try again in 1 s"})");
    EXPECT_EQ(refused.header("retry-after"), "1");
    EXPECT_EQ(refused.session(), "");

    // TCP from the same address: at the latest once the little that grew back is spent.
    std::string line;
    for (int i = 0; i < 5 && line.rfind(R"({"error")", 0) != 0; ++i) {
        Connection t(tcp, false, busy);
        t.send(R"({"method":"EchoString","params":["tcp"]})" "\n");
        line = t.readLine();
        if (line.rfind(R"({"error")", 0) == 0) {
            EXPECT_TRUE(t.waitClosed(2s));
        }
    }
    EXPECT_EQ(line, R"({"error":"too many new sessions from this address; try again in 1 s"})");
    EXPECT_GE(std::stoi(metric("syncservice_sessions_rate_limited_total")), 2);

    EXPECT_EQ(testnet::get(http, R + "EchoString/outro", {}, "127.0.0.6").status, 200) << "another address";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(testnet::get(http, R + "EchoString/depois", {}, busy).status, 200) << "after Retry-After";
}

// A request whose body end the server cannot find as the client means it is refused and the
// connection closed, so nothing after it is read as a request of its own.
TEST_F(Limits, TransferCodingsOtherThanChunkedAreRefused) {
    start();
    const std::string smuggled = "GET " + R + "EchoString/smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char* name;
        std::string headers;
        std::string body;
    };
    const Case cases[] = {
        {"gzip", "Transfer-Encoding: gzip\r\n", smuggled},
        {"chunked not last", "Transfer-Encoding: chunked, gzip\r\n", smuggled},
        {"coding before chunked", "Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n" + smuggled},
        {"two codings", "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", smuggled},
        {"length beside chunked", "Transfer-Encoding: chunked\r\nContent-Length: " + std::to_string(smuggled.size() + 5) + "\r\n",
         "0\r\n\r\n" + smuggled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection k(http);
        k.send("POST " + R + "%22EchoString%22 HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n" + c.body);
        const auto r = k.read(5s);
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(r.body.find("smuggled"), std::string::npos);
        EXPECT_TRUE(k.waitClosed(5s)) << "a second answer or an open connection";
    }
    // Chunked alone is read as it should be.
    Connection k(http);
    k.send("POST " + R + "%22EchoString%22 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n\"abc\"\r\n0\r\n\r\n");
    const auto ok = k.read(5s);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"result":["abc"]})");
}

// A NUL inside a device's text is refused before anything runs, over every road a text takes.
TEST_F(Limits, NulInsideAValueIsRefusedBeforeAnythingRuns) {
    start();
    const std::string refusal = R"({"error":"a text value holds a NUL character (\\u0000); nothing was run"})";
    auto r = testnet::get(http, R + "EchoString/2001%00junk");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, refusal);
    Connection k(http);
    r = k.request("POST", R + "%22EchoString%22", {}, R"("2001\u0000junk")");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, refusal);
    const std::string counted = upload::document(
        "utInventario_conferido", "Inventario_conferido",
        {upload::Object("utInventario_conferido.TInventario_conferido", {{"FNreg", ""}, {"FQuantidade", "1"}})
             .json("FCd_Produto", R"("2001\u0000junk")")
             .text("FNr_Inventario", "1")});
    r = k.request("POST", R + "%22SincronizarInventario%22", {}, counted);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, refusal);
    Connection t(tcp);
    t.send(R"({"method":"EchoString","params":["2001\u0000junk"]})" "\n");
    EXPECT_EQ(t.readLine(), refusal);
    EXPECT_EQ(log().find("receber conferência de inventário"), std::string::npos) << "the upload ran";
}

// CR, LF and other controls from a device never start a line of their own in the log.
TEST_F(Limits, DeviceTextCannotForgeLogLines) {
    start();
    const std::string forged = "13/12/2026 10:00:00 - Erro: Processo Finalizado.";
    Connection t(tcp);
    t.send(R"({"method":"P_Gera_Log","params":["linha\r\n)" + forged + R"(\u001b[2J\u0000fim"]})" "\n");
    EXPECT_EQ(t.readLine(), R"({"error":"a text value holds a NUL character (\\u0000); nothing was run"})");
    t.send(R"({"method":"P_Gera_Log","params":["linha\r\n)" + forged + R"(\u001b[2J\u0085fim"]})" "\n");
    EXPECT_EQ(t.readLine(), R"({"result":[]})");
    t.send(R"({"method":"Checa_Parametro","params":["NAO_HA\r\n)" + forged + R"(",false]})" "\n");
    EXPECT_EQ(t.readLine(), R"({"result":[""]})");
    const auto text = log();
    EXPECT_NE(text.find(" - Erro: linha  " + forged + " [2J fim\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" - Erro: Parâmetro não encontrado : \"NAO_HA  " + forged + "\"\r\n"), std::string::npos) << text;
    EXPECT_EQ(countOf(text, "\n13/12/2026 10:00:00"), 0u);
    EXPECT_EQ(countOf(text, "\r"), countOf(text, "\r\n"));
}

// The bytes of request bodies read at once are bounded for the whole process.
TEST_F(Limits, BodiesBeyondTheProcessBudgetAreRefused) {
    start({{"max-body-bytes", std::to_string(4 << 20)}, {"body-budget-bytes", std::to_string(8 << 20)}});
    // Both readers hold their share once the server has asked for their bodies (100 Continue).
    const std::string big = "POST " + R + "%22EchoString%22 HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                            std::to_string(4 << 20) + "\r\n\r\n";
    auto a = std::make_unique<Connection>(http);
    Connection b(http);
    for (Connection* k : {a.get(), &b}) {
        k->send(big);
        ASSERT_EQ(k->readLine(10s).rfind("HTTP/1.1 100", 0), 0u);
        ASSERT_EQ(k->readLine(10s), "\r");
    }
    const std::string busy = R"({"error":"the server is reading too many request bodies at once; try again later"})";
    {
        Connection c(http);
        const auto r = c.request("POST", R + "%22EchoString%22", {}, R"("abc")");
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.body, busy);
    }
    Connection t(tcp);
    t.send(R"({"method":"EchoString","params":["abc"]})" "\n");
    EXPECT_EQ(t.readLine(), busy);
    EXPECT_GE(std::stoi(metric("syncservice_bodies_refused_total")), 2);

    // A reader that goes away gives its share back.
    a.reset();
    EXPECT_TRUE(eventually([&] {
        Connection c(http);
        return c.request("POST", R + "%22EchoString%22", {}, R"("abc")").body == R"({"result":["abc"]})";
    }));
    b.send("\"" + std::string((4 << 20) - 2, 'y') + "\"");
    EXPECT_EQ(b.read().status, 200);
}

// RemoveArquivo empties only folders of the service's own and the mapped ERP folders, with links
// resolved; a link inside is removed, not what it points to.
TEST_F(Limits, RemoveArquivoStaysInsideTheServicesFolders) {
    const fs::path outside = scratch->path() / "outside";
    const fs::path mine = base / "Imagem_Mobile" / "7";
    for (const auto& d : {outside / "sub", mine / "sub", base / "imagens" / "fotos"}) fs::create_directories(d);
    for (const auto& f : {outside / "a.jpg", outside / "sub" / "b.jpg", mine / "a.jpg", mine / "sub" / "c.jpg",
                          base / "imagens" / "fotos" / "d.jpg", base / "LOG.txt"})
        std::ofstream(f) << "x";
    fs::create_directory_symlink(outside, base / "imagens" / "link");
    fs::create_symlink(outside / "a.jpg", mine / "link.jpg");
    std::ofstream(scratch->path() / "users") << "erp:" << testnet::cryptHash("s3nha") << "\n";
    start({{"auth-users-file", (scratch->path() / "users").string()}});
    const std::string id =
        testnet::get(http, R + "EchoString/a", {{"Authorization", testnet::basic("erp:s3nha")}}).session();
    ASSERT_FALSE(id.empty());
    auto remove = [&](const std::string& path) {
        std::string json;
        syncservice::appendJsonString(json, path);
        Connection k(http);
        return k.request("POST", R + "%22RemoveArquivo%22", {pragma(id)}, json);
    };
    const std::vector<std::string> refused = {outside.string(), outside.string() + "/sub", "../outside", R"(..\outside)",
                                              R"(Imagem_Mobile\..\..\outside)", R"(\\srv\teste\link)", "/", ".", base.string()};
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        const auto r = remove(path);
        EXPECT_EQ(r.status, 500) << r.body;
        EXPECT_NE(r.body.find("outside the service's folders"), std::string::npos) << r.body;
    }
    EXPECT_TRUE(fs::exists(outside / "a.jpg"));
    EXPECT_TRUE(fs::exists(outside / "sub" / "b.jpg"));
    EXPECT_TRUE(fs::exists(base / "LOG.txt"));

    auto r = remove(R"(Imagem_Mobile\7)");
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(fs::exists(mine / "a.jpg"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mine / "link.jpg"))) << "the link itself is removed";
    EXPECT_TRUE(fs::exists(outside / "a.jpg")) << "not what it points to";
    EXPECT_TRUE(fs::exists(mine / "sub" / "c.jpg"));
    r = remove(R"(\\srv\teste\fotos)");
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(fs::exists(base / "imagens" / "fotos" / "d.jpg"));
}

}  // namespace
}  // namespace syncservice::net
