#pragma once
// A device's view of the service for the end-to-end suites: the real server (ServerContainer) on a
// free loopback port, a plain HTTP client, the log lines a call wrote, and a connection of the
// test's own to the stand-in ERP for fixtures and checks.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/server_control.h"
#include "common/settings.h"
#include "db/db.h"

namespace syncservice::net {
class ServerContainer;
}

namespace e2e {

// The line of hyphens that closes the log of every remote call.
inline const std::string kHyphens(28, '-');

struct Response {
    int status = 0;
    std::string body;
    rapidjson::Document json;

    // {"result":[..., value]}: the call's return value (the last element).
    const rapidjson::Value& result() const;
    std::string error() const;  // {"error": "..."}
};

// Percent-encodes one path segment.
std::string segment(std::string_view value);

class Service {
public:
    // `extra`: settings on top of the stand-in's environment.
    explicit Service(std::initializer_list<std::pair<std::string, std::string>> extra = {});
    explicit Service(const std::vector<std::pair<std::string, std::string>>& extra);
    ~Service();

    // GET /datasnap/rest/TServerMethods1/<method>/<args...>/, each argument percent-encoded.
    Response call(std::string_view method, std::initializer_list<std::string_view> args);
    // The same within one session, as a device keeps it between its calls: `session` holds the
    // id (Pragma: dssession); empty starts a new session, whose id is stored there.
    Response call(std::string& session, std::string_view method, std::initializer_list<std::string_view> args);
    // GET of a plain path (/metrics, /health): the body.
    std::string get(std::string_view path);
    // POST with the method name quoted and `body` as the one JSON parameter.
    Response post(std::string_view method, std::string_view body);
    std::uint16_t port() const;

private:
    // The sessions copy the connection values when they start: they live as long as the server.
    std::unique_ptr<syncservice::SharedConnectionValues> values_;
    std::unique_ptr<syncservice::net::ServerContainer> container_;
};

// The server-method log lines ("... - Erro: <text>") written since construction, texts only,
// without the module's own connection lines.
class LogTail {
public:
    LogTail();
    std::vector<std::string> lines() const;

private:
    std::uintmax_t offset_ = 0;
};

// The base folder the services of the test run in (log, Imagem_Mobile, ...).
std::filesystem::path baseFolder();

// The test's own connection to the stand-in.
syncservice::db::Connection& erp();
// Runs statements separated by ";" lines ends (fixture scripts).
void run(std::string_view script);
// First column of the first row as text ("" for no row).
std::string scalar(std::string_view sql, std::vector<syncservice::db::Value> params = {});

// The base of a suite's fixture whose tests share one service, which the suite starts in its
// SetUpTestSuite and stops in its TearDownTestSuite; `Suite` is the fixture, so that every suite
// has a service of its own.
template <class Suite>
class ServiceSuite : public ::testing::Test {
protected:
    static void startService(const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        service_ = std::make_unique<Service>(extra);
    }
    // Stops it, then runs `drop`, the script that removes the suite's rows.
    static void stopService(std::string_view drop = {}) {
        service_.reset();
        if (!drop.empty()) run(drop);
    }

    static inline std::unique_ptr<Service> service_;
};

// The string members of the records of a download: result["fields"][listField] as an array.
const rapidjson::Value& records(const rapidjson::Value& list, const char* listField);
std::string field(const rapidjson::Value& record, const char* name);
// The records of a download by one of their string members (the last of equal keys).
std::map<std::string, const rapidjson::Value*> byField(const rapidjson::Value& list, const char* listField,
                                                       const char* key);
// One string member of every record of a download's list, in the list's order.
std::vector<std::string> column(const Response& r, const char* listField, const char* name);

// The VALOR of an ERP parameter ("" for NULL or no such key).
std::string parameter(const std::string& key);
// Sets the VALOR of an ERP parameter; nullopt stores NULL.
void setParameter(const std::string& key, const std::optional<std::string>& value);

// An ERP parameter a test changes: the value it had when this was made is put back when this goes.
class SavedParameter {
public:
    explicit SavedParameter(std::string key);
    SavedParameter(std::string key, const std::optional<std::string>& value);  // and sets it
    ~SavedParameter();
    SavedParameter(const SavedParameter&) = delete;
    SavedParameter& operator=(const SavedParameter&) = delete;

private:
    std::string key_, saved_;
};

// Process-wide set-up: the log folder and the stand-in's environment.
class Environment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace e2e
