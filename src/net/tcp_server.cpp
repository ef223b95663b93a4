// The TCP transport: one session per connection, one JSON request per line, answered in order by
// one JSON line each:
//     {"method":"EchoString","params":["abc"]}        ->  {"result":["abc"]}
//     {"method":"Unknown"}                             ->  {"error":"method Unknown not found ..."}
// The session (and its module) starts with the connection's first request, which carries
// "authorization":"Basic ..." when authentication is on, and ends when the connection closes. A
// connection that starts no line within the keep-alive idle time (http-idle-timeout-ms) is closed.
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include "common/text.h"
#include "net/core.h"
#include "net/params.h"

namespace syncservice::net {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// One TCP client. Bytes read go into pending_, each newline-ended line gets one answer line, and
// the connection holds at most one session for its whole life. Reading, dispatching and writing
// take turns, so only one request of a connection is in flight at a time.
class TcpConnection : public Closable, public std::enable_shared_from_this<TcpConnection> {
public:
    TcpConnection(RemoteServer::Core& core, tcp::socket socket, std::string address)
        : core_(core), socket_(std::move(socket)), timer_(socket_.get_executor()), address_(std::move(address)) {}

    // Unregisters the connection and ends any session still held, for a connection destroyed
    // without going through finish().
    ~TcpConnection() override {
        core_.connections.remove(this);
        if (session_) core_.sessions.end(session_);
    }

    void run() { readLine(); }

    // Closing the socket makes its pending read or write complete with an error, which leads to
    // finish().
    void closeNow() noexcept override {
        error_code ec;
        timer_.cancel();
        socket_.close(ec);
    }

private:
    // The weak pointer lets the connection die while the timer waits. A cancelled timer reports an
    // error and does nothing.
    void arm(std::chrono::milliseconds timeout) {
        timer_.expires_after(timeout);
        timer_.async_wait([weak = weak_from_this()](error_code ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->closeNow();
        });
    }

    // The next line: a connection that starts none within the keep-alive idle time is closed; a
    // line that has started has the request time to arrive whole.
    void readLine() {
        // Bytes left over from the last read already begin the next line, so it gets the request
        // timeout instead of the idle one.
        lineStarted_ = !pending_.empty();
        arm(lineStarted_ ? core_.options.requestTimeout : core_.options.idleTimeout);
        readMore();
    }

    void readMore() {
        // The search starts at scanned_, so bytes already known to hold no newline are not scanned
        // again.
        const auto nl = pending_.find('\n', scanned_);
        // The extra byte leaves room for a trailing carriage return. With maxBodyBytes 1000, a
        // line of 1001 bytes before the newline passes; 1002 is refused and the connection closed.
        if ((nl == std::string::npos ? pending_.size() : nl) > core_.options.maxBodyBytes + 1) {
            timer_.cancel();
            return writeLine(server::errorJson("the request line is longer than " +
                                               std::to_string(core_.options.maxBodyBytes) + " bytes"),
                             true);
        }
        if (nl != std::string::npos) {
            timer_.cancel();
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            scanned_ = 0;
            while (!line.empty() && line.back() == '\r') line.pop_back();
            // Blank lines get no answer; reading simply goes on.
            if (line.find_first_not_of(" \t") == std::string::npos) return readLine();
            return process(line);
        }
        scanned_ = pending_.size();
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (ec) return self->finish();
            // The first bytes of a line switch the timer from the idle timeout to the request
            // timeout.
            if (!self->lineStarted_) {
                self->lineStarted_ = true;
                self->arm(self->core_.options.requestTimeout);
            }
            // The line being read counts against the bodies all connections may hold at once.
            if (!self->share_.hold(self->core_.bodies, self->pending_.size() + n)) {
                ++self->core_.metrics.refusedBodies;
                self->timer_.cancel();
                return self->writeLine(
                    server::errorJson("the server is reading too many request bodies at once; try again later"), true);
            }
            self->pending_.append(self->chunk_.data(), n);
            self->readMore();
        });
    }

    void process(std::string_view line) {
        // While the server drains, each new request gets an error and the connection closes.
        if (core_.draining) return writeLine(server::errorJson(kStoppingMessage), true);
        try {
            TcpRequest req = parseTcpRequest(line);
            std::string name = req.method;
            // A method may be named Class.Method; the class part must match the catalogue's class
            // name, ignoring case.
            if (const auto dot = name.find('.'); dot != std::string::npos) {
                if (!equalsNoCase(name.substr(0, dot), core_.catalogue.className()))
                    throw RequestError(404, "class " + name.substr(0, dot) + " not found");
                name = name.substr(dot + 1);
            }
            const server::MethodEntry* method = core_.catalogue.find(name);
            if (!method) throw RequestError(404, "method " + name + " not found in " + core_.catalogue.className());
            // Fewer parameters than inputCount are accepted; only too many are refused.
            if (req.params.size() > method->inputCount)
                throw RequestError(400, "too many parameters for " + method->name + ": it takes " +
                                            std::to_string(method->inputCount) + ", got " + std::to_string(req.params.size()));
            std::shared_ptr<Session> session;
            if (!session_) {
                // Authorization is read only from the first request; later lines reuse the session
                // that request created.
                const Admission admission = admit(core_.auth, req.authorization.value_or(""));
                if (!admission.accepted) return writeLine(server::errorJson("authentication required"), true);
                NewSession created = core_.sessions.create(Transport::Tcp, admission.user, address_);
                if (created.refusal == NewSession::Refusal::TooFast)
                    return writeLine(server::errorJson(sessionRateMessage(created.retryAfter)), true);
                // A null session with no TooFast refusal means the table is full.
                if (!created.session) return writeLine(server::errorJson(sessionLimitMessage(core_)), true);
                session = session_ = std::move(created.session);
            } else {
                // Each later line acquires the session again. This fails once the session has
                // ended, for instance after an eviction, and the connection then closes.
                session = core_.sessions.acquire(session_->id());
                if (!session) {
                    session_.reset();
                    return writeLine(server::errorJson("the session has ended; connect again"), true);
                }
            }
            if (method->access == server::Access::Authenticated && !session->authenticated()) {
                // The request ends here without a call, so the busy mark from the acquire or
                // create above is dropped now.
                core_.sessions.release(*session);
                throw RequestError(403, method->name + " is only served to authenticated sessions");
            }
            answer_.begin(core_);
            core_.dispatcher.call(session, *method, std::move(req.params), [self = shared_from_this()](CallOutcome out) {
                // The callback may run on a worker thread, so the answer is posted back to the
                // socket's executor before writing.
                asio::post(self->socket_.get_executor(), [self, out = std::move(out)] {
                    self->writeLine(out.kind == CallOutcome::Kind::Ok ? server::resultJson(out.outputs)
                                                                      : server::errorJson(out.message),
                                    false);
                });
            });
        } catch (const std::exception& e) {
            // Errors from parsing, lookup or the checks above are answered on the line, and the
            // connection stays open.
            writeLine(server::errorJson(e.what()), false);
        }
    }

    void writeLine(std::string text, bool closeAfter) {
        // output_ keeps the text alive until async_write completes.
        output_ = std::move(text);
        output_ += '\n';
        // The write is bounded by the request timeout; a client that stops reading is closed by
        // the timer.
        arm(core_.options.requestTimeout);
        asio::async_write(socket_, asio::buffer(output_), [self = shared_from_this(), closeAfter](error_code ec, std::size_t) {
            self->timer_.cancel();
            self->answer_.done();
            if (ec || closeAfter) return self->finish();
            // Shrinks the held share to what is still pending, which lets go of the answered
            // line's bytes.
            self->share_.hold(self->core_.bodies, self->pending_.size());  // the answered line is let go
            self->readLine();
        });
    }

    // Ending the session posts its module's destruction behind any work still queued for it.
    void finish() {
        closeNow();
        if (session_) {
            core_.sessions.end(session_);
            session_.reset();
        }
    }

    RemoteServer::Core& core_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    // Each read takes up to 16 KiB and appends it to pending_.
    std::array<char, 16 * 1024> chunk_;
    std::string pending_;       // read, not yet taken as a line
    std::size_t scanned_ = 0;   // bytes of pending_ known to hold no line end
    bool lineStarted_ = false;
    BodyShare share_;
    PendingAnswer answer_;
    std::string output_;
    std::shared_ptr<Session> session_;
    const std::string address_;  // the client's, for its session
};

