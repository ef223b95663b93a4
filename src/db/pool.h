#pragma once
// A bounded pool of database connections shared by every session of the process (setting
// db-connections = pool). A call borrows one connection for its duration and gives it back when it
// is answered; whatever a session keeps between calls lives in its module, never in a connection.
//
// Borrowing takes an idle connection (the most recently used first), opens a new one while fewer
// than `size` exist, or waits up to `wait` for one to come back and then fails with PoolTimeout.
// A connection that comes back broken (dropped by the layer after a lost-connection error) is
// discarded, and one that has been idle longer than `checkIdle` is checked before it is lent, so
// that a connection the database ended while it was idle is replaced instead of failing a call.
// Once one connection is found broken, every idle one is checked before it is lent again.
// A connection comes back with its transaction rolled back and its statement time limit cleared.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "db/db.h"

namespace syncservice::db {

struct PoolOptions {
    std::size_t size = 32;
    std::chrono::milliseconds wait{10'000};
    std::chrono::milliseconds checkIdle{10'000};
};

// No connection came free in time. SQLSTATE HYT00 (timeout expired).
class PoolTimeout : public Error {
public:
    using Error::Error;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
public:
    // `params` is asked for the connection values each time a connection is opened.
    using ParamsSource = std::function<ConnectionParams()>;
    static std::shared_ptr<ConnectionPool> create(ParamsSource params, PoolOptions options);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // A borrowed connection; gives it back when destroyed.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        Connection& operator*() const { return *conn_; }
        Connection* operator->() const { return conn_.get(); }
        explicit operator bool() const { return conn_ != nullptr; }
        void reset() noexcept;

    private:
        friend class ConnectionPool;
        std::shared_ptr<ConnectionPool> pool_;
        std::unique_ptr<Connection> conn_;
    };

    // An open connection. Throws PoolTimeout when none came free within options().wait, and the
    // connection error when a new connection cannot be opened.
    Lease borrow();
    // Closes the idle connections (the server stops); borrowed ones close when they come back.
    void closeIdle() noexcept;

    struct Stats {
        std::size_t size = 0;          // the most connections the pool opens
        std::size_t open = 0;          // connections that exist now (idle + in use)
        std::size_t inUse = 0;         // lent to calls
        std::uint64_t waits = 0;       // borrows that found no connection free and waited
        std::uint64_t timeouts = 0;    // waits that ended without a connection
        std::uint64_t replaced = 0;    // broken connections dropped
    };
    Stats stats() const;
    const PoolOptions& options() const { return options_; }

private:
    ConnectionPool(ParamsSource params, PoolOptions options);
    void giveBack(std::unique_ptr<Connection> conn) noexcept;
    // Opens a connection for a slot already counted in inUse_; gives the slot up on failure.
    std::unique_ptr<Connection> openForSlot();
    bool alive(Connection& conn) noexcept;
    // Marks every idle connection to be checked before it is lent (under mutex_).
    void suspectIdle() noexcept;

    struct Idle {
        std::unique_ptr<Connection> conn;
        std::chrono::steady_clock::time_point since;
    };
    const ParamsSource params_;
    const PoolOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Idle> idle_;  // most recently returned last
    std::size_t inUse_ = 0;
    std::uint64_t waits_ = 0, timeouts_ = 0, replaced_ = 0;
};

}  // namespace syncservice::db
