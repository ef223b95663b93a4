#pragma once
// The operating system's request to stop, as one flag: on Linux SIGTERM (the service manager's
// stop) and SIGINT (Ctrl-C on the console). The constructor blocks both signals in the calling
// thread and starts one thread that waits for them; create it before any other thread so that
// every later thread inherits the blocked mask and no signal interrupts a worker.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace syncservice::platform {

class StopRequest {
public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    bool requested() const { return requested_.load(); }
    // The signal that asked (SIGTERM, SIGINT); 0 before a stop is requested.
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

}  // namespace syncservice::platform
