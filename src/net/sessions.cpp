/*
 * Runs session work on a shared Boost.Asio thread pool and keeps the table of live sessions.
 * WorkPool's threads run one io_context that a work guard keeps alive. Each Session gets a strand
 * on that context, so the creation, calls and destruction of its module run in the order they were
 * posted. SessionManager guards the table, the per-address counts and the rate allowances with one
 * mutex. create() admits, refuses or evicts; acquire() and release() bracket each call with a busy
 * count; a reaper thread ends idle HTTP sessions and forgets settled addresses.
 */
#include "net/sessions.h"

#include <openssl/rand.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cmath>
#include <future>
#include <stdexcept>

#include "net/metrics.h"

namespace syncservice::net {

namespace asio = boost::asio;

// ---- WorkPool ----------------------------------------------------------------------------------

struct WorkPool::Impl {
    asio::io_context context;
    // The guard stops run() from returning while the queue is empty. finish() resets it, so the
    // threads end once the queue drains.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard{context.get_executor()};
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable idle;
    // Counts threads still inside their run loop; finish() waits for it to reach zero.
    unsigned running = 0;
    // Makes finish() idempotent, so the destructor returns at once after an explicit finish().
    bool finished = false;
};

WorkPool::WorkPool(unsigned threads) : impl_(std::make_shared<Impl>()) {
    // Zero is raised to one, so posted work always has a thread to run it.
    if (threads == 0) threads = 1;
    impl_->running = threads;
    for (unsigned i = 0; i < threads; ++i) {
        // Each thread captures the shared Impl rather than this, so a detached thread may outlive
        // the WorkPool object.
        impl_->threads.emplace_back([impl = impl_] {
            for (;;) {
                try {
                    // run() returns normally only when it is out of work and unguarded. An
                    // exception that escapes re-enters run() instead of ending the thread.
                    impl->context.run();
                    break;
                } catch (...) {
                    // A task let an exception out; the pool keeps serving.
                }
            }
            // The decrement and the notify happen under the mutex that finish() waits with, so a
            // finish() that is waiting cannot miss the last thread.
            std::lock_guard lock(impl->mutex);
            --impl->running;
            impl->idle.notify_all();
        });
    }
}

// A deadline of a year waits, in practice, for every thread to join.
WorkPool::~WorkPool() { finish(std::chrono::hours(24 * 365)); }

bool WorkPool::finish(std::chrono::milliseconds deadline) {
    std::unique_lock lock(impl_->mutex);
    if (impl_->finished) return true;
    impl_->guard.reset();
    // With a predicate, wait_for returns false only when the deadline passed while threads were
    // still running.
    const bool done = impl_->idle.wait_for(lock, deadline, [this] { return impl_->running == 0; });
    impl_->finished = true;
    lock.unlock();
    // Threads still busy finish their call and the work queued behind it (modules of ended
    // sessions are destroyed there), then end on their own.
    for (auto& t : impl_->threads) {
        // Joining is done only when every thread has left its loop. Otherwise the threads are
        // detached and keep Impl alive themselves.
        if (done) t.join();
        else t.detach();
    }
    impl_->threads.clear();
    return done;
}

void WorkPool::post(std::function<void()> task) {
    // Exceptions from the task are swallowed here, so they never reach the catch in the thread
    // loop.
    asio::post(impl_->context, [task = std::move(task)] {
        try {
            task();
        } catch (...) {
        }
    });
}

// ---- Session -----------------------------------------------------------------------------------

struct Session::Impl {
    // Every task of one session goes through this strand, so two calls of the same session never
    // run at once.
    explicit Impl(WorkPool& pool) : strand(asio::make_strand(pool.impl().context)) {}
    asio::strand<asio::io_context::executor_type> strand;
    std::unique_ptr<server::RemoteModule> module;
    std::string moduleError;
    Metrics* metrics = nullptr;
    bool databaseOpen = false;

