// TServerMethods1 behind the real server container, against the stand-in ERP: one module and one
// database connection per session, the helpers over HTTP and TCP, and the container's life cycle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "common/log.h"
#include "common/settings.h"
#include "db/db.h"
#include "http_client.h"
#include "net/metrics.h"
#include "net/remote_server.h"
#include "net/server_container.h"
#include "server/server_methods.h"
#include "standin_db.h"
#include "test_support.h"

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
using testsupport::standInAvailable;
using testsupport::standInValues;

// Base path of every REST call in this file; the method name and its slash-separated arguments are
// appended to it.
const std::string R = "/datasnap/rest/TServerMethods1/";

// Fixture for the container tests. Each test gets its own run name, temporary base directory,
// settings and shared connection values, plus an admin connection that seeds and deletes rows and
// counts the server's database sessions. No container exists until a test calls start(), so a test
// can change settings or values first.
class Container : public testing::Test {
protected:
    void SetUp() override {
        if (!standInAvailable()) GTEST_SKIP() << testsupport::kStandInMissing;
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id and up to 30 characters of the test name give each run a distinct
        // directory, connection name, TESTE_SYNC RODADA value and PARAMETRO key prefix.
        run = "ssnet_" + std::to_string(::getpid()) + "_" + name.substr(0, 30);
        root = fs::temp_directory_path() / run;
        // Clears anything left by an earlier run with the same process id and test name before the
        // image folder is recreated.
        fs::remove_all(root);
        fs::create_directories(root / "imagens");
        settings.setBaseDir(root);
        // Our connections carry a name of their own, so the test can count them in the database.
        settings.set("odbc-extra", testsupport::namedConnections(run));
        // Maps the share prefix onto the local image folder, so RemoveArquivo on a share path
        // reaches files the test created under root.
        settings.set("path-map", R"(\\srv\teste=)" + (root / "imagens").string());
        values.set(standInValues());
        // The log lives under root, so log() reads only this run's file and TearDown's remove_all
        // deletes it.
        setLogBaseDir(root);
        // Opened apart from the server's settings; it seeds and cleans up rows and counts the
        // sessions that carry the run's name.
        admin = testsupport::openStandIn();
    }
    void TearDown() override {
        // The container is destroyed before cleanup, so no session of this test still holds a
        // connection while the run's rows are deleted.
        container.reset();
        if (admin) {
            admin->execute("DELETE FROM TESTE_SYNC WHERE RODADA = ?", {db::Value::text(run)});
            // The LIKE pattern run + "%" matches keys such as run + "_A" inserted by
            // ChecaParametroPrefersTheLongValue.
            admin->execute("DELETE FROM PARAMETRO WHERE CHAVE LIKE ?", {db::Value::text(run + "%")});
        }
        fs::remove_all(root);
    }

    // Builds the container from the current settings and restarts it with the port text "0". The
    // bound HTTP and TCP ports are then read back, and PortsFollowThePortText shows both come back
    // nonzero.
    void start() {
        container = std::make_unique<ServerContainer>(settings, values);
        container->restart("0");
        http = container->httpPort();
        tcp = container->tcpPort();
    }

    // Database sessions opened by this test's server.
    long long databaseSessions() { return testsupport::connectionsNamed(*admin, run); }

    // Rereads the whole file on each call, so every call sees the lines written since the previous
    // one.
    std::string log() const { return readFile(logFilePath()); }

    std::string run;
    fs::path root;
    Settings settings;
    SharedConnectionValues values;
    std::unique_ptr<db::Connection> admin;
    std::unique_ptr<ServerContainer> container;
    // Zero until start() fills them.
    std::uint16_t http = 0, tcp = 0;
};

