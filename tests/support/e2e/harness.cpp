#include "harness.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/log.h"
#include "common/server_control.h"
#include "http_client.h"
#include "net/server_container.h"
#include "standin_db.h"
#include "test_support.h"

namespace e2e {
namespace fs = std::filesystem;
using syncservice::db::Value;
using testsupport::env;

namespace {

// Function-local static, so every caller sees one folder; the process id keeps parallel runs
// apart, e.g. pid 4242 gives "<temp>/ss-e2e-4242".
fs::path& baseDir() {
    static fs::path dir = fs::temp_directory_path() / ("ss-e2e-" + std::to_string(::getpid()));
    return dir;
}

void requireStandIn() {
    if (!testsupport::standInAvailable()) throw std::runtime_error(testsupport::kStandInMissing);
}

// One HTTP/1.1 exchange on a fresh connection; `session` takes the session id the answer names.
Response exchange(std::uint16_t port, const std::string& method, const std::string& target,
                  const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body = {},
                  std::string* session = nullptr) {
    testnet::Connection c(port);
    auto answer = c.request(method, target, headers, body);
    // A status of 0 means no response was read; throwing here keeps callers from asserting on an
    // empty Response.
    if (answer.status == 0) throw std::runtime_error("no HTTP response to " + method + " " + target);
    if (session) {
        const std::string pragma = answer.header("pragma");
        const auto at = pragma.find("dssession=");
        // Offset 10 skips "dssession="; the id runs to the next comma or to the end, e.g.
        // "dssession=ABC,dssessionexpires=1200" gives "ABC".
        if (at != std::string::npos) *session = pragma.substr(at + 10, pragma.find(',', at) - at - 10);
    }
    Response r;
    r.status = answer.status;
    r.body = std::move(answer.body);
    // Parse errors are recorded in the document rather than thrown; result() and error() check
    // HasParseError before reading.
    r.json.Parse(r.body.c_str(), r.body.size());
    return r;
}

}  // namespace

// Throws with at most 500 characters of the body when there is no non-empty "result" array;
// otherwise it returns the array's last element.
const rapidjson::Value& Response::result() const {
    if (json.HasParseError() || !json.IsObject() || !json.HasMember("result") || !json["result"].IsArray() ||
        json["result"].Empty())
        throw std::runtime_error("no result in: " + body.substr(0, 500));
    const auto& arr = json["result"];
    return arr[arr.Size() - 1];
}

std::string Response::error() const {
    // Anything other than a JSON object with a string "error" gives "", so callers can compare
    // against an empty string.
    if (json.HasParseError() || !json.IsObject() || !json.HasMember("error") || !json["error"].IsString()) return {};
    return json["error"].GetString();
}

std::string segment(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        // Unreserved characters pass through, and every other byte becomes %XX in uppercase hex,
        // e.g. "a b/é" gives "a%20b%2F%C3%A9".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Service::Service(std::initializer_list<std::pair<std::string, std::string>> extra)
    : Service(std::vector<std::pair<std::string, std::string>>(extra)) {}

Service::Service(const std::vector<std::pair<std::string, std::string>>& extra) {
    requireStandIn();
    syncservice::Settings settings;
    settings.setBaseDir(baseDir());
    for (const auto& [name, value] : extra) settings.set(name, value);
    values_ = std::make_unique<syncservice::SharedConnectionValues>(testsupport::standInValues());
    // The container gets a reference to *values_, which is declared first and therefore destroyed
    // after container_.
    container_ = std::make_unique<syncservice::net::ServerContainer>(settings, *values_);
    // Port "0" lets the server take a free port, which port() then reads back from the container.
    container_->restart("0");
}

Service::~Service() { container_->stop(); }

std::uint16_t Service::port() const { return container_->httpPort(); }

Response Service::call(std::string_view method, std::initializer_list<std::string_view> args) {
    std::string path = "/datasnap/rest/TServerMethods1/" + std::string(method) + "/";
    // Every argument, including the last, is followed by "/"; with no arguments the path ends in
    // "<method>/".
    for (auto a : args) path += segment(a) + "/";
    return exchange(port(), "GET", path, {{"Accept", "application/JSON"}, {"Connection", "close"}});
}

Response Service::call(std::string& session, std::string_view method, std::initializer_list<std::string_view> args) {
    std::string path = "/datasnap/rest/TServerMethods1/" + std::string(method) + "/";
    for (auto a : args) path += segment(a) + "/";
    std::vector<std::pair<std::string, std::string>> headers = {{"Accept", "application/JSON"}, {"Connection", "close"}};
    if (!session.empty()) headers.emplace_back("Pragma", "dssession=" + session);
    return exchange(port(), "GET", path, headers, {}, &session);
}

std::string Service::get(std::string_view path) {
    // The status is ignored here, and only a missing response throws.
    return exchange(port(), "GET", std::string(path), {{"Connection", "close"}}).body;
}

Response Service::post(std::string_view method, std::string_view body) {
    // The method name is wrapped in %22, the encoded double quote.
    const std::string path = "/datasnap/rest/TServerMethods1/%22" + std::string(method) + "%22/";
    return exchange(port(), "POST", path, {{"Content-Type", "text/plain;charset=UTF-8"}, {"Connection", "close"}},
                    std::string(body));
}

LogTail::LogTail() {
    std::error_code ec;
    offset_ = fs::file_size(syncservice::logFilePath(), ec);
    // A missing log file counts as size 0, so everything written later is read.
    if (ec) offset_ = 0;
}

std::vector<std::string> LogTail::lines() const {
    std::ifstream in(syncservice::logFilePath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> out;
    std::size_t at = 0;
    // Lines end in CRLF; a last line without one runs to the end of the text, and `at` then moves
    // past the end, which ends the loop.
    while (at < text.size()) {
        auto end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        const auto mark = line.find(" - Erro: ");
        if (mark == std::string::npos) continue;
        // Nine is the length of " - Erro: "; only the text after it is kept.
        std::string body = line.substr(mark + 9);
        if (body.rfind("ServerMethods - ", 0) == 0) continue;
        out.push_back(std::move(body));
    }
    return out;
}

std::filesystem::path baseFolder() { return baseDir(); }

// The first successful call opens the connection; if opening throws, the static stays
// uninitialised and the next call tries again.
syncservice::db::Connection& erp() {
    static std::unique_ptr<syncservice::db::Connection> conn = [] {
        requireStandIn();
        return testsupport::openStandIn();
    }();
    return *conn;
}

void run(std::string_view script) {
    std::size_t at = 0;
    while (at < script.size()) {
        // Statements end at ";" followed by a newline, so a ";" inside a line stays within its
        // statement; e.g. "A;\nB;\n" runs A and then B.
        auto end = script.find(";\n", at);
        if (end == std::string_view::npos) end = script.size();
        const auto statement = script.substr(at, end - at);
        if (statement.find_first_not_of(" \n\t") != std::string_view::npos) erp().execute(statement);
        at = end + 2;
    }
}

std::string scalar(std::string_view sql, std::vector<Value> params) {
    syncservice::db::Query q(erp());
    q.setSql(std::string(sql));
    for (auto& p : params) q.bind(std::move(p));
    q.open();
    // The first row's first column; "" when the query returns no row.
    return q.empty() ? std::string() : q.value(0, std::size_t{0}).asText();
}

const rapidjson::Value& records(const rapidjson::Value& list, const char* listField) {
    // A shared empty array, so callers can iterate the result without checking its type.
    static const rapidjson::Value empty(rapidjson::kArrayType);
    if (!list.IsObject()) return empty;
    const auto& f = list["fields"][listField];
    return f.IsArray() ? f : empty;
}

std::string field(const rapidjson::Value& record, const char* name) {
    const auto& v = record["fields"][name];
    // A member that is missing or not a string gives this placeholder, which fails a text
    // comparison rather than throwing.
    return v.IsString() ? v.GetString() : "<not a string>";
}

std::map<std::string, const rapidjson::Value*> byField(const rapidjson::Value& list, const char* listField,
                                                       const char* key) {
    std::map<std::string, const rapidjson::Value*> out;
    // Records with equal keys overwrite one another, so the last one wins; the pointers stay valid
    // only while the document behind `list` lives.
    for (const auto& r : records(list, listField).GetArray()) out[field(r, key)] = &r;
    return out;
}

std::vector<std::string> column(const Response& r, const char* listField, const char* name) {
    std::vector<std::string> out;
    for (const auto& rec : records(r.result(), listField).GetArray()) out.push_back(field(rec, name));
    return out;
}

std::string parameter(const std::string& key) {
    return scalar("SELECT VALOR FROM PARAMETRO WHERE CHAVE = ?", {Value::text(key)});
}

void setParameter(const std::string& key, const std::optional<std::string>& value) {
    // An UPDATE only, so a key missing from PARAMETRO is not created.
    erp().execute("UPDATE PARAMETRO SET VALOR = ? WHERE CHAVE = ?", {value ? Value::text(*value) : Value::null(), Value::text(key)});
}

// key_ is declared before saved_, so it is already set when parameter(key_) runs.
SavedParameter::SavedParameter(std::string key) : key_(std::move(key)), saved_(parameter(key_)) {}

SavedParameter::SavedParameter(std::string key, const std::optional<std::string>& value) : SavedParameter(std::move(key)) {
    setParameter(key_, value);
}

SavedParameter::~SavedParameter() { setParameter(key_, saved_); }

void Environment::SetUp() {
    fs::create_directories(baseDir());
    syncservice::setLogBaseDir(baseDir());
}

void Environment::TearDown() {
    // A non-empty FRAMES_TEST_KEEP_LOG keeps the folder and prints where it is.
    if (!env("FRAMES_TEST_KEEP_LOG").empty()) {
        std::printf("log kept in %s\n", baseDir().c_str());
        return;
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(baseDir(), ec);
}

namespace {
// Registering during static initialisation puts the environment in place before any test runs;
// gtest takes ownership of the object.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);
}

}  // namespace e2e
