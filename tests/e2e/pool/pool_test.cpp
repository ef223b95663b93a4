// Pooled database connections (db-connections = pool): many sessions share a few connections, a
// call borrows one for its duration only, uploads stay one transaction, what one call leaves
// uncommitted is seen by no other session, an empty pool gives a clear error after its wait, and a
// connection the database ended is replaced.
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "shared_fixtures.h"
#include "harness.h"
#include "upload_body.h"
#include "http_client.h"
#include "standin_db.h"
#include "test_support.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using syncservice::db::Value;

const std::string R = "/datasnap/rest/TServerMethods1/";

// Every connection of a service under test carries this name, so that the database's own view
// (pg_stat_activity) can count them apart from other suites' connections.
std::string appName(const std::string& tag) { return "pool-e2e-" + std::to_string(::getpid()) + "-" + tag; }

// A service in pool mode whose connections carry appName(tag).
std::unique_ptr<Service> pooled(const std::string& tag, const std::string& size,
                                std::vector<std::pair<std::string, std::string>> more = {}) {
    const std::string extra = testsupport::namedConnections(appName(tag));
    more.insert(more.begin(), {{"db-connections", "pool"}, {"pool-size", size}, {"odbc-extra", extra}});
    return std::make_unique<Service>(more);
}

int backends(const std::string& tag) {
    return static_cast<int>(testsupport::connectionsNamed(erp(), appName(tag)));
}

// A value of the service's /metrics; -1 when the line is missing.
long long metric(std::uint16_t port, const std::string& name) {
    const auto value = testnet::metric(port, name);
    return value.empty() ? -1 : std::stoll(value);
}

// An upload of counted items {product, quantity} of inventory 730501.
std::string conferido(const std::vector<std::pair<std::string, std::string>>& items) {
    std::vector<upload::Object> list;
    for (const auto& [produto, quantidade] : items)
        list.push_back(upload::Object("utInventario_conferido.TInventario_conferido",
                                      {{"FNreg", ""}, {"FQuantidade", quantidade}, {"FCd_Produto", produto}, {"FNr_Inventario", "730501"}}));
    return upload::document("utInventario_conferido", "Inventario_conferido", list, upload::Empty::brackets);
}

// The count of the product's item in inventory 730501 as a session of the service sees it.
std::string countSeenBy(std::uint16_t port, const std::string& session, const std::string& produto) {
    testnet::Connection c(port);
    const auto r = c.request("GET", R + "GetJSONListaInventario///X/0/0/", {testnet::pragma(session)});
    if (r.status != 200) return "HTTP " + std::to_string(r.status) + " " + r.body;
    rapidjson::Document d;
    d.Parse(r.body.c_str());
    for (const auto& inv : records(d["result"][0], "FListaInventario").GetArray()) {
        if (field(inv, "FNr_Inventario") != "730501") continue;
        for (const auto& item : inv["fields"]["FItensInventario"].GetArray())
            if (field(item, "FCd_Produto") == produto) return field(item, "FQtd_Conferida");
    }
    return "missing";
}

std::string newSession(std::uint16_t port) {
    testnet::Connection c(port);
    return c.request("GET", R + "EchoString/x/").session();
}

class Pool : public ::testing::Test {
protected:
    void SetUp() override {
        run(fixtures::kDrop);
        run(fixtures::kOperators);
        run(fixtures::kInventory);
    }
    void TearDown() override { run(fixtures::kDrop); }
};

