// The transports over real sockets on loopback, serving a small module of the tests' own: the
// REST mapping, sessions and their expiry, per-session ordering, limits, authentication, TLS,
// health and metrics, and the TCP framing.
#include <crypt.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "http_client.h"
#include "test_support.h"
#include "net/metrics.h"
#include "net/remote_server.h"
#include "server/catalogue.h"

namespace syncservice::net {
namespace {

using namespace std::chrono_literals;
using server::JsonValue;
using server::Stream;
using testnet::Connection;
using testnet::pragma;
using testsupport::eventually;
using testsupport::ScratchDir;

// What the modules of a test did.
struct Board {
    // created and destroyed are atomic because modules are built and destroyed on server threads
    // while the test reads them; inside and peak are only touched under mutex.
    std::atomic<int> created{0}, destroyed{0};
    std::mutex mutex;
    std::condition_variable cv;
    int inside = 0, peak = 0;
};
// Probe reaches the fixture's Board through this pointer, so every Probe must be created and
// destroyed between SetUp and TearDown of the test that owns it.
Board* board = nullptr;

// The module under test: start() gives the server a factory making one Probe per new session, so
// board counts tell how many sessions got modules.
struct Probe : server::RemoteModule {
    Probe() { ++board->created; }
    ~Probe() override { ++board->destroyed; }

    std::string Echo(const std::string& v) { return v; }
    // calls belongs to this instance, so the number returned shows which module a request reached:
    // 1 means a fresh session, higher means a reused one.
    int Calls() { return ++calls; }
    // Waits until n calls (of any session) are inside at once; false when that does not happen
    // within ms.
    bool Meet(int n, int ms) {
        // All Meet calls share the board, so calls from different sessions and modules see each
        // other here.
        std::unique_lock lock(board->mutex);
        // peak is only ever raised, never lowered, so once n calls have overlapped, every waiting
        // call's predicate holds. Example: three concurrent Meet(3, …) push inside to 1, 2, 3; the
        // third sets peak to 3 and the notify wakes the other two.
        board->peak = std::max(board->peak, ++board->inside);
        board->cv.notify_all();
        // wait_for with a predicate returns false only if peak is still below n after ms. A call
        // that never overlaps with another, as with Meet(2, 300) run alone, waits the full 300 ms
        // and returns false.
        const bool met = board->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return board->peak >= n; });
        // Decremented before returning, so inside counts only calls still waiting, while peak
        // keeps the highest overlap seen.
        --board->inside;
        return met;
    }
    std::string Sleep(int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return "awake";
    }
    // A Stream as the only output: over HTTP it is sent raw as application/octet-stream, and over
    // TCP as a JSON byte array.
    Stream Bytes(const std::string& s) { return {s}; }
    // With an out parameter beside the Stream, the answer is JSON: Size first, then the stream's
    // bytes. For "AB" that is [2,[65,66]].
    Stream Pdf(const std::string& s, std::int64_t& Size) {
        Size = static_cast<std::int64_t>(s.size());
        return {s};
    }
    // code is the length of the JSON text received, and the result is false only for JSON null.
    // Example: {"a":"1"} has 9 characters, giving [9,true].
    bool Upload(const JsonValue& json, std::int64_t& code) {
        code = static_cast<std::int64_t>(json.text.size());
        return !json.isNull();
    }
    // The exception's message becomes the error body, with status 500 over HTTP.
    std::string Fail(const std::string& msg) { throw std::runtime_error(msg); }
    bool Abort() { throw server::AbortError(); }
    std::string Secret(const std::string& v) { return "secret " + v; }

    int calls = 0;
};

// Built once, on first use, by the static lambda. The braced names are the parameter names that
// appear in error messages such as "parameter n expects an integer". Only Secret is marked
// Access::Authenticated.
const server::Catalogue& probeCatalogue() {
    static const server::Catalogue catalogue = [] {
        server::Catalogue c("TProbe");
        c.add("Echo", &Probe::Echo, {"v"});
        c.add("Calls", &Probe::Calls);
        c.add("Meet", &Probe::Meet, {"n", "ms"});
        c.add("Sleep", &Probe::Sleep, {"ms"});
        c.add("Bytes", &Probe::Bytes, {"s"});
        c.add("Pdf", &Probe::Pdf, {"s", "Size"});
        c.add("Upload", &Probe::Upload, {"json", "code"});
        c.add("Fail", &Probe::Fail, {"msg"});
        c.add("Abort", &Probe::Abort);
        c.add("Secret", &Probe::Secret, {"v"}, server::Access::Authenticated);
        return c;
    }();
    return catalogue;
}

