/*
 * Turns SIGTERM and SIGINT into a call that returns: the constructor blocks both signals in the
 * calling thread, and a waiter thread collects them with sigtimedwait, records which one came, and
 * wakes wait(). The destructor sets done_ and joins the thread, which takes at most about one 50
 * ms tick.
 */
#include "platform/stop_request.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace syncservice::platform {
namespace {
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
}  // namespace

StopRequest::StopRequest() {
    const sigset_t set = stopSignals();
    // Blocking comes before the thread starts, so the waiter inherits the mask and the signals
    // stay pending for sigtimedwait rather than taking their default action.
    if (const int err = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); err != 0)
        throw std::system_error(err, std::system_category(), "pthread_sigmask");
    waiter_ = std::thread([this] { run(); });
}

StopRequest::~StopRequest() {
    done_ = true;
    if (waiter_.joinable()) waiter_.join();
}

void StopRequest::run() {
    const sigset_t set = stopSignals();
    const timespec tick{0, 50'000'000};
    while (!done_) {
        // The timeout lets the loop notice done_ even when no signal arrives.
        const int sig = ::sigtimedwait(&set, nullptr, &tick);
        if (sig < 0) continue;  // timeout or EINTR: look at done_ again
        {
            std::lock_guard lock(mutex_);
            signal_ = sig;
            requested_ = true;
        }
        cv_.notify_all();
    }
}

void StopRequest::wait() {
    std::unique_lock lock(mutex_);
    // The predicate makes the wait return at once if a signal came before wait was called.
    cv_.wait(lock, [this] { return requested_.load(); });
}

}  // namespace syncservice::platform