class TcpListener : public Listener {
public:
    explicit TcpListener(RemoteServer::Core& core) : core_(core) {}

    void listen(std::uint16_t port) override {
        // The acceptor runs on a strand of its own on the shared io_context.
        auto acceptor = std::make_shared<tcp::acceptor>(asio::make_strand(core_.io));
        error_code ec;
        const tcp::endpoint endpoint(tcp::v4(), port);
        acceptor->open(endpoint.protocol(), ec);
        // reuse_address lets a restart bind a port whose earlier connections are still in
        // TIME_WAIT.
        if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) throw std::runtime_error("cannot open the TCP port " + std::to_string(port) + ": " + ec.message());
        // Reads the bound port back, so listening on 0 reports the port the system picked.
        port_ = acceptor->local_endpoint().port();
        acceptor_ = acceptor;
        accept(acceptor);
    }

    void close() noexcept override {
        if (!acceptor_) return;
        error_code ec;
        acceptor_->close(ec);
        acceptor_.reset();
    }

    std::uint16_t port() const override { return port_; }

private:
    void accept(std::shared_ptr<tcp::acceptor> acceptor) {
        acceptor->async_accept(asio::make_strand(core_.io), [this, acceptor](error_code ec, tcp::socket socket) {
            // After close(), the pending accept completes and the loop stops here.
            if (!acceptor->is_open()) return;
            // When backoff_ reports a failure, accepting resumes only after its wait.
            if (backoff_.failed(ec)) return backoff_.wait(acceptor, [this, acceptor] { accept(acceptor); });
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                socket.set_option(asio::socket_base::keep_alive(true), ec);
                // Errors from the socket options and from remote_endpoint go into ec and do not
                // stop the connection from being served.
                std::string address = socket.remote_endpoint(ec).address().to_string();
                auto connection = std::make_shared<TcpConnection>(core_, std::move(socket), std::move(address));
                core_.connections.add(connection);
                connection->run();
            }
            // Accepts again after each connection or ignored error, so one accept is always
            // pending while the port is open.
            accept(acceptor);
        });
    }

    RemoteServer::Core& core_;
    std::shared_ptr<tcp::acceptor> acceptor_;
    std::uint16_t port_ = 0;
    // Declared after core_, so the core reference is already set when this member is built.
    AcceptBackoff backoff_{core_, "TCP"};
};

}  // namespace

std::unique_ptr<Listener> makeTcpListener(RemoteServer::Core& core) { return std::make_unique<TcpListener>(core); }

}  // namespace syncservice::net
