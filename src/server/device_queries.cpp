/*
 * Reads the device-query limits and credentials from the settings and counts how many device
 * queries run at once. optionsFrom checks and caps each setting, and the constructor creates a
 * separate connection pool only when a device account is set. enter and leave change the running
 * count under one mutex, and a Permit gives its place back when it is destroyed.
 */
#include "server/device_queries.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace syncservice::server {

namespace {

// Bounds are inclusive and the fallback is checked too; device-sql-wait-ms set to 700000 throws
// invalid_argument.
std::int64_t bounded(const Settings& s, const char* name, std::int64_t fallback, std::int64_t min, std::int64_t max) {
    const std::int64_t n = s.getInt(name, fallback);
    if (n < min || n > max)
        throw std::invalid_argument(std::string("setting ") + name + " must lie between " + std::to_string(min) +
                                    " and " + std::to_string(max));
    return n;
}

// The device account's password: the environment, or the first line of a file that only the
// service's account should read. Never a command-line value (every local user sees those).
std::string devicePassword(const Settings& s) {
    // The environment variable wins; with neither it nor the file setting the password is empty.
    // Only the file's first line is read, and the trailing '\r' of a CRLF line is dropped.
    if (const char* env = std::getenv("SYNCSERVICE_DEVICE_SQL_PASSWORD")) return env;
    const std::string file = s.get("device-sql-password-file");
    if (file.empty()) return {};
    std::ifstream in(file);
    if (!in) throw std::invalid_argument("setting device-sql-password-file: cannot read \"" + file + "\"");
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

DeviceQueries::Options DeviceQueries::optionsFrom(const Settings& s, std::size_t poolSize) {
    Options o;
    const std::int64_t workers = s.getInt("workers", 32);
    std::int64_t concurrency = bounded(s, "device-sql-concurrency", std::max<std::int64_t>(1, workers / 4), 1, 4096);
    // In pool mode the other calls keep at least half the pool.
    if (poolSize > 0) concurrency = std::min<std::int64_t>(concurrency, std::max<std::size_t>(1, poolSize / 2));
    o.concurrency = static_cast<std::size_t>(concurrency);
    o.wait = std::chrono::milliseconds(bounded(s, "device-sql-wait-ms", 250, 0, 600'000));
    o.maxBytes = static_cast<std::size_t>(bounded(s, "dataset-max-bytes", 64LL << 20, 1024, 1LL << 40));
    // A negative timeout becomes 0.
    o.timeoutSeconds = static_cast<unsigned>(std::max<std::int64_t>(0, s.getInt("query-timeout-seconds", 60)));
    o.user = s.get("device-sql-user");
    // The password is read only when a device user is set.
    if (!o.user.empty()) o.password = devicePassword(s);
    return o;
}

DeviceQueries::DeviceQueries(Options options, std::function<db::ConnectionParams()> connection)
    : options_(std::move(options)) {
    // Without a device user pool_ stays null.
    if (options_.user.empty()) return;
    db::PoolOptions po;
    po.size = options_.concurrency;
    po.wait = options_.wait;
    pool_ = db::ConnectionPool::create(
        [connection = std::move(connection), user = options_.user, password = options_.password] {
            db::ConnectionParams p = connection();
            p.userName = user;
            p.password = password;
            return p;
        },
        po);
}

DeviceQueries::Permit DeviceQueries::enter() {
    std::unique_lock lock(mutex_);
    // The predicate is checked again after each wakeup, so a spurious wakeup takes no place; with
    // a wait of 0 it is tested once and throws when every place is taken.
    if (!freed_.wait_for(lock, options_.wait, [&] { return running_ < options_.concurrency; }))
        throw DeviceQueriesBusy("the server is running as many searches as it allows at once (" +
                                std::to_string(options_.concurrency) + "); try again later");
    ++running_;
    return Permit(this);
}

void DeviceQueries::leave() noexcept {
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    // The lock is released before notifying, so the woken waiter can take it at once.
    freed_.notify_one();
}

DeviceQueries::Permit::~Permit() {
    if (owner_) owner_->leave();
}

}  // namespace syncservice::server