TEST_F(Container, EchoStringOpensASessionWithItsOwnConnection) {
    start();
    const auto r = testnet::get(http, R + "EchoString/abc");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"result":["abc"]})");
    const std::string id = r.session();
    ASSERT_FALSE(id.empty());
    // Polled, because the count comes from the database through the admin connection and may lag
    // the HTTP answer.
    EXPECT_TRUE(eventually([&] { return databaseSessions() == 1; }));
    const std::string text = log();
    const auto creating = text.find(" - Erro: ServerMethods - Criando FDPrincipal\r\n");
    const auto connected = text.find(" - Erro: ServerMethods - FDPrincipal conectado\r\n");
    EXPECT_NE(creating, std::string::npos) << text;
    EXPECT_NE(connected, std::string::npos) << text;
    // The module logs its creation before its connection succeeds.
    EXPECT_LT(creating, connected);
    // The id reused reaches the same module: no second module, no second connection.
    EXPECT_EQ(testnet::get(http, R + "ReverseString/abc", {pragma(id)}).body, R"({"result":["cba"]})");
    EXPECT_EQ(countOf(log(), "Criando FDPrincipal"), 1u);
    EXPECT_EQ(databaseSessions(), 1);
    EXPECT_EQ(container->server().sessions().size(), 1u);
    // An id the server never issued is refused with 403 instead of opening a new session.
    EXPECT_EQ(testnet::get(http, R + "EchoString/abc", {pragma("1.2.3")}).status, 403);
    // Stopping closes the session's connection.
    container->stop();
    // Polled: the backends leave the database only once their connections have closed.
    EXPECT_TRUE(eventually([&] { return databaseSessions() == 0; }));
}

// Twenty clients each send ten requests over one keep-alive connection without a session id, so
// every request opens a new session. Only answers with the expected body contribute an id, so any
// failed request brings the set below 200.
TEST_F(Container, TwoHundredParallelSessionsHoldTwoHundredConnections) {
    start();
    std::vector<std::future<std::vector<std::string>>> clients;
    for (int c = 0; c < 20; ++c) {
        clients.push_back(std::async(std::launch::async, [&] {
            std::vector<std::string> ids;
            Connection conn(http);
            for (int i = 0; i < 10; ++i) {
                const auto r = conn.request("GET", R + "EchoString/" + std::to_string(i));
                if (r.body == "{\"result\":[\"" + std::to_string(i) + "\"]}") ids.push_back(r.session());
            }
            return ids;
        }));
    }
    std::set<std::string> ids;
    for (auto& c : clients)
        for (auto& id : c.get()) ids.insert(id);
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(container->server().sessions().size(), 200u);
    // The gauge is polled because it may update after the responses have been sent.
    EXPECT_TRUE(eventually([&] { return container->server().metrics().openDatabaseConnections == 200; }));
    EXPECT_EQ(databaseSessions(), 200);
    EXPECT_EQ(countOf(log(), "FDPrincipal conectado"), 200u);
    container->stop();
    EXPECT_TRUE(eventually([&] { return databaseSessions() == 0; }));
}

// Session a inserts inside an open transaction; a counts its own row while b sees nothing until a
// commits.
TEST_F(Container, AnUncommittedWriteIsInvisibleToAnotherSession) {
    start();
    const std::string a = testnet::get(http, R + "EchoString/a").session();
    const std::string b = testnet::get(http, R + "EchoString/b").session();
    // Returns -1 when withModule finds no module for the id, which also fails the EXPECT.
    auto rowsSeenBy = [&](const std::string& id) {
        long long n = -1;
        EXPECT_TRUE(container->server().sessions().withModule(id, [&](server::RemoteModule& m) {
            // Queries through the session's own connection, so the count reflects that
            // connection's transaction.
            db::Query q(static_cast<server::TServerMethods1&>(m).FDConnection());
            q.setSql("SELECT COUNT(*) N FROM TESTE_SYNC WHERE RODADA = ?");
            q.bind(run);
            q.open();
            n = *q.value(0, "N").asInteger();
        }));
        return n;
    };
    ASSERT_TRUE(container->server().sessions().withModule(a, [&](server::RemoteModule& m) {
        db::Connection& c = static_cast<server::TServerMethods1&>(m).FDConnection();
        c.startTransaction();
        c.execute("INSERT INTO TESTE_SYNC (RODADA, TEXTO) VALUES (?, 'pendente')", {db::Value::text(run)});
    }));
    EXPECT_EQ(rowsSeenBy(a), 1);
    EXPECT_EQ(rowsSeenBy(b), 0);
    ASSERT_TRUE(container->server().sessions().withModule(a, [&](server::RemoteModule& m) {
        static_cast<server::TServerMethods1&>(m).FDConnection().commit();
    }));
    EXPECT_EQ(rowsSeenBy(b), 1);
}