// 50 devices at once, each with its own session and several calls, on 4 database connections.
TEST_F(Pool, FiftySessionsShareFourConnections) {
    auto service = pooled("fifty", "4");
    const auto port = service->port();
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread sampler([&] {
        while (!done) {
            most = std::max(most.load(), backends("fifty"));
            std::this_thread::sleep_for(20ms);
        }
    });
    std::mutex mutex;
    std::vector<std::string> failures, sessions;
    std::vector<std::thread> devices;
    for (int d = 0; d < 50; ++d) {
        devices.emplace_back([&] {
            testnet::Connection c(port);
            std::string id;
            for (int call = 0; call < 4; ++call) {
                std::vector<std::pair<std::string, std::string>> headers;
                if (!id.empty()) headers.push_back(testnet::pragma(id));
                const auto r = c.request("GET", R + "GetJSONListaInventario///X/0/0/", headers);
                std::lock_guard lock(mutex);
                if (r.status != 200 || r.body.find("\"FRAMES PRODUTO B\"") == std::string::npos)
                    failures.push_back(std::to_string(r.status) + " " + r.body.substr(0, 200));
                if (id.empty()) sessions.push_back(id = r.session());
                else if (r.session() != id) failures.push_back("session changed: " + id + " -> " + r.session());
            }
        });
    }
    for (auto& t : devices) t.join();
    done = true;
    sampler.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
    std::sort(sessions.begin(), sessions.end());
    EXPECT_EQ(std::unique(sessions.begin(), sessions.end()) - sessions.begin(), 50);

    EXPECT_EQ(metric(port, "syncservice_open_sessions"), 50);
    EXPECT_EQ(metric(port, "syncservice_db_pool_size"), 4);
    EXPECT_EQ(metric(port, "syncservice_db_pool_open"), 4);
    EXPECT_EQ(metric(port, "syncservice_db_pool_in_use"), 0);
    EXPECT_GT(metric(port, "syncservice_db_pool_waits_total"), 0) << "50 devices never waited for 4 connections";
    EXPECT_EQ(metric(port, "syncservice_open_database_connections"), 0) << "no session holds a connection";
    EXPECT_LE(most.load(), 4);
    EXPECT_EQ(backends("fifty"), 4) << "the database's own count";
}

// An upload is one transaction inside one call: while it waits, what it wrote is seen by no other
// session (on another pooled connection); a failing record leaves nothing, and the connection it
// used comes back clean for the next session's call.
TEST_F(Pool, UploadsStayAtomicAndUncommittedWritesInvisible) {
    auto service = pooled("atomic", "4");
    const auto port = service->port();
    const std::string reader = newSession(port);
    ASSERT_EQ(countSeenBy(port, reader, "FRM1"), "0");

    // The test holds FRM2's item: the upload writes FRM1, then waits for FRM2.
    auto holder = testsupport::openStandIn();
    holder->startTransaction();
    holder->execute("SELECT QTD_CONTADA FROM ITENS_INVENTARIO_ESTOQUE WHERE CD_PRODUTO = 'FRM2' AND NR_INVENTARIO = 730501 FOR UPDATE");
    testnet::Response upload;
    std::thread writer([&] {
        testnet::Connection c(port);
        upload = c.request("POST", R + "%22SincronizarInventario%22/", {},
                           conferido({{"FRM1", "12"}, {"FRM2", "7"}}));
    });
    ASSERT_TRUE(testsupport::eventually(
        [&] {
            return scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = ? AND wait_event_type = 'Lock'",
                          {Value::text(appName("atomic"))}) == "1";
        },
        10s));
    EXPECT_EQ(countSeenBy(port, reader, "FRM1"), "0") << "another session sees an uncommitted write";
    EXPECT_EQ(metric(port, "syncservice_db_pool_in_use"), 1) << "only the upload holds a connection";
    holder->commit();
    writer.join();
    EXPECT_EQ(upload.status, 200) << upload.body;
    EXPECT_EQ(upload.body, R"({"result":[true]})");
    EXPECT_EQ(countSeenBy(port, reader, "FRM1"), "12");
    EXPECT_EQ(countSeenBy(port, reader, "FRM2"), "7");

    // One connection: the failing upload and the next session's write run on the same one.
    auto single = pooled("single", "1");
    testnet::Connection c(single->port());
    const auto failed = c.request("POST", R + "%22SincronizarInventario%22/", {},
                                  conferido({{"FRM1", "30"}, {"FRM2", "abc"}, {"FRM'Q", "4"}}));
    EXPECT_EQ(failed.body, R"({"result":[false]})");
    EXPECT_EQ(scalar("SELECT QTD_CONTADA FROM ITENS_INVENTARIO_ESTOQUE WHERE CD_PRODUTO = 'FRM1' AND NR_INVENTARIO = 730501"), "12");
    const std::string nreg = scalar("SELECT NREG FROM ITENS_INVENTARIO_ESTOQUE WHERE CD_PRODUTO = 'FRM''Q' AND NR_INVENTARIO = 730501");
    testnet::Connection other(single->port());
    const auto set = other.request("GET", R + "AtualizaProdutoInventario/" + nreg + "/730501/FRM'Q/9/");
    EXPECT_EQ(set.body, R"({"result":[true]})");
    EXPECT_EQ(scalar("SELECT QTD_CONTADA FROM ITENS_INVENTARIO_ESTOQUE WHERE CD_PRODUTO = 'FRM''Q' AND NR_INVENTARIO = 730501"), "9")
        << "the next call's write is committed, not left in a transaction of the pooled connection";
    EXPECT_EQ(backends("single"), 1);
}

