#include "platform/stop_request.h"

#include <csignal>

#include "win.h"

// On Windows the requests come from the console's control handler (Ctrl-C, Ctrl-Break, the window
// closed) and from the service control manager's stop (service.cpp); both set one event that the
// waiter thread turns into the flag.
namespace syncservice::platform {
namespace {

std::atomic<int>& stopCode() {
    static std::atomic<int> code{0};
    return code;
}

HANDLE stopEvent() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI consoleHandler(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            win::requestStop(SIGINT);
            return TRUE;
        default:
            return FALSE;  // log-off and shut-down reach a service through its control handler
    }
}

}  // namespace

void win::requestStop(int signalNumber) {
    int none = 0;
    stopCode().compare_exchange_strong(none, signalNumber);
    ::SetEvent(stopEvent());
}

StopRequest::StopRequest() {
    if (!stopEvent()) throw std::system_error(win::lastError(), "CreateEvent");
    ::SetConsoleCtrlHandler(consoleHandler, TRUE);
    waiter_ = std::thread([this] { run(); });
}

StopRequest::~StopRequest() {
    done_ = true;
    if (waiter_.joinable()) waiter_.join();
    ::SetConsoleCtrlHandler(consoleHandler, FALSE);
}

void StopRequest::run() {
    while (!done_) {
        if (requested_) {
            ::Sleep(50);  // the event stays set: nothing more to wait for but the end
            continue;
        }
        if (::WaitForSingleObject(stopEvent(), 50) != WAIT_OBJECT_0) continue;
        {
            std::lock_guard lock(mutex_);
            signal_ = stopCode().load();
            requested_ = true;
        }
        cv_.notify_all();
    }
}

void StopRequest::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return requested_.load(); });
}

}  // namespace syncservice::platform
