// SQL text from devices under attack: escapes from the one read-only statement, a time limit the
// query tries to lift, state left on a pooled connection, answers too large, and searches that
// would take every worker or connection.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "harness.h"
#include "standin_db.h"
#include "test_support.h"

namespace e2e {
namespace {

constexpr std::string_view kDrop = "DELETE FROM TESTE_SYNC WHERE ID BETWEEN 7338000 AND 7338999";

std::string insertRow(int id) {
    return "INSERT INTO TESTE_SYNC (RODADA, ID, TEXTO) VALUES ('device-sql', " + std::to_string(id) + ", 'x')";
}

// Resident memory of this process (the server runs in it), in KiB.
long residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

class DeviceSql : public ::testing::Test {
protected:
    void SetUp() override { run(kDrop); }
    void TearDown() override { run(kDrop); }
    static std::string count() { return scalar("SELECT COUNT(*) FROM TESTE_SYNC WHERE ID BETWEEN 7338000 AND 7338999"); }
};

TEST_F(DeviceSql, EscapesFromTheOneReadOnlyStatementWriteNothing) {
    Service service({{"query-timeout-seconds", "2"}});
    struct Case {
        const char* tipo;
        std::string where, search;
    };
    const std::vector<Case> cases = {
        {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "SELECT E'\\'' ; COMMIT ; " + insertRow(7338001) + " ; --'"},
        {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "ROLLBACK; " + insertRow(7338002) + "; COMMIT"},
        {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "SELECT 1 /* /* */ -- */ ; COMMIT ; " + insertRow(7338003)},
        {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "SELECT $q$ $q$ ; COMMIT ; " + insertRow(7338004) + " ; SELECT $q$ $q$"},
        {"AGENDA_RESIDUO", "AND 1 = 1 /* /* */ -- */ ; COMMIT ; " + insertRow(7338005), ""},
        {"AGENDA_RESIDUO", "AND E'\\'' = '' ; COMMIT ; " + insertRow(7338006) + " ; --'", ""},
        {"QUALQUER", "SELECT 1 FROM DUAL ; SET statement_timeout = 0 ; SELECT pg_sleep(8) FROM DUAL", ""},
    };
    const auto started = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        const Response r = service.call("RetornaSelect", {c.tipo, c.where, "", c.search, "", ""});
        EXPECT_NE(r.status, 200) << c.where << c.search << " " << r.body;
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_EQ(count(), "0");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

TEST_F(DeviceSql, TheQueryCannotLiftItsTimeLimit) {
    Service service({{"query-timeout-seconds", "2"}});
    const auto started = std::chrono::steady_clock::now();
    const Response r = service.call(
        "RetornaSelect", {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "",
                          "SELECT set_config('statement_timeout', '0', false), pg_sleep(0.5) FROM generate_series(1, 40)",
                          "", ""});
    EXPECT_NE(r.status, 200) << r.body.substr(0, 300);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// One pooled connection: what a device's query sets on it never reaches the next device's calls.
TEST_F(DeviceSql, APooledConnectionComesBackClean) {
    Service service({{"db-connections", "pool"}, {"pool-size", "1"}});
    std::string first, second;
    const Response dirty = service.call(
        first, "RetornaSelect",
        {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "",
         "SELECT set_config('search_path', 'nowhere', false), set_config('application_name', 'dirty', false), "
         "pg_advisory_lock(7338100) FROM DUAL",
         "", ""});
    EXPECT_EQ(dirty.status, 200) << dirty.body.substr(0, 300);
    const Response clean = service.call(second, "GetJSONListaCliente", {"x", "1", "T", "1", "10"});
    EXPECT_EQ(clean.status, 200) << clean.body.substr(0, 300);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 7338100"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'dirty'"), "0");
}

TEST_F(DeviceSql, AnAnswerPastItsLimitFailsClearlyAndItsMemoryGoesBack) {
    Service service({{"dataset-max-bytes", "16777216"}});
    // Warm up once so that the server's own first allocations are not counted.
    ASSERT_EQ(service.call("RetornaSelect", {"QUALQUER", "SELECT 1 FROM DUAL", "", "", "", ""}).status, 200);
    const long before = residentKiB();
    const Response r = service.call(
        "RetornaSelect",
        {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "", "SELECT g, repeat(md5(g::text), 32) FROM generate_series(1, 614400) g",
         "", ""});
    EXPECT_NE(r.status, 200);
    EXPECT_NE(r.error().find("dataset-max-bytes"), std::string::npos) << r.body.substr(0, 300);
    EXPECT_NE(r.error().find("16777216"), std::string::npos) << r.body.substr(0, 300);
    const long after = residentKiB();
    EXPECT_LT(after - before, 64 * 1024) << before << " KiB before, " << after << " KiB after";
    // Within the limit the answer is whole.
    const Response ok = service.call(
        "RetornaSelect", {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "", "SELECT g FROM generate_series(1, 5000) g", "", ""});
    EXPECT_EQ(ok.status, 200) << ok.body.substr(0, 300);
}

// One place for device searches: a second waits briefly and is told the server is busy, and an
// ordinary download is served while the slow search runs.
TEST_F(DeviceSql, SlowSearchesTakeOnlyTheirOwnPlaces) {
    // Its connections carry a name of their own, so that other suites' sleeping searches are not
    // taken for this one.
    const std::string app = "device-sql-" + std::to_string(::getpid());
    Service service({{"device-sql-concurrency", "1"},
                     {"device-sql-wait-ms", "100"},
                     {"db-connections", "pool"},
                     {"pool-size", "2"},
                     {"query-timeout-seconds", "20"},
                     {"odbc-extra", testsupport::namedConnections(app)}});
    auto slow = std::async(std::launch::async, [&] {
        return service.call("RetornaSelect",
                            {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "", "SELECT pg_sleep(4) FROM DUAL", "", ""});
    });
    // Until the slow search holds its place.
    for (int i = 0; i < 100 && scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND application_name = ?",
                                      {syncservice::db::Value::text(app)}) == "0";
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Response busy = service.call(
        "RetornaSelect", {"PESQUISA_CAMPO_DINAMICO_VENDA", "", "", "SELECT 1 FROM DUAL", "", ""});
    EXPECT_NE(busy.status, 200);
    EXPECT_NE(busy.error().find("try again later"), std::string::npos) << busy.body;
    const Response download = service.call("GetJSONListaCliente", {"x", "1", "T", "1", "10"});
    EXPECT_EQ(download.status, 200) << download.body.substr(0, 300);
    EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the download was served only after the slow search";
    EXPECT_EQ(slow.get().status, 200);
    // A stored key without the device's text is not a device search: it runs beside it.
    EXPECT_EQ(service.call("RetornaSelect", {"PARAMETRO_VL_COUVERT", "", "", "", "", ""}).status, 200);
}


// With a read-only account of their own, devices' searches run on it; the keys' own statements
// stay on the service's account.
TEST_F(DeviceSql, SearchesRunOnTheirOwnAccountWhenOneIsSet) {
    const char* user = std::getenv("SYNCSERVICE_TEST_DEVICE_USER");
    const char* password = std::getenv("SYNCSERVICE_TEST_DEVICE_PASSWORD");
    ASSERT_TRUE(user && password) << "the stand-in's environment names no device account";
    const auto file = baseFolder() / "device-sql-password";
    std::ofstream(file) << password << "\n";
    Service service({{"device-sql-user", user}, {"device-sql-password-file", file.string()}});
    auto datasetOf = [&](std::initializer_list<std::string_view> args) { return service.call("RetornaSelect", args); };
    const Response who = datasetOf({"PESQUISA_CAMPO_DINAMICO_VENDA", "", "", "SELECT current_user AS U FROM DUAL", "", ""});
    EXPECT_EQ(who.status, 200) << who.body.substr(0, 300);
    const Response secret = datasetOf({"PESQUISA_CAMPO_DINAMICO_VENDA", "", "", "SELECT SENHA FROM OPERADOR", "", ""});
    EXPECT_NE(secret.status, 200);
    EXPECT_NE(secret.error().find("permission denied"), std::string::npos) << secret.body.substr(0, 300);
    EXPECT_EQ(datasetOf({"AGENDA_RESIDUO", "AND 1 = 1", "", "", "", ""}).status, 200);
    EXPECT_EQ(datasetOf({"PARAMETRO_VL_COUVERT", "", "", "", "", ""}).status, 200);
    // Seen from the database: the search ran as the device account, the key as the service's.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE usename = ?",
                     {syncservice::db::Value::text(user)}),
              "1");
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace e2e