// All connections busy: a call waits pool-wait-ms and then gets a clear error; the session lives
// on and is served once a connection is free.
TEST_F(Pool, EmptyPoolWaitsThenFailsClearly) {
    auto service = pooled("empty", "1", {{"pool-wait-ms", "300"}});
    const auto port = service->port();
    const std::string waiting = newSession(port);
    auto holder = testsupport::openStandIn();
    holder->startTransaction();
    holder->execute("SELECT QTD_CONTADA FROM ITENS_INVENTARIO_ESTOQUE WHERE CD_PRODUTO = 'FRM2' AND NR_INVENTARIO = 730501 FOR UPDATE");
    testnet::Response held;
    std::thread busy([&] {
        testnet::Connection c(port);
        held = c.request("POST", R + "%22SincronizarInventario%22/", {}, conferido({{"FRM2", "3"}}));
    });
    ASSERT_TRUE(testsupport::eventually([&] { return metric(port, "syncservice_db_pool_in_use") == 1; }, 10s));

    testnet::Connection c(port);
    const auto refused = c.request("GET", R + "GetJSONListaInventario///X/0/0/", {testnet::pragma(waiting)});
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.body,
              R"({"error":"no database connection came free within 300 ms (all 1 connections of the pool are in use); try again later"})");
    EXPECT_EQ(metric(port, "syncservice_db_pool_timeouts_total"), 1);
    EXPECT_EQ(c.request("GET", R + "EchoString/sem-banco/", {testnet::pragma(waiting)}).status, 200)
        << "a call without the database needs no connection";

    holder->commit();
    busy.join();
    EXPECT_EQ(held.body, R"({"result":[true]})");
    EXPECT_EQ(countSeenBy(port, waiting, "FRM2"), "3");
}

// The database ends a pooled connection while it is idle: the next call gets a new one.
TEST_F(Pool, ConnectionEndedByTheDatabaseIsReplaced) {
    auto service = pooled("broken", "2", {{"pool-check-idle-ms", "0"}});
    const auto port = service->port();
    const std::string id = newSession(port);
    ASSERT_EQ(countSeenBy(port, id, "FRM2"), "5");
    ASSERT_EQ(backends("broken"), 1);
    const std::string pid = scalar("SELECT pid FROM pg_stat_activity WHERE application_name = ?", {Value::text(appName("broken"))});
    EXPECT_EQ(scalar("SELECT pg_terminate_backend(CAST(? AS integer))", {Value::text(pid)}), "1");
    ASSERT_TRUE(testsupport::eventually([&] { return backends("broken") == 0; }, 5s));

    EXPECT_EQ(countSeenBy(port, id, "FRM2"), "5");
    EXPECT_EQ(metric(port, "syncservice_db_pool_replaced_total"), 1);
    EXPECT_EQ(backends("broken"), 1);
    EXPECT_NE(scalar("SELECT pid FROM pg_stat_activity WHERE application_name = ?", {Value::text(appName("broken"))}), pid);
}

// The database drops every connection at once (a restart): the call that finds the first broken
// one may fail, the idle ones are checked before they are lent again.
TEST_F(Pool, AfterABrokenConnectionTheIdleOnesAreCheckedFirst) {
    auto service = pooled("restart", "4");
    const auto port = service->port();
    // Two searches at once leave two connections open.
    std::vector<std::thread> searches;
    for (int i = 0; i < 2; ++i)
        searches.emplace_back([&] {
            testnet::Connection c(port);
            c.request("GET", R + "RetornaSelect/PESQUISA_CAMPO_DINAMICO_VENDA///" +
                                 segment("SELECT pg_sleep(2) FROM DUAL") + "///");
        });
    for (auto& t : searches) t.join();
    ASSERT_EQ(backends("restart"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = ?",
                     {Value::text(appName("restart"))}),
              "2");
    ASSERT_TRUE(testsupport::eventually([&] { return backends("restart") == 0; }, 5s));
    int refused = 0;
    for (int i = 0; i < 4; ++i) refused += countSeenBy(port, newSession(port), "FRM2") != "5";
    EXPECT_LE(refused, 1);
}

// Settings that cannot work stop the start.
TEST(PoolSettings, InvalidValuesAreRefused) {
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"db-connections", "pooled"}, {"pool-size", "0"}, {"pool-wait-ms", "-1"}}) {
        SCOPED_TRACE(name + "=" + value);
        EXPECT_THROW(Service({{"db-connections", name == "db-connections" ? value : "pool"}, {name, value}}),
                     std::invalid_argument);
    }
}

}  // namespace
}  // namespace e2e