    // Keeps the gauge of open database connections in step with this session's module.
    void countConnection() {
        // A missing module counts as closed, so a factory that threw, or a module that was reset,
        // lowers the gauge once.
        const bool open = module && module->databaseConnected();
        // Only changes of state move the gauge; calling twice in the same state adds nothing.
        if (open != databaseOpen && metrics) metrics->openDatabaseConnections += open ? 1 : -1;
        databaseOpen = open;
    }
};

Session::Session(std::string id, Transport transport, std::optional<std::string> user, std::string address,
                 WorkPool& pool)
    : id_(std::move(id)),
      transport_(transport),
      user_(std::move(user)),
      address_(std::move(address)),
      impl_(std::make_unique<Impl>(pool)) {}

Session::~Session() = default;

void Session::post(std::function<void(server::RemoteModule*)> task) {
    // self keeps the Session alive until the task has run, even after the manager has ended it and
    // dropped it.
    asio::post(impl_->strand, [self = shared_from_this(), task = std::move(task)] {
        try {
            // The module is null when the factory threw, or after endLocked's reset has run.
            task(self->impl_->module.get());
        } catch (...) {
        }
        // A pooled connection goes back as soon as the call is answered.
        if (self->impl_->module) self->impl_->module->endCall();
        // Runs after endCall(), so a connection handed back by the call already lowers the gauge.
        self->impl_->countConnection();
    });
}

std::string Session::moduleError() const { return impl_->moduleError; }

// ---- SessionManager ----------------------------------------------------------------------------

SessionManager::SessionManager(WorkPool& pool, ModuleFactory factory, std::chrono::milliseconds idleTimeout,
                               Metrics& metrics, SessionLimits limits)
    : pool_(pool), factory_(std::move(factory)), timeout_(idleTimeout), metrics_(metrics), limits_(limits) {
    reaper_ = std::thread([this] { reaperLoop(); });
}

SessionManager::~SessionManager() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    reaper_.join();
    endAll();
}

std::string SessionManager::newSessionId() {
    // Three 32-bit values from OpenSSL's RAND_bytes. Masking off the top bit keeps each below
    // 2^31, so each part prints as a non-negative int; 0x80000005 becomes 5.
    std::uint32_t parts[3];
    if (RAND_bytes(reinterpret_cast<unsigned char*>(parts), sizeof parts) != 1)
        throw std::runtime_error("the secure random generator failed");
    return std::to_string(parts[0] & 0x7FFFFFFFu) + "." + std::to_string(parts[1] & 0x7FFFFFFFu) + "." +
           std::to_string(parts[2] & 0x7FFFFFFFu);
}

std::size_t SessionLimits::addressShare() const {
    // With the defaults, 500 * 50 / 100 = 250. With maxSessions 1 at 50%, integer division gives
    // 0, which is raised to 1.
    return std::max<std::size_t>(1, maxSessions * addressSharePercent / 100);
}

void SessionManager::refill(Address& a, std::chrono::steady_clock::time_point now) const {
    const double rate = limits_.newPerSecondPerAddress;
    // Burst is rate times kBurstSeconds, but at least one: rate 20 gives 200, and rate 0.05 gives
    // 1.
    const double burst = std::max(1.0, rate * SessionLimits::kBurstSeconds);
    // A default time point marks an address never refilled, which starts with a full burst.
    if (a.refilled == std::chrono::steady_clock::time_point{}) a.allowance = burst;
    else a.allowance = std::min(burst, a.allowance + rate * std::chrono::duration<double>(now - a.refilled).count());
    a.refilled = now;
}