// Every REST call of the tests starts with this prefix, which names the class TProbe.
const std::string R = "/datasnap/rest/TProbe/";

class Transport : public testing::Test {
protected:
    // The fixture's board_ is reached through the global pointer. The 60 s timeout is what the
    // expiry header checks as 60000 ms. DifferentSessionsRunInParallel needs at least three calls
    // running at once.
    void SetUp() override {
        board = &board_;
        options.sessionTimeout = 60s;
        options.workers = 8;
    }
    void TearDown() override {
        // The server goes first, so the destructors of its modules still find the board.
        server.reset();
        board = nullptr;
    }
    // Tests set options before calling start. Ports 0 let the system pick free ports, and the
    // ports actually bound are read back.
    void start(HealthProbe health = {}) {
        server = std::make_unique<RemoteServer>(options, probeCatalogue(), [] { return std::make_unique<Probe>(); },
                                                std::move(health));
        server->start(0, 0);
        http = server->httpPort();
        tcp = server->tcpPort();
    }
    Board board_;
    ServerOptions options;
    std::unique_ptr<RemoteServer> server;
    std::uint16_t http = 0, tcp = 0;
};

TEST_F(Transport, AnswersWithResultAndSessionHeader) {
    start();
    const auto r = testnet::get(http, R + "Echo/abc");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"result":["abc"]})");
    EXPECT_EQ(r.header("content-type").rfind("application/json", 0), 0u);
    // session() reads the id the server returned with the answer.
    const std::string id = r.session();
    ASSERT_FALSE(id.empty());
    // Three integers joined by dots.
    EXPECT_EQ(std::count(id.begin(), id.end(), '.'), 2);
    EXPECT_EQ(id.find_first_not_of("0123456789."), std::string::npos);
    // The expiry the server announces, in milliseconds, equals options.sessionTimeout.
    EXPECT_EQ(r.sessionExpiresMs(), 60'000);
    // Every request without an id opens a session of its own, with an id of its own.
    const auto r2 = testnet::get(http, R + "Echo/abc/");
    EXPECT_NE(r2.session(), id);
    EXPECT_EQ(board_.created, 2);
}

TEST_F(Transport, TheSessionIdReachesTheSameModule) {
    start();
    const auto first = testnet::get(http, R + "Calls");
    ASSERT_EQ(first.body, R"({"result":[1]})");
    const std::string id = first.session();
    EXPECT_EQ(testnet::get(http, R + "Calls", {pragma(id)}).body, R"({"result":[2]})");
    EXPECT_EQ(testnet::get(http, R + "Calls", {{"Pragma", "dssession=" + id + ",dssessionexpires=1000"}}).body, R"({"result":[3]})");
    EXPECT_EQ(testnet::get(http, R + "Calls?SESSIONID=" + id).body, R"({"result":[4]})");
    EXPECT_EQ(testnet::get(http, R + "Calls/?sid=" + id).body, R"({"result":[5]})");
    // No id: a new module, counting from 1 again.
    EXPECT_EQ(testnet::get(http, R + "Calls").body, R"({"result":[1]})");
    EXPECT_EQ(board_.created, 2);
    EXPECT_EQ(server->sessions().size(), 2u);
}

