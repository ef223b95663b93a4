#pragma once
// SIGTERM and SIGINT as a stop request. The constructor blocks both signals in the calling thread
// and starts one thread that waits for them; create it before any other thread so that every
// later thread inherits the blocked mask and no signal interrupts a worker.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace syncservice::host {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool requested() const { return requested_.load(); }
    int signalNumber() const { return signal_.load(); }
    // Blocks until a stop is requested.
    void wait();

private:
    void run();

    std::atomic<bool> requested_{false};
    std::atomic<int> signal_{0};
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread waiter_;
};

}  // namespace syncservice::host
