/*
 * Speaks HTTP/1.1 to a server on the loopback interface over a plain or TLS socket, so that a test
 * controls every byte it sends. A Connection owns one socket and, when TLS is asked for, an
 * OpenSSL context and session. send writes raw bytes, while fill, read and readLine share buffer_,
 * which keeps bytes received beyond one response or line for the next call. request builds a
 * request, sends it and reads one reply; get, metric and the small helpers wrap that for one-shot
 * use and for building header values.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <crypt.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "common/text.h"
#include "test_support.h"

namespace testnet {

// OpenSSL objects of a TLS connection, owned through tls_ and freed with it; either pointer may
// still be null when the constructor throws.
struct Connection::Tls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    // The session is freed before the context it was created from.
    ~Tls() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }
};

// Takes the text after "dssession=" (10 characters) up to the next comma or the end. For
// "dssession=abc,dssessionexpires=5", a is 0, b is 13 and the result is "abc". The search cannot
// stop at "dssessionexpires=", whose tenth character is not '='.
std::string Response::session() const {
    const std::string p = header("pragma");
    const auto a = p.find("dssession=");
    if (a == std::string::npos) return {};
    const auto b = p.find(',', a);
    return p.substr(a + 10, b == std::string::npos ? std::string::npos : b - a - 10);
}

long long Response::sessionExpiresMs() const {
    const std::string p = header("pragma");
    const auto a = p.find("dssessionexpires=");
    // Skips the 17 characters of "dssessionexpires=" and lets stoll read the digits, stopping at
    // the first character that is not part of the number; no digits there makes stoll throw.
    return a == std::string::npos ? -1 : std::stoll(p.substr(a + 17));
}

Connection::Connection(std::uint16_t port, bool tls, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    // Binding first fixes the source address; a text that is not an IPv4 address, or one that
    // cannot be bound, closes the socket and throws.
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            throw std::runtime_error("cannot connect from " + from);
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
    }
    // Disables Nagle's algorithm so that small writes, such as a request sent in pieces, leave at
    // once; a failure here is ignored.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (tls) {
        tls_ = std::make_unique<Tls>();
        tls_->ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(tls_->ctx, SSL_VERIFY_NONE, nullptr);  // the tests' own self-signed certificate
        tls_->ssl = SSL_new(tls_->ctx);
        // The handshake runs over the socket connected above; if it fails the constructor throws.
        SSL_set_fd(tls_->ssl, fd_);
        if (SSL_connect(tls_->ssl) != 1) throw std::runtime_error("TLS handshake failed");
    }
}

Connection::~Connection() {
    // The TLS objects go first, while the descriptor they were attached to is still open.
    tls_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void Connection::send(std::string_view bytes) {
    std::size_t done = 0;
    // Loops because one write may take only part of the bytes; the first failed or zero write ends
    // it with the rest unsent.
    while (done < bytes.size()) {
        ssize_t n;
        if (tls_) {
            n = SSL_write(tls_->ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        } else {
            // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE in the test process.
            n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        }
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

bool Connection::fill(std::chrono::milliseconds timeout) {
    // Decrypted bytes that OpenSSL already holds are invisible to poll on the socket, so poll is
    // skipped when any are pending; otherwise it could wait for data that has in fact arrived.
    if (!(tls_ && SSL_pending(tls_->ssl) > 0)) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    }
    char chunk[65536];
    // One read of up to 64 KiB; zero or a negative result (close or error) reports false and
    // leaves buffer_ unchanged.
    ssize_t n = tls_ ? SSL_read(tls_->ssl, chunk, sizeof chunk) : ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

Response Connection::read(std::chrono::milliseconds timeout) {
    Response r;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The remaining time, never below 1 ms, so fill's poll never gets a negative value, which poll
    // takes as waiting without limit.
    auto left = [&] {
        return std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    std::size_t end;
    // Reads until the blank line that ends the head; a close or the deadline coming first returns
    // the Response with status 0.
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
        if (std::chrono::steady_clock::now() >= deadline || !fill(left())) return r;
    const std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    // For "HTTP/1.1 200 OK" the first space is at 8, and the three characters from 9 give 200.
    r.status = std::stoi(statusLine.substr(statusLine.find(' ') + 1, 3));
    while (lineEnd != std::string::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        // Lines without a colon are skipped; names are lower-cased and a repeated header keeps
        // only its last value.
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = syncservice::lowerAscii(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        r.headers[name] = value;
    }
    // An interim 100 Continue is dropped, and the next response is read with the time left.
    if (r.status == 100) return read(left());
    // Without Content-Length the body stays empty and any further bytes remain in buffer_; when
    // the peer stops early the body holds only what arrived.
    if (r.headers.count("content-length")) {
        const std::size_t length = std::stoul(r.headers["content-length"]);
        while (buffer_.size() < length)
            if (!fill(left())) break;
        r.body = buffer_.substr(0, length);
        buffer_.erase(0, std::min(length, buffer_.size()));
    }
    return r;
}

Response Connection::request(const std::string& method, const std::string& target,
                             const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
    // POST and PUT always carry a length, "Content-Length: 0" when the body is empty; other
    // methods carry one only when there is a body.
    if (!body.empty() || method == "POST" || method == "PUT") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n";
    req += body;
    send(req);
    return read();
}

std::string Connection::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t end;
    // Unlike read there is no 1 ms floor: once the deadline has passed it returns "" even if data
    // waits in the socket. A line ending in "\r\n" keeps its '\r'.
    while ((end = buffer_.find('\n')) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(left)) return {};
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

bool Connection::waitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A poll timeout just goes back to the deadline check; readable data is received and
        // dropped, and recv returning 0 (orderly close) or an error counts as closed.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return true;
    }
    return false;
}

Response get(std::uint16_t port, const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers,
             const std::string& from) {
    Connection c(port, false, from);
    return c.request("GET", target, headers);
}

std::string metric(std::uint16_t port, const std::string& name) {
    // A newline is put in front so that the first line matches the "\n<name> " search like any
    // other; the trailing space keeps "foo" from matching "foo_total". With body "a 1\nb 2\n" and
    // name "b", the match is at 4, from is 7 and the result is "2".
    const std::string body = "\n" + get(port, "/metrics").body;
    const auto at = body.find("\n" + name + " ");
    if (at == std::string::npos) return "";
    const auto from = at + name.size() + 2;
    return body.substr(from, body.find('\n', from) - from);
}

std::string basic(const std::string& credentials) { return "Basic " + testsupport::base64(credentials); }

std::string cryptHash(const std::string& password) {
    // crypt_data is large, so it is allocated rather than put on the stack. "$6$" selects SHA-512,
    // count 0 asks for the default cost, and no random bytes are passed, leaving the salt to the
    // library.
    auto data = std::make_unique<crypt_data>();
    const char* setting = crypt_gensalt_rn("$6$", 0, nullptr, 0, data->setting, sizeof data->setting);
    return crypt_r(password.c_str(), setting, data.get());
}

std::pair<std::string, std::string> pragma(const std::string& session) { return {"Pragma", "dssession=" + session}; }

}  // namespace testnet