TEST_F(Transport, AnUnknownSessionIdIsRefusedWithoutANewSession) {
    start();
    testnet::get(http, R + "Echo/x");
    // The empty id is skipped, leaving a well-formed unknown id and one containing a quote.
    for (const std::string id : {"1.2.3", "", "x\"y"}) {
        if (id.empty()) continue;
        const auto r = testnet::get(http, R + "Echo/x", {pragma(id)});
        EXPECT_EQ(r.status, 403);
        // rfind at 0 checks that the body starts with the SessionExpired key.
        EXPECT_EQ(r.body.rfind(R"({"SessionExpired":")", 0), 0u) << r.body;
        EXPECT_TRUE(r.session().empty());
    }
    EXPECT_EQ(server->sessions().size(), 1u);
    EXPECT_EQ(board_.created, 1);
}

TEST_F(Transport, AnIdleSessionExpiresAndReleasesItsModule) {
    // With a 300 ms timeout and a request every 150 ms, the session outlives its timeout twice
    // over only if each request renews it.
    options.sessionTimeout = 300ms;
    start();
    const std::string id = testnet::get(http, R + "Calls").session();
    // Requests keep it alive past its timeout.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(testnet::get(http, R + "Echo/a", {pragma(id)}).status, 200);
    }
    // Left alone, the reaper ends it and the module goes, without any further request.
    EXPECT_TRUE(eventually([&] { return board_.destroyed == 1; }));
    EXPECT_EQ(server->sessions().size(), 0u);
    EXPECT_EQ(server->metrics().openSessions, 0);
    EXPECT_EQ(testnet::get(http, R + "Echo/a", {pragma(id)}).status, 403);
}

TEST_F(Transport, CallsOfOneSessionNeverOverlap) {
    start();
    const std::string id = testnet::get(http, R + "Echo/a").session();
    // Both calls share one session. If the server runs them one after the other, neither sees the
    // other inside Meet: each waits its 300 ms, returns false, and peak stays 1.
    auto call = [&] { return testnet::get(http, R + "Meet/2/300", {pragma(id)}).body; };
    auto a = std::async(std::launch::async, call), b = std::async(std::launch::async, call);
    EXPECT_EQ(a.get(), R"({"result":[false]})");
    EXPECT_EQ(b.get(), R"({"result":[false]})");
    EXPECT_EQ(board_.peak, 1);
}

TEST_F(Transport, DifferentSessionsRunInParallel) {
    start();
    std::vector<std::future<std::string>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return testnet::get(http, R + "Meet/3/10000").body; }));
    for (auto& c : calls) EXPECT_EQ(c.get(), R"({"result":[true]})");
}

TEST_F(Transport, OutParametersComeBeforeTheReturnValue) {
    start();
    // One connection carries all the requests below.
    Connection c(http);
    // The connectors quote the method for POST/PUT and send JSON values in the body.
    auto r = c.request("POST", R + "%22Upload%22/", {{"Content-Type", "text/plain;charset=UTF-8"}}, R"({"a":"1"})");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"result":[9,true]})");
    // PUT is answered 201. Its _parameters array supplies the arguments, and null gives a text of
    // 4 characters and false: [4,false].
    r = c.request("PUT", R + "%22Upload%22/", {}, R"({"_parameters":[null]})");
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"({"result":[4,false]})");
    // Unquoted, POST and PUT reach the prefixed names, which do not exist here.
    r = c.request("POST", R + "Upload/", {}, "{}");
    EXPECT_EQ(r.status, 404);
    EXPECT_NE(r.body.find("updateUpload"), std::string::npos);
    // GET ignores a body.
    r = c.request("GET", R + "Echo/x", {}, "ignored");
    EXPECT_EQ(r.body, R"({"result":["x"]})");
}

TEST_F(Transport, StreamsFollowTheOneOutputRule) {
    start();
    // %FF is a byte that can never appear in UTF-8, so the path is refused with 400 before Bytes
    // is called.
    auto r = testnet::get(http, R + "Bytes/%25PDF-1.4%00%FF");
    EXPECT_EQ(r.status, 400);  // not UTF-8: refused before any call
    // %25 decodes to '%' and %0A to a newline, so the raw body is "%PDF-1.4\n".
    r = testnet::get(http, R + "Bytes/%25PDF-1.4%0A");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-type"), "application/octet-stream");
    EXPECT_EQ(r.body, "%PDF-1.4\n");
    // Pdf has an out parameter, so the stream comes back in JSON instead of as raw bytes.
    r = testnet::get(http, R + "Pdf/AB");
    EXPECT_EQ(r.header("content-type").rfind("application/json", 0), 0u);
    EXPECT_EQ(r.body, R"({"result":[2,[65,66]]})");
}

