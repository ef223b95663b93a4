// The syncservice binary as devices meet it: started with a configuration file, answering the
// helpers over HTTP (REST mapping) and TCP (one JSON request per line), stopped with SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "db/db.h"
#include "http_client.h"
#include "standin_db.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testnet::Connection;
using testnet::pragma;
using testsupport::countOf;
using testsupport::env;
using testsupport::readFile;
using namespace syncservice;

// Prefix of every REST call: the method name and its slash-separated parameters follow, so R +
// "EchoString/abc" calls EchoString with "abc".
const std::string R = "/datasnap/rest/TServerMethods1/";

// The service running for the whole suite: starting it costs a start-up connection.
class Service : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testsupport::standInAvailable()) return;
        scratch = std::make_unique<testsupport::ScratchDir>("ssnete2e");
        root = scratch->path();
        // Two ports are reserved: SetUp uses port for HTTP and port + 1 for the TCP transport, and
        // the configuration written next receives port.
        port = testsupport::freePortPair();
        testsupport::writeFile(root / "base" / "Pexallk32.dll",
                               testsupport::plainConfiguration(env("SYNCSERVICE_TEST_USER"), env("SYNCSERVICE_TEST_PASSWORD"),
                                                               env("SYNCSERVICE_TEST_DATABASE"), port));
        service = std::make_unique<testsupport::Process>();
        service->spawn({SYNCSERVICE_BINARY, "--base-dir", (root / "base").string(), "--system-dir",
                        (root / "no-system-dir").string()},
                       root / "output.txt");
        // Serving once the HTTP port answers.
        const auto until = Clock::now() + 30s;
        // The wait ends at the first accepted connection, after 30 seconds, or once service->pid
        // is no longer positive; nothing is asserted here, so a service that never answers shows
        // up in SetUp's pid check or in the tests' own requests.
        while (Clock::now() < until && service->pid > 0) {
            try {
                // The constructor throws while nothing listens on the port; the probe is destroyed
                // right after the break.
                Connection probe(static_cast<std::uint16_t>(port));
                break;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(50ms);
            }
        }
    }

    static void TearDownTestSuite() {
        // The Process is released before the ScratchDir that holds its base folder and output.txt.
        service.reset();
        scratch.reset();
    }

    void SetUp() override {
        // This check must come first, because service is null when SetUpTestSuite returned early.
        if (!testsupport::standInAvailable()) GTEST_SKIP() << testsupport::kStandInMissing;
        ASSERT_GT(service->pid, 0) << readFile(root / "output.txt");
        http = static_cast<std::uint16_t>(port);
        tcp = static_cast<std::uint16_t>(port + 1);
    }

    // Concatenates every file under base/LOG; directory_iterator gives no fixed order, so callers
    // only search or count in the result.
    std::string log() const {
        std::string all;
        for (const auto& e : fs::directory_iterator(root / "base" / "LOG")) all += readFile(e.path());
        return all;
    }

    // Wraps one JSON value as the service's reply, e.g. body("\"cba\"") gives {"result":["cba"]}.
    static std::string body(const std::string& json) { return "{\"result\":[" + json + "]}"; }

    static inline std::unique_ptr<testsupport::ScratchDir> scratch;
    static inline fs::path root;
    static inline int port = 0;
    static inline std::unique_ptr<testsupport::Process> service;
    std::uint16_t http = 0, tcp = 0;
};