TEST_F(Container, AnExpiredSessionReleasesItsConnection) {
    // A 400 ms timeout lets the session expire during the second poll below.
    settings.set("session-timeout-ms", "400");
    start();
    const std::string id = testnet::get(http, R + "EchoString/a").session();
    EXPECT_TRUE(eventually([&] { return databaseSessions() == 1; }));
    // The first poll sees the session's connection; this one waits for expiry to close it.
    EXPECT_TRUE(eventually([&] { return databaseSessions() == 0; }));
    // The backend goes as the connection closes; the gauge follows once the module is gone.
    EXPECT_TRUE(eventually([&] { return container->server().metrics().openDatabaseConnections == 0; }))
        << container->server().metrics().openDatabaseConnections;
    const auto r = testnet::get(http, R + "EchoString/a", {pragma(id)});
    EXPECT_EQ(r.status, 403);
    // rfind at position 0 checks that the body starts with the SessionExpired key.
    EXPECT_EQ(r.body.rfind("{\"SessionExpired\":", 0), 0u);
}

// A wrong password leaves the module without a database: helpers still answer, the failure is
// logged without the password, and a query fails.
TEST_F(Container, ASessionWithoutDatabaseStillAnswers) {
    auto wrong = values.snapshot();
    wrong.vSenha = "not-the-password";
    values.set(wrong);
    start();
    auto r = testnet::get(http, R + "EchoString/abc");
    EXPECT_EQ(r.body, R"({"result":["abc"]})");
    EXPECT_NE(log().find(" - Erro: Problema ao se conectar no banco de dados - FDConnection! Erro: "), std::string::npos) << log();
    EXPECT_EQ(log().find("not-the-password"), std::string::npos);
    // A query connects on demand, and fails here with the database's error.
    r = testnet::get(http, R + "ProximoCodigo/SEQ_TESTE_SYNC", {pragma(r.session())});
    EXPECT_EQ(r.status, 500);
    // The health endpoint reports 503 while this session's connection is down.
    EXPECT_EQ(testnet::get(http, "/health").status, 503);
}

TEST_F(Container, ProximoCodigoGivesIncreasingValuesAndChecksTheName) {
    start();
    const std::string id = testnet::get(http, R + "EchoString/a").session();
    auto next = [&] {
        const auto r = testnet::get(http, R + "ProximoCodigo/SEQ_TESTE_SYNC", {pragma(id)});
        EXPECT_EQ(r.body.rfind("{\"result\":[\"", 0), 0u) << r.body;
        // substr(12) skips the 12 characters of {"result":[" and stoll stops at the closing quote,
        // e.g. {"result":["42"]} gives 42.
        return std::stoll(r.body.substr(12));
    };
    const long long first = next(), second = next();
    EXPECT_GT(second, first);
    // Each name breaks the allowed form (separator and spaces, leading digit, quote, too many
    // dots, empty) and is rejected before any SQL with "invalid sequence name".
    for (const std::string bad : {"SEQ_TESTE_SYNC%3B%20DROP%20TABLE%20TESTE_SYNC", "1SEQ", "SEQ'", "a.b.c", ""}) {
        const auto r = testnet::get(http, R + "ProximoCodigo/" + bad + "/", {pragma(id)});
        EXPECT_EQ(r.status, 500) << bad;
        EXPECT_NE(r.body.find("invalid sequence name"), std::string::npos) << r.body;
    }
    // A well-formed name for a missing sequence passes the check and fails in the database.
    EXPECT_EQ(testnet::get(http, R + "ProximoCodigo/SEQ_QUE_NAO_EXISTE", {pragma(id)}).status, 500);
    EXPECT_GT(next(), second);  // the session survives every error
}