TEST_F(Transport, ErrorsAreClearAndTheSessionSurvives) {
    start();
    const std::string id = testnet::get(http, R + "Calls").session();
    // status is the expected code and bodyStart a prefix of the expected body. Several prefixes
    // stop before the closing quote because the message goes on with details.
    struct Case {
        std::string method, target, body;
        int status;
        std::string bodyStart;
    } cases[] = {
        {"GET", R + "Fail/sem%20estoque", "", 500, R"({"error":"sem estoque"})"},
        {"GET", R + "Abort", "", 500, R"({"error":"Operation aborted"})"},
        {"GET", R + "Meet/dois/1", "", 400, R"({"error":"parameter n expects an integer)"},
        {"GET", R + "Echo/a/b", "", 400, R"({"error":"too many parameters for Echo)"},
        {"GET", R + "Nada/a", "", 404, R"({"error":"method Nada not found)"},
        {"GET", "/datasnap/rest/TOutra/Echo/a", "", 404, R"({"error":"class TOutra not found)"},
        {"GET", R + "Echo/%E0%A4", "", 400, R"({"error":"the request path is not valid UTF-8)"},
        {"GET", R + "Echo/%zz", "", 400, R"({"error":"invalid percent-encoding)"},
        {"POST", R + "%22Upload%22", R"({"a":)", 400, R"({"error":"malformed JSON request body)"},
        {"POST", R + "%22Echo%22", R"({"a":1})", 400, R"({"error":"parameter v expects a string)"},
        {"GET", "/index.html", "", 404, R"({"error":"Not found"})"},
        {"GET", "/datasnap/other/x", "", 501, R"({"error":)"},
        {"PATCH", R + "Echo/a", "", 501, R"({"error":"HTTP method not supported"})"},
    };
    // One keep-alive connection with the same session id, so every error case is sent through the
    // same session.
    Connection c(http);
    for (const auto& k : cases) {
        const auto r = c.request(k.method, k.target, {pragma(id)}, k.body);
        EXPECT_EQ(r.status, k.status) << k.target;
        EXPECT_EQ(r.body.rfind(k.bodyStart, 0), 0u) << k.target << " -> " << r.body;
    }
    // The counter reaches 2: no error case touched the module's state or replaced it, and none
    // opened a session.
    EXPECT_EQ(c.request("GET", R + "Calls", {pragma(id)}).body, R"({"result":[2]})");
    EXPECT_EQ(board_.created, 1);
}

