// Two syncservice processes behind HAProxy, started by scripts/cluster with the shipped balancer
// configuration: every call of a session reaches the instance that created it, and when one
// instance stops its sessions get SessionExpired while the other instance's sessions go on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "http_client.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::env;

// Path prefix of every REST method call; the method name and its arguments follow it, each
// argument ending in '/'.
const std::string R = "/datasnap/rest/TServerMethods1/";

// Five free ports from `base`: the balancer's and two (HTTP, TCP) per instance.
int freePorts() {
    // Makes up to 50 attempts. Each attempt takes a candidate base from freePortPair and checks
    // each port from base through base + 5 with portFree, returning the first base that passes;
    // for example, base 40000 checks 40000 to 40005.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int base = testsupport::freePortPair();
        // A base of zero or less means freePortPair found nothing, so the range check is skipped
        // and the next attempt runs.
        bool all = base > 0;
        for (int p = base; all && p <= base + 5; ++p) all = testsupport::portFree(p);
        if (all) return base;
    }
    // Zero after 50 failed attempts; SetUp asserts the result is positive, so the test stops
    // there.
    return 0;
}

// Each test gets its own scratch folder and ports, runs scripts/cluster to start two instances and
// the balancer, and stops them again in TearDown.
class Cluster : public testing::Test {
protected:
    void SetUp() override {
        // Skips rather than fails when the prerequisite checked by standInAvailable is missing or
        // when no haproxy is on the PATH.
        if (!testsupport::standInAvailable()) GTEST_SKIP() << testsupport::kStandInMissing;
        if (testsupport::commandOutput("command -v haproxy").empty()) GTEST_SKIP() << "haproxy is not installed (scripts/deps.sh)";
        // Holds the script's working files and script.txt, to which every script call appends its
        // output.
        scratch = std::make_unique<testsupport::ScratchDir>("sscluster");
        port = freePorts();
        ASSERT_GT(port, 0);
        // When startup fails, the script output gathered so far is printed to show why.
        ASSERT_EQ(script("start 2"), 0) << testsupport::readFile(scratch->path() / "script.txt");
    }
    void TearDown() override {
        // scratch is null when SetUp skipped before creating it, and then there is nothing to
        // stop.
        if (scratch) script("stop");
    }

    int script(const std::string& args) const {
        // SYNCSERVICE_BINARY and SOURCE_DIR are string-literal macros joined at compile time. Both
        // stdout and stderr are appended to script.txt, and the instances run with a pool of four
        // database connections.
        const std::string command = "CLUSTER_DIR='" + scratch->path().string() + "' CLUSTER_PORT=" + std::to_string(port) +
                                    " SYNCSERVICE='" SYNCSERVICE_BINARY "' CLUSTER_ARGS='--db-connections pool --pool-size 4'"
                                    " '" SOURCE_DIR "/scripts/cluster' " + args + " >>'" +
                                    (scratch->path() / "script.txt").string() + "' 2>&1";
        // Returns std::system's status, and callers treat 0 as success.
        return std::system(command.c_str());
    }
    std::uint16_t balancer() const { return static_cast<std::uint16_t>(port); }
    // Instance i sits at base + 2i. With base 40000, instance 1 is at 40002 and instance 2 at
    // 40004; metrics are read from these ports directly, bypassing the balancer.
    std::uint16_t instancePort(int i) const { return static_cast<std::uint16_t>(port + 2 * i); }

    std::unique_ptr<testsupport::ScratchDir> scratch;
    // The base port returned by freePorts. It stays 0 until SetUp runs.
    int port = 0;
};

long long openSessions(std::uint16_t port) {
    const auto value = testnet::metric(port, "syncservice_open_sessions");
    // Gives -1 when the metric is absent, so the comparison fails instead of std::stoll throwing
    // on an empty string.
    return value.empty() ? -1 : std::stoll(value);
}

TEST_F(Cluster, SessionsStayOnTheirInstanceAndMoveOnAsExpiredWhenItStops) {
    struct Device {
        std::string session, instance;
    };
    // Each slot is written by one thread only, so no lock is needed. The shared failures vector is
    // guarded by the mutex.
    std::vector<Device> devices(100);
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < 20; ++t) {
        threads.emplace_back([&, t] {
            // Thread t handles devices t, t+20, t+40, t+60 and t+80. For example, thread 3 takes
            // 3, 23, 43, 63 and 83, so the 20 threads cover all 100 exactly once.
            for (int d = t; d < 100; d += 20) {
                testnet::Connection c(balancer());
                const std::string value = "device-" + std::to_string(d);
                auto first = c.request("GET", R + "EchoString/" + value + "/");
                Device& me = devices[d];
                me.session = first.session();
                me.instance = first.header("x-sync-instance");
                for (int call = 0; call < 5; ++call) {
                    const auto r = c.request("GET", R + "EchoString/" + value + "/", {testnet::pragma(me.session)});
                    if (r.status != 200 || r.body != R"({"result":[")" + value + "\"]}" || r.session() != me.session ||
                        r.header("x-sync-instance") != me.instance) {
                        std::lock_guard lock(mutex);
                        failures.push_back(value + ": " + std::to_string(r.status) + " " + r.body + " on " +
                                           r.header("x-sync-instance") + ", created on " + me.instance);
                    }
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    // The streamed message is only evaluated when the assertion fails, so failures.front() is read
    // only when the vector is non-empty.
    ASSERT_TRUE(failures.empty()) << failures.size() << " calls went astray, first: " << failures.front();

    std::map<std::string, int> perInstance;
    for (const auto& d : devices) {
        ASSERT_FALSE(d.session.empty());
        ++perInstance[d.instance];
    }
    // Exactly two distinct x-sync-instance values are expected, named "instance-1" and
    // "instance-2" as the lookups below assume.
    ASSERT_EQ(perInstance.size(), 2u) << "both instances take sessions";
    EXPECT_EQ(openSessions(instancePort(1)), perInstance["instance-1"]) << "the instance's own count";
    EXPECT_EQ(openSessions(instancePort(2)), perInstance["instance-2"]);

    // Instance 1 stops: its devices are told their session expired, the others go on.
    ASSERT_EQ(script("stop-instance 1"), 0);
    // Every old session is sent through the balancer again, now that only instance 2 runs.
    for (const auto& d : devices) {
        testnet::Connection c(balancer());
        const auto r = c.request("GET", R + "EchoString/depois/", {testnet::pragma(d.session)});
        if (d.instance == "instance-1") {
            EXPECT_EQ(r.status, 403) << r.body;
            // The expected body embeds the device's own session id inside the fixed SessionExpired
            // message.
            EXPECT_EQ(r.body, R"({"SessionExpired":"Session )" + d.session + R"( is not valid: it has expired or does not exist"})");
            // The device drops its id and starts again: a new session on the instance that is left.
            const auto again = c.request("GET", R + "EchoString/depois/");
            EXPECT_EQ(again.status, 200) << again.body;
            EXPECT_EQ(again.header("x-sync-instance"), "instance-2");
            EXPECT_FALSE(again.session().empty());
        } else {
            EXPECT_EQ(r.status, 200) << r.body;
            EXPECT_EQ(r.session(), d.session);
            EXPECT_EQ(r.header("x-sync-instance"), "instance-2");
        }
    }
    // Instance 2 now holds its own sessions plus one new session for each device that lost
    // instance 1. For example, 52 + 48 = 100.
    EXPECT_EQ(openSessions(instancePort(2)), 100);
}

}  // namespace