// Key _A has both values, _B only the short one, and _C is never inserted.
TEST_F(Container, ChecaParametroPrefersTheLongValue) {
    admin->execute("INSERT INTO PARAMETRO (CHAVE, VALOR, VALOR_LONGO, DS_PARAMETRO) VALUES (?, 'curto', 'longo', 'x')",
                   {db::Value::text(run + "_A")});
    admin->execute("INSERT INTO PARAMETRO (CHAVE, VALOR, VALOR_LONGO, DS_PARAMETRO) VALUES (?, 'so curto', NULL, 'x')",
                   {db::Value::text(run + "_B")});
    start();
    const std::string id = testnet::get(http, R + "EchoString/a").session();
    // A trailing slash and an explicit null third argument are both accepted.
    EXPECT_EQ(testnet::get(http, R + "Checa_Parametro/" + run + "_A/false/", {pragma(id)}).body, R"({"result":["longo"]})");
    EXPECT_EQ(testnet::get(http, R + "Checa_Parametro/" + run + "_B/false", {pragma(id)}).body, R"({"result":["so curto"]})");
    // A missing key gives an empty result and a log line naming the key.
    EXPECT_EQ(testnet::get(http, R + "Checa_Parametro/" + run + "_C/false/null/", {pragma(id)}).body, R"({"result":[""]})");
    EXPECT_NE(log().find("Parâmetro não encontrado : \"" + run + "_C\""), std::string::npos) << log();
    // A quote in the key is a value, not SQL.
    EXPECT_EQ(testnet::get(http, R + "Checa_Parametro/x'%20OR%20'1'='1/false", {pragma(id)}).body, R"({"result":[""]})");
    // The old store: one column per parameter.
    EXPECT_EQ(testnet::get(http, R + "Checa_Parametro/NO_EMPRESA/true", {pragma(id)}).body,
              R"({"result":["Distribuidora Castelo Verde"]})");
    // A column that does not exist in the old store gives an empty result and its own log line.
    EXPECT_EQ(testnet::get(http, R + "Checa_Parametro/NAO_EXISTE/true", {pragma(id)}).body, R"({"result":[""]})");
    EXPECT_NE(log().find("O parâmetro NAO_EXISTE não existe!"), std::string::npos);
}

// Without a users file the call is refused with 403 and the files stay. The container is reset so
// that the next start() reads the new auth setting.
TEST_F(Container, RemoveArquivoNeedsAnAuthenticatedSession) {
    fs::create_directories(root / "imagens" / "fotos" / "sub");
    for (const char* f : {"a.jpg", "b.png", "sub/c.jpg"}) std::ofstream(root / "imagens" / "fotos" / f) << "x";
    start();
    auto r = testnet::get(http, R + "RemoveArquivo/%5C%5Csrv%5Cteste%5Cfotos");
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(fs::exists(root / "imagens" / "fotos" / "a.jpg"));
    container.reset();

    // With a users file, an authenticated session may empty the folder (files only, not below).
    std::ofstream(root / "users") << "erp:" << testnet::cryptHash("s3nha") << "\n";
    settings.set("auth-users-file", (root / "users").string());
    start();
    r = testnet::get(http, R + "RemoveArquivo/%5C%5Csrv%5Cteste%5Cfotos", {{"Authorization", testnet::basic("erp:s3nha")}});
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, R"({"result":[]})");
    EXPECT_FALSE(fs::exists(root / "imagens" / "fotos" / "a.jpg"));
    EXPECT_FALSE(fs::exists(root / "imagens" / "fotos" / "b.png"));
    EXPECT_TRUE(fs::exists(root / "imagens" / "fotos" / "sub" / "c.jpg"));
    // A folder outside the mapping is refused, not guessed.
    r = testnet::get(http, R + "RemoveArquivo/C:%5Cfotos", {pragma(r.session())});
    EXPECT_EQ(r.status, 500);
}

