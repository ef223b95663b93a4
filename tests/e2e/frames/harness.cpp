/*
 * Runs one sync service in-process and talks to it over loopback HTTP for end-to-end tests.
 * Service builds settings and connection values from environment variables and starts a
 * ServerContainer. Its call and post methods each send a single request on a new connection, and
 * exchange turns the reply into a Response whose JSON is parsed once. LogTail remembers how long
 * the log file was when it was created and later returns only the error-level bodies added since
 * then. erp, run and scalar share one database connection, opened lazily, for fixtures and checks.
 * Environment, registered globally with gtest, creates the per-process base folder before any test
 * and removes it afterwards.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/log.h"
#include "common/server_control.h"
#include "net/server_container.h"

namespace frames_test {
namespace fs = std::filesystem;
using syncservice::db::Value;

namespace {

// An unset variable reads as an empty string, so callers test for emptiness rather than null.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The folder name includes the process id, so concurrent test binaries never share a log or
// settings folder.
fs::path& baseDir() {
    static fs::path dir = fs::temp_directory_path() / ("ss-frames-" + std::to_string(::getpid()));
    return dir;
}

// Both Service and erp call this before touching the database, so a missing
// SYNCSERVICE_TEST_DATABASE fails with one clear message instead of a connection error.
void requireStandIn() {
    if (env("SYNCSERVICE_TEST_DATABASE").empty())
        throw std::runtime_error("the stand-in ERP's environment is missing: eval \"$(scripts/erp-standin env)\"");
}

// One HTTP/1.1 exchange on a fresh connection ("Connection: close").
Response exchange(std::uint16_t port, const std::string& request) {
    // A new socket is opened per exchange, and the request carries "Connection: close", so the end
    // of the reply is simply the point where the server closes the socket.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        throw std::runtime_error("connect failed");
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a peer that has already closed into a failed send rather than a
        // SIGPIPE. A failed or zero send stops sending, and whatever reply arrives is still read.
        const ssize_t n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buf[65536];
    // Reads until recv returns 0 or an error, which is how the server closes the connection.
    for (;;) {
        const ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        raw.append(buf, static_cast<std::size_t>(n));
    }
    ::close(s);

    Response r;
    const auto headEnd = raw.find("\r\n\r\n");
    // Anything not starting with "HTTP/1.1 " or lacking the blank line after the headers is
    // reported with its first 200 bytes.
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos)
        throw std::runtime_error("not an HTTP response: " + raw.substr(0, 200));
    // The status is the three characters after "HTTP/1.1 ", at offsets 9 to 11, so "HTTP/1.1 200
    // OK" gives 200.
    r.status = std::stoi(raw.substr(9, 3));
    std::string head = raw.substr(0, headEnd);
    // Lowercasing a copy of the headers lets the chunked check match any capitalisation of
    // Transfer-Encoding.
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string body = raw.substr(headEnd + 4);
    // Each chunk is a hex size, CRLF, the data and CRLF, and a size of 0 ends the body. For
    // example, "5\r\nhello\r\n0\r\n\r\n" decodes to "hello", with at moving from 0 to 10.
    if (head.find("transfer-encoding: chunked") != std::string::npos) {
        std::string decoded;
        std::size_t at = 0;
        for (;;) {
            const auto eol = body.find("\r\n", at);
            const std::size_t size = std::stoul(body.substr(at, eol - at), nullptr, 16);
            if (size == 0) break;
            decoded.append(body, eol + 2, size);
            at = eol + 2 + size + 2;
        }
        body = std::move(decoded);
    }
    r.body = std::move(body);
    // A body that is not JSON leaves a parse error in json. result and error check for that error
    // instead of throwing here.
    r.json.Parse(r.body.c_str(), r.body.size());
    return r;
}

}  // namespace

// The service wraps its answer in a "result" array, and the last element is the method's return
// value. Any other shape throws with up to 500 bytes of the body.
const rapidjson::Value& Response::result() const {
    if (json.HasParseError() || !json.IsObject() || !json.HasMember("result") || !json["result"].IsArray() ||
        json["result"].Empty())
        throw std::runtime_error("no result in: " + body.substr(0, 500));
    const auto& arr = json["result"];
    return arr[arr.Size() - 1];
}

// Returns an empty string when there is no string "error" member, so callers can compare against
// empty.
std::string Response::error() const {
    if (json.HasParseError() || !json.IsObject() || !json.HasMember("error") || !json["error"].IsString()) return {};
    return json["error"].GetString();
}

// Percent-encodes every byte except the unreserved set (letters, digits, '-', '_', '.', '~'). A
// space gives "%20", and "é" in UTF-8 gives "%C3%A9", one escape per byte.
std::string segment(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits choose the first hex digit and the low four bits the second. 0xC3
            // gives 'C' and '3'.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Every test binary builds its Service on the shared base folder, with extra settings such as the
// path map applied over the defaults before the container starts.
Service::Service(std::initializer_list<std::pair<std::string, std::string>> extra) {
    requireStandIn();
    syncservice::Settings settings;
    settings.setBaseDir(baseDir());
    for (const auto& [name, value] : extra) settings.set(name, value);
    values_ = std::make_unique<syncservice::ConnectionValues>(syncservice::ConnectionValues{
        env("SYNCSERVICE_TEST_USER"), env("SYNCSERVICE_TEST_PASSWORD"), env("SYNCSERVICE_TEST_DATABASE"), "0"});
    container_ = std::make_unique<syncservice::net::ServerContainer>(settings, *values_);
    container_->restart("0");
}

Service::~Service() { container_->stop(); }

std::uint16_t Service::port() const { return container_->httpPort(); }

// Each argument becomes one encoded path segment followed by '/', so an empty argument produces an
// empty segment ("//"). The argument's position in the path is what identifies it.
Response Service::call(std::string_view method, std::initializer_list<std::string_view> args) {
    std::string path = "/datasnap/rest/TServerMethods1/" + std::string(method) + "/";
    for (auto a : args) path += segment(a) + "/";
    return exchange(port(), "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/JSON\r\nConnection: close\r\n\r\n");
}

Response Service::post(std::string_view method, std::string_view body) {
    // POSTed method names are wrapped in encoded double quotes (%22), unlike the GET path, and the
    // body is sent as-is with its byte length.
    const std::string path = "/datasnap/rest/TServerMethods1/%22" + std::string(method) + "%22/";
    return exchange(port(), "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain;charset=UTF-8\r\n"
                            "Content-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + std::string(body));
}

// A log file that does not exist yet starts the tail at offset 0, so every line written later is
// seen.
LogTail::LogTail() {
    std::error_code ec;
    offset_ = fs::file_size(syncservice::logFilePath(), ec);
    if (ec) offset_ = 0;
}

// Lines are split on CRLF. Only the text after " - Erro: " is kept, and bodies starting
// "ServerMethods - " are dropped. Tests therefore match bare messages such as "Processo
// Finalizado.".
std::vector<std::string> LogTail::lines() const {
    std::ifstream in(syncservice::logFilePath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        const auto mark = line.find(" - Erro: ");
        if (mark == std::string::npos) continue;
        std::string body = line.substr(mark + 9);
        if (body.rfind("ServerMethods - ", 0) == 0) continue;
        out.push_back(std::move(body));
    }
    return out;
}

// A function-local static opens the connection on first use and shares it with run and scalar for
// the whole process.
syncservice::db::Connection& erp() {
    static std::unique_ptr<syncservice::db::Connection> conn = [] {
        requireStandIn();
        syncservice::Settings settings;
        auto c = std::make_unique<syncservice::db::Connection>(syncservice::db::ConnectionParams::fromSettings(
            settings, env("SYNCSERVICE_TEST_DATABASE"), env("SYNCSERVICE_TEST_USER"), env("SYNCSERVICE_TEST_PASSWORD")));
        c->open();
        return c;
    }();
    return *conn;
}

// Statements are separated only by ";\n". A ';' not followed by a newline stays inside one
// statement, and pieces that are all blanks, newlines or tabs are skipped.
void run(std::string_view script) {
    std::size_t at = 0;
    while (at < script.size()) {
        auto end = script.find(";\n", at);
        if (end == std::string_view::npos) end = script.size();
        const auto statement = script.substr(at, end - at);
        if (statement.find_first_not_of(" \n\t") != std::string_view::npos) erp().execute(statement);
        at = end + 2;
    }
}

// Parameters are bound in order. The result is the first column of the first row as text, or an
// empty string when the query returns no rows.
std::string scalar(std::string_view sql, std::vector<Value> params) {
    syncservice::db::Query q(erp());
    q.setSql(std::string(sql));
    for (auto& p : params) q.bind(std::move(p));
    q.open();
    return q.empty() ? std::string() : q.value(0, std::size_t{0}).asText();
}

// A non-object list, such as a null result, or a field that is not an array gives a shared empty
// array, so callers can always call Size or GetArray.
const rapidjson::Value& records(const rapidjson::Value& list, const char* listField) {
    static const rapidjson::Value empty(rapidjson::kArrayType);
    if (!list.IsObject()) return empty;
    const auto& f = list["fields"][listField];
    return f.IsArray() ? f : empty;
}

// A missing or non-string field reads as "<not a string>", which makes comparisons fail visibly
// instead of throwing.
std::string field(const rapidjson::Value& record, const char* name) {
    const auto& v = record["fields"][name];
    return v.IsString() ? v.GetString() : "<not a string>";
}

// Points the service log at the per-process folder before any suite starts, so LogTail and Service
// use the same log file.
void Environment::SetUp() {
    fs::create_directories(baseDir());
    syncservice::setLogBaseDir(baseDir());
}

void Environment::TearDown() {
    // When FRAMES_TEST_KEEP_LOG is set, the folder and its log are left on disk and their path is
    // printed.
    if (!env("FRAMES_TEST_KEEP_LOG").empty()) {
        std::printf("log kept in %s\n", baseDir().c_str());
        return;
    }
    std::error_code ec;
    fs::remove_all(baseDir(), ec);
}

namespace {
// Registering at static initialisation runs Environment's SetUp before any test; gtest takes
// ownership of the object.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);
}

}  // namespace frames_test
