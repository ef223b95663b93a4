#pragma once
// Running one remote call on a session: in order with the session's other work, with the errors
// sorted by what they mean to the client, and counted in the metrics.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/catalogue.h"

namespace syncservice::net {

class Metrics;
class Session;
class SessionManager;

struct CallOutcome {
    enum class Kind {
        Ok,            // outputs hold the out parameters and the return value
        BadParams,     // the inputs do not fit the method
        Failed,        // the method failed (or the silent abort): message
    };
    Kind kind = Kind::Ok;
    server::Outputs outputs;
    std::string message;
};

class Dispatcher {
public:
    Dispatcher(const server::Catalogue& catalogue, SessionManager& sessions, Metrics& metrics)
        : catalogue_(catalogue), sessions_(sessions), metrics_(metrics) {}

    const server::Catalogue& catalogue() const { return catalogue_; }
    SessionManager& sessions() { return sessions_; }
    Metrics& metrics() { return metrics_; }

    // Queues the call on the session's strand. When it has run, the session is released and
    // `done` is called on the worker thread with the outcome.
    void call(std::shared_ptr<Session> session, const server::MethodEntry& method, std::vector<server::Arg> args,
              std::function<void(CallOutcome)> done);

    // Set while the server stops: queued calls are answered without running.
    std::atomic<bool> stopping{false};

private:
    const server::Catalogue& catalogue_;
    SessionManager& sessions_;
    Metrics& metrics_;
};

}  // namespace syncservice::net