TEST_F(Transport, OversizeBodiesAndHeadersAreRefused) {
    // Small limits, so each refusal below can be triggered with a modest request.
    options.maxBodyBytes = 1024;
    options.maxHeaderBytes = 4096;
    options.maxTargetBytes = 512;
    start();
    {
        Connection c(http);
        // 1025 bytes is one over the limit. The 413 is followed by the server closing the
        // connection.
        auto r = c.request("POST", R + "%22Upload%22", {}, std::string(1025, ' '));
        EXPECT_EQ(r.status, 413);
        EXPECT_NE(r.body.find("larger than 1024 bytes"), std::string::npos);
        EXPECT_TRUE(c.waitClosed(2s));
    }
    {
        // A large body refused while it is still coming: the answer arrives all the same.
        Connection c(http);
        // A Content-Length over the limit with only half the body sent: the client still reads a
        // 413.
        c.send("POST " + R + "%22Upload%22 HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\n");
        c.send(std::string(2'000'000, 'x'));
        EXPECT_EQ(c.read().status, 413);
    }
    {
        // Announced as huge, never sent: refused from the header alone.
        Connection c(http);
        // The header alone exceeds the limit, so the 413 comes without waiting for any body.
        c.send("POST " + R + "%22Upload%22 HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n");
        EXPECT_EQ(c.read().status, 413);
    }
    {
        Connection c(http);
        // Three chunks of 0x200 = 512 bytes each. Every chunk fits, but the 1536 decoded bytes
        // exceed the 1024 limit, so the total is what is checked.
        std::string chunked = "POST " + R + "%22Upload%22 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < 3; ++i) chunked += "200\r\n" + std::string(512, 'a') + "\r\n";
        chunked += "0\r\n\r\n";
        c.send(chunked);
        EXPECT_EQ(c.read().status, 413);
    }
    // A 600-character path is over the 512-byte target limit, giving 414.
    EXPECT_EQ(testnet::get(http, R + "Echo/" + std::string(600, 'a')).status, 414);
    // One 5000-byte header exceeds the 4096-byte header limit, giving 431.
    EXPECT_EQ(testnet::get(http, R + "Echo/a", {{"X-Big", std::string(5000, 'b')}}).status, 431);
    {
        Connection c(http);
        // Not a request line at all, giving 400.
        c.send("GARBAGE\r\n\r\n");
        EXPECT_EQ(c.read().status, 400);
    }
    {
        // A client that waits for "100 Continue" before it sends the body (curl does for large ones).
        Connection c(http);
        c.send("POST " + R + "%22Upload%22 HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
        // readLine stops at '\n', so the '\r' of each line remains.
        EXPECT_EQ(c.readLine(), "HTTP/1.1 100 Continue\r");
        EXPECT_EQ(c.readLine(), "\r");
        c.send("{}");
        // "{}" is two characters and not null, giving [2,true].
        EXPECT_EQ(c.read().body, R"({"result":[2,true]})");
    }
    // A body just within the limit goes through.
    Connection c(http);
    // 1000 characters plus two quotes make 1002 bytes, within 1024, and Upload reports 1002.
    const std::string body = "\"" + std::string(1000, 'x') + "\"";
    EXPECT_EQ(c.request("POST", R + "%22Upload%22", {}, body).body, R"({"result":[1002,true]})");
    // Only the 100-continue request and this one reached a module. Every refused request opened no
    // session.
    EXPECT_EQ(board_.created, 2);
}

TEST_F(Transport, IdleAndSlowConnectionsAreClosed) {
    // Connections without traffic for 300 ms are to be closed.
    options.idleTimeout = 300ms;
    start();
    Connection idle(http);
    EXPECT_TRUE(idle.waitClosed(3s));
    Connection slow(http);
    // An unfinished header is sent, then one more line, and the request is never completed.
    slow.send("GET " + R + "Echo/a HTTP/1.1\r\n");
    std::this_thread::sleep_for(100ms);
    slow.send("Host: x\r\n");
    EXPECT_TRUE(slow.waitClosed(3s));
    // Keep-alive between requests within the idle time.
    Connection c(http);
    // 100 ms gaps stay under the 300 ms idle time, so the connection stays open across requests.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.request("GET", R + "Echo/k").status, 200);
        std::this_thread::sleep_for(100ms);
    }
    // Only c remains open, and the closed idle and slow connections have left the gauge.
    EXPECT_TRUE(eventually([&] { return server->metrics().openTransportConnections == 1; }));
}

TEST_F(Transport, AnonymousSessionsCannotCallRestrictedMethods) {
    start();
    Connection c(http);
    // Authentication is off in this test, and the anonymous session is refused the Authenticated
    // method.
    auto r = c.request("GET", R + "Secret/x", {{"Authorization", "Basic Og=="}});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, R"({"error":"Secret is only served to authenticated sessions"})");
    // With authentication off, credentials are not looked at, and the session stays anonymous.
    r = c.request("GET", R + "Secret/x", {{"Authorization", testnet::basic("vendas:x")}});
    EXPECT_EQ(r.status, 403);
    // The session opened by that refused call still works for unrestricted methods.
    EXPECT_EQ(c.request("GET", R + "Echo/ok", {pragma(r.session())}).status, 200);
}

