#pragma once
// A small blocking client for the tests: plain sockets (optionally TLS) on loopback, so that a
// test can send exactly the bytes it wants, including malformed and oversized requests.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testnet {

using namespace std::chrono_literals;

struct Response {
    int status = 0;                             // 0: the connection closed before a response
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
    // The id of "Pragma: dssession=<id>,dssessionexpires=<ms>", empty when absent.
    std::string session() const;
    long long sessionExpiresMs() const;  // -1 when absent
};

class Connection {
public:
    // `from`: a loopback address to connect from ("127.0.0.2" ...), so that one test can play
    // clients at different addresses; empty lets the system choose.
    explicit Connection(std::uint16_t port, bool tls = false, const std::string& from = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void send(std::string_view bytes);  // returns quietly when the peer has gone
    Response read(std::chrono::milliseconds timeout = 20s);
    Response request(const std::string& method, const std::string& target,
                     const std::vector<std::pair<std::string, std::string>>& headers = {},
                     const std::string& body = {});
    std::string readLine(std::chrono::milliseconds timeout = 20s);  // without the '\n'; "" on close
    // True when the peer closes the connection within the timeout (data read meanwhile is dropped).
    bool waitClosed(std::chrono::milliseconds timeout);

private:
    bool fill(std::chrono::milliseconds timeout);  // reads more into buffer_; false on close/timeout
    int fd_ = -1;
    struct Tls;
    std::unique_ptr<Tls> tls_;
    std::string buffer_;
};

// One request on a fresh connection.
Response get(std::uint16_t port, const std::string& target,
             const std::vector<std::pair<std::string, std::string>>& headers = {}, const std::string& from = {});
// The value of one series of the server's /metrics, as text ("" when the line is missing).
std::string metric(std::uint16_t port, const std::string& name);
// "Basic <base64 of user:password>".
std::string basic(const std::string& credentials);
// A crypt(3) SHA-512 hash of the password, as a users file holds it.
std::string cryptHash(const std::string& password);
// "dssession=<id>" as a client sends it.
std::pair<std::string, std::string> pragma(const std::string& session);

}  // namespace testnet