// For each path, Get<path> must answer with the same status and body as GetJSON<path>. The one
// exception: if the body contains "GetJSON", its first occurrence is replaced by "Get", 7 being
// the length of "GetJSON".
TEST_F(Container, ListBuildersAnswerAsTheirWrappers) {
    start();
    const std::string id = testnet::get(http, R + "EchoString/a").session();
    for (const std::string path : {"ListaParametro/VENDAS", "ListaOperador/01012024/1/T/0/0", "ListaCliente/01012024/1/T/0/0"}) {
        const auto wrapper = testnet::get(http, R + "GetJSON" + path, {pragma(id)});
        const auto builder = testnet::get(http, R + "Get" + path, {pragma(id)});
        EXPECT_EQ(builder.status, wrapper.status) << path;
        std::string expected = wrapper.body;
        const auto at = expected.find("GetJSON");
        if (at != std::string::npos) expected.replace(at, 7, "Get");  // an error names the method
        EXPECT_EQ(builder.body, expected) << path;
    }
}

// Over TCP each call is one JSON line and each answer one line, all on one connection and so one
// session, hence one database session. The FormataFone cases show that 10 digits take the area
// code from the number, 8 digits take the second argument, and 9 digits come back unchanged.
TEST_F(Container, HelpersOverTcp) {
    start();
    Connection t(tcp);
    const std::pair<std::string, std::string> calls[] = {
        {R"({"method":"EchoString","params":["abc"]})", R"({"result":["abc"]})"},
        {R"({"method":"ReverseString","params":["abc"]})", R"({"result":["cba"]})"},
        {R"({"method":"FormataFone","params":["1134567890","47"]})", R"({"result":["(11) 3456-7890"]})"},
        {R"({"method":"FormataFone","params":["34567890","47"]})", R"({"result":["(47) 3456-7890"]})"},
        {R"({"method":"FormataFone","params":["345678901","47"]})", R"({"result":["345678901"]})"},
        {R"({"method":"MudaSQL","params":["x","y"]})", R"({"result":[]})"},
        {R"({"method":"P_Gera_Log","params":["linha do teste"]})", R"({"result":[]})"},
        {R"({"method":"Checa_Parametro","params":["COD_CLIENTE_CONSUMIDOR",false,null]})", R"({"result":["1"]})"},
        {R"({"method":"RemoveArquivo","params":["\\\\srv\\teste"]})", R"({"error":"RemoveArquivo is only served to authenticated sessions"})"},
    };
    for (const auto& [line, answer] : calls) {
        t.send(line + "\n");
        EXPECT_EQ(t.readLine(), answer) << line;
    }
    EXPECT_NE(log().find(" - Erro: linha do teste\r\n"), std::string::npos);
    EXPECT_EQ(databaseSessions(), 1);
}

TEST_F(Container, PortsFollowThePortText) {
    container = std::make_unique<ServerContainer>(settings, values);
    // Port text must be plain decimal within 0..65535: empty, letters, trailing letters, a sign,
    // out-of-range values and a leading space are all refused.
    for (const std::string bad : {"", "abc", "21a", "-1", "65536", "999999", " 211"})
        EXPECT_THROW(container->restart(bad), std::invalid_argument) << bad;
    container->restart("0");
    EXPECT_NE(container->httpPort(), 0);
    EXPECT_NE(container->tcpPort(), 0);
    // The port is free again once this container is reset, so the next container can bind it
    // through tcp-port.
    const std::uint16_t free = container->tcpPort();
    container.reset();
    settings.set("tcp-port", std::to_string(free));
    start();
    EXPECT_EQ(tcp, free);
    container.reset();
    settings.set("tcp-port", "0");
    // A tcp-port setting of "0" is refused when the container is built, unlike the port text "0"
    // passed to restart.
    EXPECT_THROW(ServerContainer(settings, values), std::invalid_argument);
    settings.set("workers", "0");
    // Zero workers is refused at construction as well.
    EXPECT_THROW(ServerContainer(settings, values), std::invalid_argument);
}

}  // namespace
}  // namespace syncservice::net