TEST_F(Transport, BasicAuthenticationGuardsNewSessions) {
    // Each line of the users file is a name, a colon and a crypt hash of the password.
    const ScratchDir dir("ss_transport");
    const auto users = dir.path() / "users";
    std::ofstream(users) << "vendas:" << testnet::cryptHash("s3nha") << "\n";
    options.authUsersFile = users.string();
    start();
    Connection c(http);
    auto r = c.request("GET", R + "Echo/a");
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.header("www-authenticate"), "Basic realm=\"syncservice\"");
    EXPECT_EQ(c.request("GET", R + "Echo/a", {{"Authorization", "Basic Og=="}}).status, 401);
    EXPECT_EQ(c.request("GET", R + "Echo/a", {{"Authorization", testnet::basic("vendas:errada")}}).status, 401);
    // Failed or missing credentials create no session and no module.
    EXPECT_EQ(board_.created, 0);
    r = c.request("GET", R + "Secret/x", {{"Authorization", testnet::basic("vendas:s3nha")}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"result":["secret x"]})");
    // Credentials are checked when the session is created; the session id carries it afterwards.
    EXPECT_EQ(c.request("GET", R + "Secret/y", {pragma(r.session())}).body, R"({"result":["secret y"]})");

    // TCP: the first request of a connection carries the credentials.
    Connection t(tcp);
    // The first line of this connection carries no authorization field, so it is answered with an
    // error and the connection closes.
    t.send(R"({"method":"Echo","params":["a"]})" "\n");
    EXPECT_EQ(t.readLine(), R"({"error":"authentication required"})");
    EXPECT_TRUE(t.waitClosed(2s));
    Connection t2(tcp);
    // Credentials travel in the authorization field of the first JSON line.
    t2.send(R"({"method":"Secret","params":["t"],"authorization":")" + testnet::basic("vendas:s3nha") + "\"}\n");
    EXPECT_EQ(t2.readLine(), R"({"result":["secret t"]})");
}

// A self-signed certificate for 127.0.0.1, written as PEM files.
void writeSelfSigned(const std::filesystem::path& cert, const std::filesystem::path& key) {
    // A P-256 key. The certificate gets serial 1, is valid from now for one hour, and has subject
    // equal to issuer, signed with its own key using SHA-256.
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, pkey);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_sign(x, pkey, EVP_sha256());
    FILE* f = std::fopen(cert.c_str(), "wb");
    PEM_write_X509(f, x);
    std::fclose(f);
    f = std::fopen(key.c_str(), "wb");
    PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(x);
    EVP_PKEY_free(pkey);
}

TEST_F(Transport, TlsServesTheSameInterface) {
    const ScratchDir dir("ss_transport");
    writeSelfSigned(dir.path() / "cert.pem", dir.path() / "key.pem");
    options.tlsCertFile = (dir.path() / "cert.pem").string();
    options.tlsKeyFile = (dir.path() / "key.pem").string();
    start();
    // The second argument makes the connection use TLS.
    Connection c(http, true);
    auto r = c.request("GET", R + "Calls");
    EXPECT_EQ(r.body, R"({"result":[1]})");
    EXPECT_EQ(c.request("GET", R + "Calls", {pragma(r.session())}).body, R"({"result":[2]})");
    // Plain HTTP on the TLS port gets no answer.
    Connection plain(http);
    plain.send("GET " + R + "Calls HTTP/1.1\r\nHost: x\r\n\r\n");
    // Status 0 means no answer was read within 3 s.
    EXPECT_EQ(plain.read(3s).status, 0);

    // Building a server from a copy with an empty key path, or a key file that does not exist,
    // throws at construction, before start.
    ServerOptions broken = options;
    broken.tlsKeyFile.clear();
    EXPECT_THROW(RemoteServer(broken, probeCatalogue(), [] { return std::make_unique<Probe>(); }), std::runtime_error);
    broken.tlsKeyFile = (dir.path() / "missing.pem").string();
    EXPECT_THROW(RemoteServer(broken, probeCatalogue(), [] { return std::make_unique<Probe>(); }), std::runtime_error);
}

