#pragma once
// What the start-up sequence needs of the server container, and the connection values it hands to
// every new session.
#include <chrono>
#include <mutex>
#include <string>
#include <utility>

namespace syncservice {

struct ConnectionValues {
    std::string vUsuario;    // database user, deciphered
    std::string vSenha;      // database password, deciphered; never logged
    std::string vDataBase;   // database name / TNS alias, deciphered
    std::string vPortaSync;  // HTTP port as text

    bool operator==(const ConnectionValues&) const = default;
};

// The connection values as the process shares them. The data module sets them during start-up,
// while the transports may already be serving (an interactive retry restarts them before asking
// for new credentials); every session takes a copy when it starts. Reads and writes go through
// one lock, so a copy is always one consistent set.
class SharedConnectionValues {
public:
    SharedConnectionValues() = default;
    explicit SharedConnectionValues(ConnectionValues values) : values_(std::move(values)) {}
    SharedConnectionValues(const SharedConnectionValues&) = delete;
    SharedConnectionValues& operator=(const SharedConnectionValues&) = delete;

    ConnectionValues snapshot() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    void set(ConnectionValues values) {
        std::lock_guard lock(mutex_);
        values_ = std::move(values);
    }

private:
    mutable std::mutex mutex_;
    ConnectionValues values_;
};

class IServerControl {
public:
    virtual ~IServerControl() = default;
    // Stop the transports, set their ports from the port text, start them again. Throws
    // std::exception with a readable message when the text is not a port number or a port
    // cannot be opened.
    virtual void restart(const std::string& portText) = 0;
    // Close the transports, end every session and release its database connection.
    virtual void stop() noexcept = 0;
    // Before stop(): accept no new connection and refuse new calls, and wait until the calls in
    // flight have been answered or `grace` has passed.
    virtual void drain(std::chrono::milliseconds grace) noexcept { (void)grace; }
};

}  // namespace syncservice
