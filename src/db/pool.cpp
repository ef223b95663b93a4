/*
 * Lends connections from a bounded set guarded by one mutex, with the condition variable `freed_`
 * waking borrowers whenever a slot or idle connection comes free. `borrow` reserves a slot in
 * `inUse_` under the lock, then opens or health-checks the connection outside it, and
 * `openForSlot` gives the slot back when opening fails. A `Lease` returns its connection through
 * `giveBack`, which resets the connection and either parks it in `idle_` or discards it. A broken
 * connection also zeroes every idle timestamp, so each idle connection is checked before it is
 * lent again.
 */
#include "db/pool.h"

#include <string>

namespace syncservice::db {

std::shared_ptr<ConnectionPool> ConnectionPool::create(ParamsSource params, PoolOptions options) {
    // With a size of zero no slot could ever be free, so every borrow would wait out `wait` and
    // then fail.
    if (options.size == 0) throw std::invalid_argument("a connection pool needs at least one connection");
    // The constructor is private, so every pool is shared-owned, which `borrow` needs for
    // `shared_from_this()`.
    return std::shared_ptr<ConnectionPool>(new ConnectionPool(std::move(params), options));
}

ConnectionPool::ConnectionPool(ParamsSource params, PoolOptions options)
    : params_(std::move(params)), options_(options) {}

ConnectionPool::~ConnectionPool() = default;

// ---- Lease -------------------------------------------------------------------------------------

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::move(other.pool_)), conn_(std::move(other.conn_)) {}

ConnectionPool::Lease& ConnectionPool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The connection this lease already holds goes back to its pool before the other lease's
        // connection is taken over.
        reset();
        pool_ = std::move(other.pool_);
        conn_ = std::move(other.conn_);
    }
    return *this;
}

ConnectionPool::Lease::~Lease() { reset(); }

void ConnectionPool::Lease::reset() noexcept {
    // A moved-from lease has null `pool_` and `conn_`, so a connection is never given back twice.
    if (conn_ && pool_) pool_->giveBack(std::move(conn_));
    conn_.reset();
    pool_.reset();
}

// ---- the pool ----------------------------------------------------------------------------------

ConnectionPool::Lease ConnectionPool::borrow() {
    std::unique_ptr<Connection> conn;
    bool fresh = false;
    bool check = false;
    {
        std::unique_lock lock(mutex_);
        // `idle_.size() + inUse_` counts every connection that exists, so a new one may be opened
        // only while that count is below `size`.
        auto available = [&] { return !idle_.empty() || idle_.size() + inUse_ < options_.size; };
        if (!available()) {
            ++waits_;
            if (!freed_.wait_for(lock, options_.wait, available)) {
                ++timeouts_;
                throw PoolTimeout("HYT00", "no database connection came free within " +
                                               std::to_string(options_.wait.count()) + " ms (all " +
                                               std::to_string(options_.size) +
                                               " connections of the pool are in use); try again later");
            }
        }
        // The slot is counted before the connection is opened outside the lock, so concurrent
        // borrowers cannot exceed `size` meanwhile.
        ++inUse_;
        if (!idle_.empty()) {
            Idle& last = idle_.back();
            // Example: with `checkIdle` at 10000 ms, a connection idle for 12 s is checked. A
            // `since` zeroed by `suspectIdle` always triggers the check.
            check = std::chrono::steady_clock::now() - last.since >= options_.checkIdle;
            conn = std::move(last.conn);
            idle_.pop_back();
        } else {
            fresh = true;
        }
    }
    if (fresh) {
        conn = openForSlot();
    } else if (check && !alive(*conn)) {
        // The database ended it while it was idle: a new one takes its place.
        conn.reset();
        {
            std::lock_guard lock(mutex_);
            ++replaced_;
            suspectIdle();
        }
        conn = openForSlot();
    }
    Lease lease;
    lease.pool_ = shared_from_this();
    lease.conn_ = std::move(conn);
    return lease;
}

std::unique_ptr<Connection> ConnectionPool::openForSlot() {
    try {
        auto conn = std::make_unique<Connection>(params_());
        conn->open();
        return conn;
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            --inUse_;
        }
        // Notifying after the lock is released lets a waiting borrower take the slot that was just
        // given up.
        freed_.notify_one();
        throw;
    }
}

bool ConnectionPool::alive(Connection& conn) noexcept {
    try {
        conn.ensureOpen();
        Query q(conn);
        q.setSql(conn.dialect().aliveCheck());
        q.open();
        // A query can leave the connection marked lost without throwing, so `connected()` gives
        // the outcome.
        return conn.connected();
    } catch (...) {
        return false;
    }
}

void ConnectionPool::giveBack(std::unique_ptr<Connection> conn) noexcept {
    // Nothing of one call reaches the next: no open transaction, no statement time limit.
    conn->setQueryTimeout(0);
    if (conn->inTransaction()) conn->rollback();
    const bool broken = !conn->connected();
    std::unique_ptr<Connection> discard;
    {
        std::lock_guard lock(mutex_);
        --inUse_;
        if (broken) {
            ++replaced_;
            suspectIdle();
            // Moving the connection into `discard` makes its destructor run after the lock has
            // been released.
            discard = std::move(conn);
        } else {
            idle_.push_back({std::move(conn), std::chrono::steady_clock::now()});
        }
    }
    freed_.notify_one();
    // `discard` closes (outside the lock) here.
}

void ConnectionPool::suspectIdle() noexcept {
    // One broken connection usually means the database restarted or dropped them all: the idle
    // ones are checked before they are lent, so at most the call that found it fails.
    for (auto& i : idle_) i.since = std::chrono::steady_clock::time_point{};
}

void ConnectionPool::closeIdle() noexcept {
    std::vector<Idle> closing;
    {
        std::lock_guard lock(mutex_);
        // Swapping the idle list out first lets the connections close without the mutex being
        // held.
        closing.swap(idle_);
    }
    closing.clear();
}

ConnectionPool::Stats ConnectionPool::stats() const {
    std::lock_guard lock(mutex_);
    Stats s;
    s.size = options_.size;
    s.inUse = inUse_;
    s.open = idle_.size() + inUse_;
    s.waits = waits_;
    s.timeouts = timeouts_;
    s.replaced = replaced_;
    return s;
}

}  // namespace syncservice::db