std::shared_ptr<Session> SessionManager::victimLocked(const std::string& address, std::size_t held,
                                                      std::chrono::steady_clock::time_point now) const {
    const std::size_t share = limits_.addressShare();
    // Once the newcomer's address holds its share, it may only displace its own sessions.
    const bool ownOnly = held >= share;
    std::shared_ptr<Session> victim;
    std::size_t victimHeld = 0;
    for (const auto& [id, s] : sessions_) {
        // Sessions that are in a call are never evicted.
        if (s->busy_ != 0) continue;
        const bool own = s->address_ == address;
        if (ownOnly && !own) continue;
        std::size_t count = held;
        if (!own) {
            const auto it = addresses_.find(s->address_);
            count = it == addresses_.end() ? 0 : it->second.sessions;
            if (count <= held) continue;  // only an address holding more than the newcomer's gives way
        }
        // The idle grace protects a device between its calls; an address holding more than its
        // share has none against a newcomer from elsewhere.
        if (now - s->lastUse_ <= limits_.evictIdle && (own || count <= share)) continue;
        // The address holding the most sessions is preferred, and within a tie the least recently
        // used session. With share 250 and a newcomer holding 3, a session of an address holding
        // 260 can be taken after 1 s idle, but one of an address holding 100 must have been idle
        // longer than evictIdle.
        if (!victim || count > victimHeld || (count == victimHeld && s->lastUse_ < victim->lastUse_)) {
            victim = s;
            victimHeld = count;
        }
    }
    return victim;
}

NewSession SessionManager::create(Transport transport, std::optional<std::string> user, const std::string& address) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // operator[] creates the entry for a first-time address. It stays even when the request is
        // refused, and the reaper drops it later.
        Address& from = addresses_[address];
        const double rate = limits_.newPerSecondPerAddress;
        if (rate > 0) {
            refill(from, now);
            if (from.allowance < 1) {
                ++metrics_.rateLimitedSessions;
                // The missing fraction is turned into whole seconds, rounded up. Allowance 0.3 at
                // rate 2 gives ceil(0.35) = 1 s; allowance 0.5 at rate 0.1 gives 5 s.
                const auto wait = static_cast<std::int64_t>(std::ceil((1 - from.allowance) / rate));
                return {nullptr, NewSession::Refusal::TooFast, std::chrono::seconds(std::max<std::int64_t>(1, wait))};
            }
        }
        // The victim ends before the new session is inserted, so the table stays at maxSessions.
        if (sessions_.size() >= limits_.maxSessions) {
            const auto victim = victimLocked(address, from.sessions, now);
            if (!victim) {
                ++metrics_.refusedSessions;
                return {nullptr, NewSession::Refusal::Full, {}};
            }
            endLocked(victim);
            ++metrics_.evictedSessions;
        }
        // The allowance is spent only by an admitted session; a Full refusal leaves it untouched.
        if (rate > 0) from.allowance -= 1;
        ++from.sessions;
        std::string id;
        // Draws again in the rare case that the id clashes with a live one.
        do id = newSessionId();
        while (sessions_.count(id));
        s = std::make_shared<Session>(id, transport, std::move(user), address, pool_);
        s->impl_->metrics = &metrics_;
        // The session starts busy, so neither the reaper nor an eviction can end it before the
        // creating request calls release().
        s->busy_ = 1;
        s->lastUse_ = now;
        sessions_.emplace(std::move(id), s);
        ++metrics_.openSessions;
    }
    Session::Impl* impl = s->impl_.get();
    // The module is created outside the mutex, on the strand, so calls posted to the session later
    // run only after it exists.
    asio::post(impl->strand, [s, impl, factory = factory_] {
        try {
            impl->module = factory();
        } catch (const std::exception& e) {
            // A throwing factory leaves the module null, and its message stays here for the tasks
            // that follow.
            impl->moduleError = e.what();
        } catch (...) {
            impl->moduleError = "unknown error";
        }
        impl->countConnection();
    });
    return {s, NewSession::Refusal::None, {}};
}

std::shared_ptr<Session> SessionManager::acquire(std::string_view id) {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(std::string(id));
    if (it == sessions_.end()) return nullptr;
    std::shared_ptr<Session> s = it->second;
    const auto now = std::chrono::steady_clock::now();
    // An expired HTTP session found here is ended at once rather than waiting for the reaper; TCP
    // sessions never expire by time.
    if (s->transport_ == Transport::Http && s->busy_ == 0 && now - s->lastUse_ > timeout_) {
        endLocked(s);
        return nullptr;
    }
    // busy_ is a count, so each overlapping acquire() needs its own release().
    ++s->busy_;
    s->lastUse_ = now;
    return s;
}