TEST_F(Service, EchoStringOpensASessionThatCanBeReused) {
    const auto r = testnet::get(http, R + "EchoString/abc");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"result":["abc"]})");
    const std::string id = r.session();
    ASSERT_FALSE(id.empty()) << r.header("pragma");
    // 1,200,000 ms is a session lifetime of 20 minutes.
    EXPECT_EQ(r.sessionExpiresMs(), 1'200'000);
    const auto before = log();
    EXPECT_EQ(testnet::get(http, R + "ReverseString/abc/", {pragma(id)}).body, R"({"result":["cba"]})");
    // The reused id reaches the session's module: no module is created for it.
    const auto after = log();
    // Equal counts of the module-creation line before and after show the reused session created no
    // new module.
    EXPECT_EQ(countOf(after, "Criando FDPrincipal"), countOf(before, "Criando FDPrincipal"));
    const auto unknown = testnet::get(http, R + "EchoString/abc", {pragma("1.2.3")});
    EXPECT_EQ(unknown.status, 403);
    // rfind(prefix, 0) == 0 is a prefix test: the body must start with a SessionExpired object.
    EXPECT_EQ(unknown.body.rfind("{\"SessionExpired\":", 0), 0u);
}

// The cases of FormataFone and ReverseString, and the calls that reach the database, over both
// transports: each row is (method, parameters as path segments, JSON parameters, JSON result).
struct Call {
    // path is the HTTP form with percent-encoding, params the TCP form; result is the bare JSON
    // value that body() wraps.
    std::string method, path, params, result;
};

// The percent-encoded row reverses "São" to "oãS", so reversal keeps the two-byte character whole;
// FormataFone rows show ten or eleven digits keeping their own area code, eight digits taking the
// second parameter 47, and nine digits returned unchanged.
std::vector<Call> helperCalls() {
    return {
        {"ReverseString", "abc", R"(["abc"])", R"("cba")"},
        {"ReverseString", "S%C3%A3o", "[\"S\xC3\xA3o\"]", "\"o\xC3\xA3S\""},
        {"FormataFone", "1134567890/47", R"(["1134567890","47"])", R"("(11) 3456-7890")"},
        {"FormataFone", "11987654321/47", R"(["11987654321","47"])", R"("(11) 9876-54321")"},
        {"FormataFone", "34567890/47", R"(["34567890","47"])", R"("(47) 3456-7890")"},
        {"FormataFone", "345678901/47", R"(["345678901","47"])", R"("345678901")"},
        {"FormataFone", "(11)3456-7890/47", R"(["(11)3456-7890","47"])", R"("(11) 3456-7890")"},
        {"FormataFone", "()3456-7890/47", R"(["()3456-7890","47"])", R"("(47) 3456-7890")"},
        {"FormataFone", "(11)34567890/47", R"(["(11)34567890","47"])", R"("(11) 34567890")"},
        {"EchoString", "", "[]", R"("")"},
    };
}

// Parameter rows of this run, removed again at the end.
struct ParameterRows {
    ParameterRows() {
        db = testsupport::openStandIn();
        // The process id keeps keys of concurrent runs apart, and the destructor's LIKE key%
        // removes both rows.
        key = "SSNETE2E_" + std::to_string(::getpid());
        db->execute("INSERT INTO PARAMETRO (CHAVE, VALOR, VALOR_LONGO) VALUES (?, 'curto', 'longo')", {db::Value::text(key + "_A")});
        db->execute("INSERT INTO PARAMETRO (CHAVE, VALOR, VALOR_LONGO) VALUES (?, 'so curto', NULL)", {db::Value::text(key + "_B")});
    }
    ~ParameterRows() { db->execute("DELETE FROM PARAMETRO WHERE CHAVE LIKE ?", {db::Value::text(key + "%")}); }
    // VALOR_LONGO before VALOR; VALOR when VALOR_LONGO is empty; "" for a missing key.
    std::vector<Call> calls() const {
        // The _A row sends a third, null JSON parameter over TCP while its HTTP path has two
        // segments; both must give "longo".
        return {
            {"Checa_Parametro", key + "_A/false", "[\"" + key + "_A\",false,null]", R"("longo")"},
            {"Checa_Parametro", key + "_B/false", "[\"" + key + "_B\",false]", R"("so curto")"},
            {"Checa_Parametro", key + "_C/false", "[\"" + key + "_C\",false]", R"("")"},
        };
    }
    std::unique_ptr<db::Connection> db;
    std::string key;
};