TEST_F(Transport, HealthAndMetrics) {
    std::atomic<bool> databaseUp{true};
    // The HealthProbe callable is polled on each /health request, so flipping databaseUp changes
    // the answer to 503.
    start([&] { return databaseUp.load(); });
    auto r = testnet::get(http, "/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"status":"ok","database":"reachable"})");
    databaseUp = false;
    EXPECT_EQ(testnet::get(http, "/health").status, 503);
    EXPECT_EQ(testnet::get(http, "/metrics?x=1").status, 200);
    EXPECT_EQ(Connection(http).request("POST", "/metrics", {}, "").status, 405);

    testnet::get(http, R + "Echo/a");
    testnet::get(http, R + "Fail/x");
    // Closed connections leave the gauge once the server has seen them close.
    ASSERT_TRUE(eventually([&] { return server->metrics().openTransportConnections == 0; }));
    r = testnet::get(http, "/metrics");
    EXPECT_EQ(r.header("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
    // Echo and Fail each opened a session (2 open), each counted one call, and only Fail counted
    // an error. Echo's error series is present with 0.
    for (const char* line : {"syncservice_calls_total{method=\"Echo\"} 1\n", "syncservice_calls_total{method=\"Fail\"} 1\n",
                             "syncservice_call_errors_total{method=\"Fail\"} 1\n",
                             "syncservice_call_errors_total{method=\"Echo\"} 0\n",
                             "syncservice_call_duration_seconds_count{method=\"Echo\"} 1\n",
                             "syncservice_call_duration_seconds_bucket{method=\"Echo\",le=\"+Inf\"} 1\n",
                             "syncservice_open_sessions 2\n", "syncservice_open_transport_connections 1\n"})
        EXPECT_NE(r.body.find(line), std::string::npos) << line << r.body;
    // No session was opened by health or metrics.
    EXPECT_EQ(board_.created, 2);
}

TEST_F(Transport, TcpCarriesTheSameCallsOnePerLine) {
    start();
    Connection t(tcp);
    // Two requests in one send, ended by LF and by CRLF. params may be omitted or empty.
    t.send(R"({"method":"Calls"})" "\n" R"({"method":"Calls","params":[]})" "\r\n");
    EXPECT_EQ(t.readLine(), R"({"result":[1]})");
    EXPECT_EQ(t.readLine(), R"({"result":[2]})");
    struct Case {
        std::string line, answer;
    } cases[] = {
        {R"({"method":"Echo","params":["S\u00e3o"]})", "{\"result\":[\"S\xC3\xA3o\"]}"},
        {R"({"method":"TProbe.Echo","params":["x"]})", R"({"result":["x"]})"},
        {R"({"method":"Upload","params":[{"a":"1"}]})", R"({"result":[9,true]})"},
        {R"({"method":"Pdf","params":["AB"]})", R"({"result":[2,[65,66]]})"},
        {R"({"method":"Bytes","params":["AB"]})", R"({"result":[[65,66]]})"},
        {R"({"method":"Fail","params":["x"]})", R"({"error":"x"})"},
        {R"({"method":"Abort"})", R"({"error":"Operation aborted"})"},
        {R"({"method":"Meet","params":["a",1]})", R"({"error":"parameter n expects an integer, got \"a\""})"},
        {R"({"method":"Echo","params":["a","b"]})", R"({"error":"too many parameters for Echo: it takes 1, got 2"})"},
        {R"({"method":"Nada"})", R"({"error":"method Nada not found in TProbe"})"},
        {R"({"method":"Secret","params":["x"]})", R"({"error":"Secret is only served to authenticated sessions"})"},
        {R"({"method":)", R"({"error":"malformed JSON request: Invalid value. at offset 10"})"},
        {"[1]", R"({"error":"a request is a JSON object with \"method\" and \"params\""})"},
    };
    for (const auto& c : cases) {
        t.send(c.line + "\n");
        EXPECT_EQ(t.readLine(), c.answer) << c.line;
    }
    // The empty and whitespace-only lines get no answer. The 3 shows that none of the error lines
    // replaced the connection's module.
    t.send("\n  \n" R"({"method":"Calls"})" "\n");
    EXPECT_EQ(t.readLine(), R"({"result":[3]})");  // the same module all along
    EXPECT_EQ(board_.created, 1);

    // A second connection gets its own session, counting from 1.
    Connection other(tcp);
    other.send(R"({"method":"Calls"})" "\n");
    EXPECT_EQ(other.readLine(), R"({"result":[1]})");
    EXPECT_EQ(board_.created, 2);
}