void SessionManager::release(Session& session) {
    std::lock_guard lock(mutex_);
    // Guarded so the count cannot go below zero when release() outnumbers acquire().
    if (session.busy_ > 0) --session.busy_;
    session.lastUse_ = std::chrono::steady_clock::now();
}

void SessionManager::end(const std::shared_ptr<Session>& session) {
    std::lock_guard lock(mutex_);
    endLocked(session);
}

void SessionManager::endLocked(const std::shared_ptr<Session>& s) {
    // Ending is idempotent, because the reaper, an eviction, end() and endAll() may each reach the
    // same session.
    if (s->ended_) return;
    s->ended_ = true;
    sessions_.erase(s->id_);
    // The address's entry stays while its allowance is spent: the reaper forgets it later.
    if (const auto it = addresses_.find(s->address_); it != addresses_.end() && it->second.sessions > 0)
        --it->second.sessions;
    --metrics_.openSessions;
    Session::Impl* impl = s->impl_.get();
    // The module is destroyed behind the tasks already queued for the session; the captured
    // shared_ptr keeps the Session alive until then.
    asio::post(impl->strand, [s, impl] {
        try {
            impl->module.reset();
        } catch (...) {
        }
        impl->countConnection();
    });
}

void SessionManager::endAll() {
    std::lock_guard lock(mutex_);
    // The sessions are copied first, because endLocked erases from sessions_ and would upset the
    // iteration.
    std::vector<std::shared_ptr<Session>> all;
    all.reserve(sessions_.size());
    for (auto& [id, s] : sessions_) all.push_back(s);
    for (auto& s : all) endLocked(s);
}

std::size_t SessionManager::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

bool SessionManager::withModule(std::string_view id, const std::function<void(server::RemoteModule&)>& fn) {
    auto s = acquire(id);
    if (!s) return false;
    std::promise<bool> done;
    // done and fn are captured by reference; this works only because this function waits on the
    // future before it returns.
    s->post([&](server::RemoteModule* m) {
        try {
            if (m) fn(*m);
            // Gives false without calling fn when the module is missing.
            done.set_value(m != nullptr);
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    auto result = done.get_future();
    result.wait();
    // release() runs before get(), so the session is released even when fn threw and get()
    // rethrows.
    release(*s);
    return result.get();
}

void SessionManager::reaperLoop() {
    // Checks four times per idle timeout, kept between 5 ms and 1 s: a 60 s timeout is checked
    // every second, a 10 ms one every 5 ms.
    const auto interval = std::clamp<std::chrono::milliseconds>(timeout_ / 4, std::chrono::milliseconds(5),
                                                                std::chrono::milliseconds(1000));
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // wait_for releases the mutex while it sleeps; the destructor's notify wakes it early.
        wake_.wait_for(lock, interval);
        if (stopping_) break;
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<Session>> expired;
        for (auto& [id, s] : sessions_)
            if (s->transport_ == Transport::Http && s->busy_ == 0 && now - s->lastUse_ > timeout_)
                expired.push_back(s);
        // Expired sessions are collected first, because endLocked erases from the map being
        // scanned.
        for (auto& s : expired) endLocked(s);
        // Addresses without sessions whose allowance has grown back whole are forgotten.
        const double burst = std::max(1.0, limits_.newPerSecondPerAddress * SessionLimits::kBurstSeconds);
        for (auto it = addresses_.begin(); it != addresses_.end();) {
            if (it->second.sessions == 0) {
                refill(it->second, now);
                // Without a rate limit, an address is dropped as soon as it holds no sessions.
                if (limits_.newPerSecondPerAddress <= 0 || it->second.allowance >= burst) {
                    it = addresses_.erase(it);
                    continue;
                }
            }
            ++it;
        }
    }
}

}  // namespace syncservice::net
