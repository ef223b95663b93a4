// The operator's kit against the real server: every metric the shipped dashboard queries is one
// the server serves, and the executable's administrator commands answer without a database.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "common/log.h"
#include "common/settings.h"
#include "http_client.h"
#include "net/server_container.h"
#include "standin_db.h"
#include "test_support.h"

namespace syncservice::net {
namespace {

namespace fs = std::filesystem;

// Every string under "expr" or "query"/"definition" anywhere in the dashboard.
void collectQueries(const rapidjson::Value& v, std::vector<std::string>& out) {
    if (v.IsObject()) {
        for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
            const std::string name = m->name.GetString();
            if (m->value.IsString() && (name == "expr" || name == "query" || name == "definition"))
                out.emplace_back(m->value.GetString());
            else
                collectQueries(m->value, out);
        }
    } else if (v.IsArray()) {
        for (const auto& e : v.GetArray()) collectQueries(e, out);
    }
}

TEST(Dashboard, QueriesOnlyMetricsTheServerServes) {
    if (!testsupport::standInAvailable()) GTEST_SKIP() << testsupport::kStandInMissing;
    testsupport::ScratchDir scratch{"ssops"};
    Settings settings;
    settings.setBaseDir(scratch.path());
    // Pool mode serves the pool's series as well as every other one.
    settings.set("db-connections", "pool");
    settings.set("pool-size", "2");
    setLogBaseDir(scratch.path());
    SharedConnectionValues values;
    values.set(testsupport::standInValues());
    ServerContainer container(settings, values);
    container.restart("0");
    // One call, so that the per-method series exist.
    ASSERT_EQ(testnet::get(container.httpPort(), "/datasnap/rest/TServerMethods1/EchoString/x").status, 200);
    const std::string body = testnet::get(container.httpPort(), "/metrics").body;

    std::set<std::string> served;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        served.insert(line.substr(0, line.find_first_of("{ ")));
    }
    ASSERT_TRUE(served.count("syncservice_calls_total")) << body;

    rapidjson::Document dashboard;
    dashboard.Parse(testsupport::readFile(fs::path(SOURCE_DIR) / "deploy/grafana/syncservice-dashboard.json").c_str());
    ASSERT_FALSE(dashboard.HasParseError());
    std::vector<std::string> queries;
    collectQueries(dashboard, queries);
    ASSERT_FALSE(queries.empty());
    const std::regex metric("syncservice_[a-z0-9_]+");
    std::set<std::string> used;
    for (const auto& q : queries)
        for (std::sregex_iterator it(q.begin(), q.end(), metric), end; it != end; ++it) used.insert(it->str());
    for (const auto& name : used) EXPECT_TRUE(served.count(name)) << name << " is not served by /metrics";
    // The dashboard covers calls, errors, latency, sessions, connections, the pool and snapshots.
    for (const char* needed : {"syncservice_calls_total", "syncservice_call_errors_total",
                               "syncservice_call_duration_seconds_bucket", "syncservice_open_sessions",
                               "syncservice_open_database_connections", "syncservice_db_pool_in_use",
                               "syncservice_db_pool_waits_total", "syncservice_download_snapshot_hits_total"})
        EXPECT_TRUE(used.count(needed)) << needed;
}

struct Run {
    int status;
    std::string out;
};
Run runBinary(const std::string& args) {
    const std::string out =
        testsupport::commandOutput(std::string("'") + SYNCSERVICE_BINARY + "' " + args + " 2>&1; echo \"rc=$?\"");
    const auto at = out.rfind("rc=");
    return {std::stoi(out.substr(at + 3)), out.substr(0, at)};
}

TEST(AdministratorCommands, AnswerWithoutStartingTheService) {
    testsupport::ScratchDir scratch{"ssopsbin"};
    const std::string base = " --base-dir '" + scratch.path().string() + "' --system-dir '" +
                             (scratch.path() / "etc").string() + "'";
    auto version = runBinary("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("syncservice ") + PROJECT_VERSION_TEXT + "\n");

    // The unit a package ships: its own executable path, base folder, user, and the system
    // folder writable for the first start's enciphering; the command itself is not repeated.
    auto unit = runBinary("--print-unit --base-dir=/var/lib/syncservice --service-user=syncservice "
                          "--service-executable=/usr/sbin/syncservice");
    EXPECT_EQ(unit.status, 0) << unit.out;
    EXPECT_NE(unit.out.find("ExecStart=/usr/sbin/syncservice --base-dir=/var/lib/syncservice "
                            "--service-user=syncservice\n"),
              std::string::npos)
        << unit.out;
    EXPECT_NE(unit.out.find("WorkingDirectory=/var/lib/syncservice\n"), std::string::npos) << unit.out;
    EXPECT_NE(unit.out.find("User=syncservice\n"), std::string::npos) << unit.out;
    EXPECT_NE(unit.out.find("ReadWritePaths=-/var/lib/syncservice -/etc/syncservice\n"), std::string::npos)
        << unit.out;

    // The check's exit status is what the package's scripts act on; no log is written.
    auto missing = runBinary("--check-config" + base);
    EXPECT_EQ(missing.status, 3) << missing.out;
    fs::create_directories(scratch.path() / "etc");
    testsupport::writeFile(scratch.path() / "etc/Pexallk32.dll",
                           testsupport::plainConfiguration("ALTERAR", "ALTERAR", "ALTERAR", 211));
    EXPECT_EQ(runBinary("--check-config" + base).status, 3);
    testsupport::writeFile(scratch.path() / "etc/Pexallk32.dll",
                           testsupport::plainConfiguration("erp", "segredo", "orcl", 211));
    auto ok = runBinary("--check-config" + base);
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_FALSE(fs::exists(scratch.path() / "LOG"));

    auto bad = runBinary("--log-retention-months -1 --version");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("log-retention-months"), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace syncservice::net