TEST_F(Transport, TcpSessionEndsWithItsConnection) {
    // maxBodyBytes also bounds the length of a TCP request line.
    options.maxBodyBytes = 256;
    start();
    {
        Connection t(tcp);
        t.send(R"({"method":"Calls"})" "\n");
        EXPECT_EQ(t.readLine(), R"({"result":[1]})");
        EXPECT_EQ(server->sessions().size(), 1u);
    }
    // Leaving the scope closes the socket, which ends the session and destroys its module.
    EXPECT_TRUE(eventually([&] { return board_.destroyed == 1; }));
    EXPECT_EQ(server->sessions().size(), 0u);
    // A line longer than the limit ends the connection with an error line.
    Connection t(tcp);
    t.send(R"({"method":"Calls"})" "\n");
    EXPECT_EQ(t.readLine(), R"({"result":[1]})");
    // 400 spaces exceed the 256-byte limit.
    t.send(std::string(400, ' ') + "\n");
    EXPECT_EQ(t.readLine(), R"({"error":"the request line is longer than 256 bytes"})");
    EXPECT_TRUE(t.waitClosed(2s));
    EXPECT_TRUE(eventually([&] { return board_.destroyed == 2; }));
}

TEST_F(Transport, StopEndsEverythingEvenWithACallRunning) {
    start();
    // Three sessions: this id (also used by keepAlive), the TCP connection's, and the one opened
    // by the running Sleep call.
    const std::string id = testnet::get(http, R + "Calls").session();
    Connection keepAlive(http);
    EXPECT_EQ(keepAlive.request("GET", R + "Echo/a", {pragma(id)}).status, 200);
    Connection t(tcp);
    t.send(R"({"method":"Calls"})" "\n");
    EXPECT_EQ(t.readLine(), R"({"result":[1]})");
    auto running = std::async(std::launch::async, [&] { return testnet::get(http, R + "Sleep/4000"); });
    // created reaching 3 means the Sleep module exists, and the 100 ms pause lets the call get
    // inside Sleep.
    ASSERT_TRUE(eventually([&] { return board_.created == 3; }));
    std::this_thread::sleep_for(100ms);
    const auto before = std::chrono::steady_clock::now();
    server->stop();
    const auto took = std::chrono::steady_clock::now() - before;
    // stop does not wait for the 4 s call.
    EXPECT_LT(took, 1500ms);
    EXPECT_TRUE(keepAlive.waitClosed(1s));
    EXPECT_TRUE(t.waitClosed(1s));
    EXPECT_EQ(running.get().status, 0);  // its connection was closed
    // The two idle modules are destroyed at stop. The busy one stays until its call returns.
    EXPECT_EQ(board_.destroyed, 2);      // the busy module is left to the running call
    // Once stopped, the HTTP port accepts no connection.
    EXPECT_THROW(Connection{http}, std::runtime_error);
    // 4500 ms is longer than the 4000 ms Sleep, so the last module is destroyed before TearDown
    // clears board.
    std::this_thread::sleep_for(4500ms);  // let the abandoned call finish before the board goes
    EXPECT_EQ(board_.destroyed, 3);
}

TEST_F(Transport, RestartMovesThePortsAndKeepsSessions) {
    start();
    const std::string id = testnet::get(http, R + "Calls").session();
    const std::uint16_t oldPort = http;
    // Calling start again on a running server with ports 0 moves it to new ports and keeps its
    // sessions: the counter continues at 2.
    server->start(0, 0);
    http = server->httpPort();
    EXPECT_NE(http, oldPort);
    EXPECT_EQ(testnet::get(http, R + "Calls", {pragma(id)}).body, R"({"result":[2]})");
    // The old port no longer accepts connections.
    EXPECT_THROW(Connection{oldPort}, std::runtime_error);
    // A port in use cannot be opened: the error says which.
    RemoteServer second(options, probeCatalogue(), [] { return std::make_unique<Probe>(); });
    try {
        second.start(http, 0);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("HTTP port " + std::to_string(http)), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace syncservice::net