TEST_F(Service, HelpersOverHttp) {
    ParameterRows rows;
    Connection c(http);
    std::string id;
    auto calls = helperCalls();
    for (const auto& k : rows.calls()) calls.push_back(k);
    for (const auto& k : calls) {
        // A trailing slash is added only after non-empty parameters, so the EchoString row
        // requests R + "EchoString/".
        const auto r = c.request("GET", R + k.method + "/" + k.path + (k.path.empty() ? "" : "/"),
                                 id.empty() ? std::vector<std::pair<std::string, std::string>>{} : std::vector{pragma(id)});
        EXPECT_EQ(r.body, body(k.result)) << k.method << " " << k.path;
        if (id.empty()) id = r.session();
    }
    // The missing _C key must be logged as well as answered with "".
    EXPECT_NE(log().find("Parâmetro não encontrado : \"" + rows.key + "_C\""), std::string::npos);
    long long last = -1;
    for (int i = 0; i < 3; ++i) {
        const auto r = c.request("GET", R + "ProximoCodigo/SEQ_TESTE_SYNC/", {pragma(id)});
        ASSERT_EQ(r.body.rfind("{\"result\":[\"", 0), 0u) << r.body;
        // substr(12) skips the 12 characters of {"result":[" and stoll stops at the closing quote.
        const long long v = std::stoll(r.body.substr(12));
        // Each of the three values must be strictly greater than the one before.
        EXPECT_GT(v, last);
        last = v;
    }
    // The encoded space makes the sequence name "SEQ_TESTE_SYNC x", which HTTP answers with status
    // 500.
    EXPECT_EQ(c.request("GET", R + "ProximoCodigo/SEQ_TESTE_SYNC%20x", {pragma(id)}).status, 500);
}

TEST_F(Service, HelpersOverTcp) {
    ParameterRows rows;
    Connection t(tcp);
    auto calls = helperCalls();
    for (const auto& k : rows.calls()) calls.push_back(k);
    for (const auto& k : calls) {
        // One request per line, ended by a newline; each is answered by exactly one line read back
        // in order.
        t.send("{\"method\":\"" + k.method + "\",\"params\":" + k.params + "}\n");
        EXPECT_EQ(t.readLine(), body(k.result)) << k.method << " " << k.params;
    }
    long long last = -1;
    for (int i = 0; i < 3; ++i) {
        t.send(R"({"method":"ProximoCodigo","params":["SEQ_TESTE_SYNC"]})" "\n");
        const std::string line = t.readLine();
        ASSERT_EQ(line.rfind("{\"result\":[\"", 0), 0u) << line;
        const long long v = std::stoll(line.substr(12));
        EXPECT_GT(v, last);
        last = v;
    }
    t.send(R"({"method":"ProximoCodigo","params":["1; DROP"]})" "\n");
    // The same kind of bad name that HTTP answers with 500 comes back over TCP as an error object
    // with this prefix.
    EXPECT_EQ(t.readLine().rfind("{\"error\":\"invalid sequence name", 0), 0u);
}

// Relies on gtest running tests in declaration order; shuffled runs would stop the service before
// other tests.
TEST_F(Service, StopsWithinASecondOfSigterm) {
    // Runs last: the suite's service ends here.
    Connection idle(http);
    Connection t(tcp);
    t.send(R"({"method":"EchoString","params":["x"]})" "\n");
    EXPECT_EQ(t.readLine(), R"({"result":["x"]})");
    service->signal(SIGTERM);
    // An empty optional means the process had not exited within 1000 ms.
    const auto status = service->waitExit(1000ms);
    ASSERT_TRUE(status.has_value()) << "still running one second after SIGTERM";
    EXPECT_EQ(*status, 0) << readFile(root / "output.txt");
    // Both clients must see their connections closed within a second of the exit.
    EXPECT_TRUE(idle.waitClosed(1s));
    EXPECT_TRUE(t.waitClosed(1s));
}

}  // namespace
