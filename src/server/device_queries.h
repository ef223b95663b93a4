#pragma once
// What SQL text from a device (a search of its own, conditions appended to a stored statement)
// may use: at most `device-sql-concurrency` such queries run at once (in pool mode never more
// than half the pool, so the other calls keep connections), a caller waits up to
// `device-sql-wait-ms` for a place and is then told the server is busy; they may run on a
// database account of their own (`device-sql-user`, a read-only role) from a small pool; their
// rows are held up to `dataset-max-bytes`, within the process's memory budget.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "common/memory_budget.h"
#include "common/settings.h"
#include "db/db.h"
#include "db/pool.h"

namespace syncservice {
class SharedConnectionValues;
}

namespace syncservice::server {

// Every place for device queries is taken and none came free in time.
class DeviceQueriesBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DeviceQueries {
public:
    struct Options {
        std::size_t concurrency = 1;
        std::chrono::milliseconds wait{250};
        std::size_t maxBytes = 64u << 20;
        unsigned timeoutSeconds = 60;
        std::string user;      // empty: the service's own account
        std::string password;  // of `user`
    };
    // From the settings; `poolSize` is the main pool's size in pool mode, 0 in session mode.
    static Options optionsFrom(const Settings& s, std::size_t poolSize);
    // `connection` gives the service's own connection values; the device account, when set,
    // replaces their user and password.
    DeviceQueries(Options options, std::function<db::ConnectionParams()> connection);

    // A place among the device queries running; given back when destroyed.
    class Permit {
    public:
        Permit() = default;
        explicit Permit(DeviceQueries* owner) : owner_(owner) {}
        Permit(Permit&& o) noexcept : owner_(o.owner_) { o.owner_ = nullptr; }
        Permit& operator=(Permit&&) = delete;
        ~Permit();

    private:
        DeviceQueries* owner_ = nullptr;
    };
    // Throws DeviceQueriesBusy when no place came free within the wait.
    Permit enter();

    // The separate account's connections; null when device queries use the service's own.
    const std::shared_ptr<db::ConnectionPool>& pool() const { return pool_; }
    const Options& options() const { return options_; }

private:
    void leave() noexcept;

    const Options options_;
    std::shared_ptr<db::ConnectionPool> pool_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t running_ = 0;
};

}  // namespace syncservice::server
