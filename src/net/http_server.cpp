// The HTTP service: REST mapping of the catalogue under /datasnap/rest/, /health and /metrics,
// optional TLS. The only translation unit that uses Beast.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <string>
#include <string_view>

#include "common/text.h"
#include "net/core.h"
#include "net/params.h"

namespace syncservice::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Response = http::response<http::string_body>;

// Converts Beast's view type for helpers that take std::string_view; no bytes are copied.
std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

// Any method other than these four becomes Verb::Other and is handed on as such to
// parseRestTarget.
Verb verbOf(http::verb v) {
    switch (v) {
        case http::verb::get: return Verb::Get;
        case http::verb::put: return Verb::Put;
        case http::verb::post: return Verb::Post;
        case http::verb::delete_: return Verb::Delete;
        default: return Verb::Other;
    }
}

// One object per accepted socket, for either a plain or a TLS stream. Every async handler captures
// a shared pointer to it, so it lives as long as an operation is pending. Requests on a connection
// are handled one at a time: readHeader, onHeader, readBody, handle, then send or sendError, then
// write, which either starts readHeader again or shuts down.
template <class Stream>
class HttpConnection : public Closable, public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    // Any stream type other than the plain tcp_stream counts as TLS.
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    HttpConnection(RemoteServer::Core& core, Stream&& stream, std::string address)
        : core_(core), stream_(std::move(stream)), address_(std::move(address)) {}
    // Undoes the registration made in HttpListener::start.
    ~HttpConnection() override { core_.connections.remove(this); }

    // The handshake runs under the idle timeout; if it fails, no handler holds the object any more
    // and the connection ends without an answer.
    void run() {
        if constexpr (kTls) {
            beast::get_lowest_layer(stream_).expires_after(core_.options.idleTimeout);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->readHeader();
                                    });
        } else {
            readHeader();
        }
    }

    // Closing the socket makes pending operations complete with errors, and their handlers then
    // end the connection.
    void closeNow() noexcept override {
        beast::error_code ec;
        beast::get_lowest_layer(stream_).socket().close(ec);
    }

private:
    // Each request gets a fresh parser with the limits set before anything is read. Going over
    // them surfaces as header_limit or body_limit in onReadError. The idle timeout covers the wait
    // for the next request.
    void readHeader() {
        body_.reset();  // the previous request has been answered
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(core_.options.maxHeaderBytes));
        parser_->body_limit(core_.options.maxBodyBytes);
        beast::get_lowest_layer(stream_).expires_after(core_.options.idleTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->onHeader(ec);
                                });
    }

    // Everything here is checked before the body is read, so each refusal closes the connection:
    // an unread body would otherwise be taken as the next request.
    void onHeader(beast::error_code ec) {
        if (ec) return onReadError(ec);
        const auto& req = parser_->get();
        if (req.target().size() > core_.options.maxTargetBytes)
            return sendError(414, "the request path is longer than " + std::to_string(core_.options.maxTargetBytes) + " bytes", true);
        // Only a declared length can be checked this early; a chunked body that grows too large
        // fails later with body_limit.
        if (const auto length = parser_->content_length(); length && *length > core_.options.maxBodyBytes)
            return sendError(413, tooLarge(), true);
        // A body whose end the server cannot find the way the client means it: answering it
        // would read the rest as a second request.
        if (req.find(http::field::transfer_encoding) != req.end() &&
            (!chunkedAlone(req) || req.find(http::field::content_length) != req.end()))
            return sendError(400, "Transfer-Encoding other than chunked alone is not accepted", true);
        // Memory for the body: the announced length, or the most a chunked body may reach.
        const std::size_t need = parser_->content_length() ? static_cast<std::size_t>(*parser_->content_length())
                                 : parser_->chunked()      ? core_.options.maxBodyBytes
                                                           : 0;
        // Example: Content-Length 5000 reserves 5000 bytes, a chunked body reserves maxBodyBytes,
        // and a request with neither reserves nothing and skips the budget.
        if (need && !body_.hold(core_.bodies, need)) {
            ++core_.metrics.refusedBodies;
            return sendError(503, "the server is reading too many request bodies at once; try again later", true);
        }
        // From here the longer request timeout covers reading the body, running the call and
        // writing the answer.
        beast::get_lowest_layer(stream_).expires_after(core_.options.requestTimeout);
        // A client that sent Expect: 100-continue waits for the interim 100 before sending its
        // body. `cont` is captured so the message outlives the write. If the write fails, nothing
        // more is done and the connection ends once the last handler holding it is gone.
        if (equalsNoCase(sv(req[http::field::expect]), "100-continue")) {
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
            http::async_write(stream_, *cont, [self = this->shared_from_this(), cont](beast::error_code e, std::size_t) {
                if (e) return;
                self->readBody();
            });
            return;
        }
        readBody();
    }

    // One Transfer-Encoding field naming chunked and nothing else: a coding before it (gzip,
    // chunked) is refused like any other.
    static bool chunkedAlone(const http::request_parser<http::string_body>::value_type& req) {
        // Two Transfer-Encoding fields, or none, fail here. Example: " Chunked\t" passes once
        // spaces and tabs are trimmed, while "gzip, chunked" does not.
        const auto range = req.equal_range(http::field::transfer_encoding);
        if (range.first == range.second || std::next(range.first) != range.second) return false;
        std::string_view value = sv(range.first->value());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        return equalsNoCase(value, "chunked");
    }

    void readBody() {
        // The same parser continues from the header; release() moves the finished request out of
        // it.
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->onReadError(ec);
            self->handle(self->parser_->release());
        });
    }

    // The peer closing the connection, a timeout or a cancellation gets no answer.
    void onReadError(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::eof)
            return shutdown();
        if (ec == http::error::header_limit) return sendError(431, "the request headers are too large", true);
        if (ec == http::error::body_limit) return sendError(413, tooLarge(), true);
        // The comparison is by category, so any error from Beast's HTTP parser counts as
        // malformed. This is why the two limit errors are matched before it. Errors from other
        // categories close the connection silently.
        if (ec.category() == http::make_error_code(http::error::bad_target).category() || ec == http::error::partial_message)
            return sendError(400, "malformed HTTP request", true);
        shutdown();
    }

    std::string tooLarge() const {
        return "the request body is larger than " + std::to_string(core_.options.maxBodyBytes) + " bytes";
    }

    // ---- requests ----

    void handle(http::request<http::string_body>&& req) {
        // The request is kept in a member because later responses, some sent after async steps,
        // read its version and keep-alive from request_.
        request_ = std::move(req);
        const std::string_view target(request_.target().data(), request_.target().size());
        // The query string is ignored only for the two fixed paths; parseRestTarget gets the whole
        // target.
        const std::string_view path = target.substr(0, target.find('?'));
        if (path == "/health" || path == "/metrics") {
            // These two paths come before the draining check, so health and metrics stay reachable
            // while the server stops. A wrong verb keeps the connection open.
            if (request_.method() != http::verb::get) return sendError(405, "only GET is served here", false);
            if (path == "/metrics") return send(200, core_.metrics.render(), "text/plain; version=0.0.4; charset=utf-8");
            return health();
        }
        if (core_.draining) return sendError(503, kStoppingMessage, true);
        try {
            const Verb verb = verbOf(request_.method());
            RestCall call = parseRestTarget(verb, target);
            // The catalogue serves one class, and its name is compared without regard to case.
            if (!equalsNoCase(call.className, core_.catalogue.className()))
                throw RequestError(404, "class " + call.className + " not found");
            const server::MethodEntry* method = core_.catalogue.find(call.methodName);
            if (!method) throw RequestError(404, "method " + call.methodName + " not found in " + core_.catalogue.className());
            std::vector<server::Arg> args = std::move(call.pathArgs);
            // Body parameters follow the path ones. Example: a method with two inputs, called with
            // one path argument and a body of two, gets three and is refused with 400.
            if (verb == Verb::Post || verb == Verb::Put) {
                auto body = parseBodyParams(request_.body());
                for (auto& a : body) args.push_back(std::move(a));
            }
            if (args.size() > method->inputCount)
                throw RequestError(400, "too many parameters for " + method->name + ": it takes " +
                                            std::to_string(method->inputCount) + ", got " + std::to_string(args.size()));
            std::string sessionId = call.sessionId;
            if (sessionId.empty()) {
                for (auto it = request_.find(http::field::pragma); it != request_.end() && it->name() == http::field::pragma; ++it) {
                    sessionId = sessionIdFromPragma(sv(it->value()));
                    if (!sessionId.empty()) break;
                }
            }
            std::shared_ptr<Session> session;
            if (!sessionId.empty()) {
                // The echoed id is cut to 64 characters so the message stays short whatever the
                // client sent.
                session = core_.sessions.acquire(sessionId);
                if (!session) {
                    std::string body = "{\"SessionExpired\":";
                    syncservice::appendJsonString(body, "Session " + sessionId.substr(0, 64) + " is not valid: it has expired or does not exist");
                    body += '}';
                    return send(403, std::move(body), "application/json");
                }
            } else {
                // Without a session id the request must carry credentials, and success opens a new
                // session for this address. Refusals here keep the connection as the request
                // asked.
                const Admission admission = admit(core_.auth, sv(request_[http::field::authorization]));
                if (!admission.accepted) {
                    Response res = makeResponse(401, server::errorJson("authentication required"), "application/json");
                    res.set(http::field::www_authenticate, "Basic realm=\"syncservice\"");
                    return write(std::move(res), request_.keep_alive());
                }
                NewSession created = core_.sessions.create(Transport::Http, admission.user, address_);
                if (created.refusal == NewSession::Refusal::TooFast) {
                    Response res = makeResponse(429, server::errorJson(sessionRateMessage(created.retryAfter)), "application/json");
                    // Retry-After carries the count of retryAfter.
                    res.set(http::field::retry_after, std::to_string(created.retryAfter.count()));
                    return write(std::move(res), request_.keep_alive());
                }
                if (!created.session) return send(503, server::errorJson(sessionLimitMessage(core_)), "application/json");
                session = std::move(created.session);
            }
            if (method->access == server::Access::Authenticated && !session->authenticated()) {
                core_.sessions.release(*session);
                return send(403, server::errorJson(method->name + " is only served to authenticated sessions"),
                            "application/json", session.get());
            }
            const bool put = verb == Verb::Put;
            // Marked before the call is queued; write calls pending_.done after each response.
            pending_.begin(core_);
            core_.dispatcher.call(session, *method, std::move(args),
                                  [self = this->shared_from_this(), session, put](CallOutcome out) {
                                      // `done` runs on a worker thread, so the answer is posted
                                      // back to the stream's executor, the only place stream_ is
                                      // used. The session copy keeps it alive until answer reads
                                      // its id.
                                      asio::post(self->stream_.get_executor(), [self, session, put, out = std::move(out)]() mutable {
                                          self->answer(std::move(out), *session, put);
                                      });
                                  });
        } catch (const RequestError& e) {
            // RequestError carries its own status; any other exception becomes 500. Both answers
            // follow the request's keep-alive.
            send(e.status(), server::errorJson(e.what()), "application/json");
        } catch (const std::exception& e) {
            send(500, server::errorJson(e.what()), "application/json");
        }
    }

    // A successful PUT answers 201 and other verbs 200. A result made of just one stream output is
    // sent as raw bytes, not as JSON.
    void answer(CallOutcome out, const Session& session, bool put) {
        switch (out.kind) {
            case CallOutcome::Kind::Ok:
                if (out.outputs.size() == 1 && out.outputs[0].kind == server::Output::Kind::Stream)
                    return send(put ? 201 : 200, std::move(out.outputs[0].data), "application/octet-stream", &session);
                return send(put ? 201 : 200, server::resultJson(out.outputs), "application/json", &session);
            case CallOutcome::Kind::BadParams: return send(400, server::errorJson(out.message), "application/json", &session);
            case CallOutcome::Kind::Failed: return send(500, server::errorJson(out.message), "application/json", &session);
        }
    }

    // Without a health check it answers at once. Otherwise the check runs on core_.pool so a slow
    // database does not hold the I/O thread. An exception counts as unreachable, and the result is
    // posted back to the stream's executor.
    void health() {
        if (!core_.health) return send(200, "{\"status\":\"ok\",\"database\":\"not checked\"}", "application/json");
        core_.pool.post([self = this->shared_from_this()] {
            bool ok = false;
            try {
                ok = self->core_.health();
            } catch (...) {
            }
            asio::post(self->stream_.get_executor(), [self, ok] {
                if (ok) self->send(200, "{\"status\":\"ok\",\"database\":\"reachable\"}", "application/json");
                else self->send(503, "{\"status\":\"degraded\",\"database\":\"unreachable\"}", "application/json");
            });
        });
    }

    // ---- responses ----

    Response makeResponse(int status, std::string body, std::string_view contentType) {
        // Version 0 means no request was parsed, so HTTP/1.1 (Beast's 11) is used.
        Response res{static_cast<http::status>(status), request_.version() ? request_.version() : 11};
        res.set(http::field::server, "syncservice");
        res.set(http::field::content_type, std::string(contentType));
        res.set(http::field::cache_control, "no-cache");
        res.body() = std::move(body);
        return res;
    }

    void send(int status, std::string body, std::string_view contentType, const Session* session = nullptr) {
        Response res = makeResponse(status, std::move(body), contentType);
        // The request that is answered here started the idle time again: all of it is left.
        if (session)
            res.set(http::field::pragma, "dssession=" + session->id() + ",dssessionexpires=" +
                                             std::to_string(core_.sessions.idleTimeout().count()));
        // Whether the connection stays open follows the request's own keep-alive.
        write(std::move(res), request_.keep_alive());
    }

    // request_ is cleared so no field of an earlier request leaks into this answer. The version
    // comes from the parser once a header was read, else 1.1. `close` turns keep-alive off, and
    // write then shuts the connection down.
    void sendError(int status, const std::string& message, bool close) {
        request_ = {};
        request_.version(parser_ && parser_->is_header_done() ? parser_->get().version() : 11);
        Response res = makeResponse(status, server::errorJson(message), "application/json");
        write(std::move(res), !close);
    }

    void write(Response res, bool keepAlive) {
        // The response is held in a member because async_write needs it alive until it completes.
        // prepare_payload sets the body length header.
        response_ = std::make_unique<Response>(std::move(res));
        response_->keep_alive(keepAlive);
        response_->prepare_payload();
        beast::get_lowest_layer(stream_).expires_after(core_.options.requestTimeout);
        http::async_write(stream_, *response_, [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
            self->response_.reset();
            self->pending_.done();
            if (ec || !keepAlive) return self->shutdown();
            self->readHeader();
        });
    }

    // With TLS the close_notify exchange gets two seconds, and the socket is closed whatever its
    // result.
    void shutdown() {
        beast::error_code ec;
        if constexpr (kTls) {
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code e;
                beast::get_lowest_layer(self->stream_).socket().close(e);
            });
        } else {
            // Stop sending, then read and drop what the client still sends (the rest of a body
            // that was refused) for a short while before closing: closing with unread data would
            // reset the connection and could cost the client the answer it has not read yet.
            beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ec);
            beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(2));
            drain();
        }
    }

    // Data already buffered is dropped, then chunks of up to 64 KiB are read and dropped until an
    // error ends it. That error is the client's close or the two-second expiry set in shutdown,
    // which is not renewed, so the whole drain is bounded.
    void drain() {
        buffer_.consume(buffer_.size());
        beast::get_lowest_layer(stream_).async_read_some(
            buffer_.prepare(64 * 1024), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (!ec) return self->drain();
                beast::error_code e;
                beast::get_lowest_layer(self->stream_).socket().close(e);
            });
    }

    RemoteServer::Core& core_;
    Stream stream_;
    beast::flat_buffer buffer_;
    // Optional so that each request can emplace a parser with fresh state and limits.
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    std::unique_ptr<Response> response_;
    // Holds the body memory reserved in onHeader until the next readHeader resets it.
    BodyShare body_;
    PendingAnswer pending_;
    const std::string address_;  // the client's, for the sessions it opens
};

// The TLS context is built only when both a certificate and a key are given; giving just one
// throws.
class HttpListener : public Listener {
public:
    explicit HttpListener(RemoteServer::Core& core) : core_(core) {
        const auto& o = core.options;
        if (o.tlsCertFile.empty() != o.tlsKeyFile.empty())
            throw std::runtime_error("TLS needs both tls-cert and tls-key");
        if (o.tlsCertFile.empty()) return;
        tls_ = std::make_unique<ssl::context>(ssl::context::tls_server);
        // Without SSLv2, SSLv3, TLS 1.0 and TLS 1.1, only TLS 1.2 and later are accepted.
        tls_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                          ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        beast::error_code ec;
        tls_->use_certificate_chain_file(o.tlsCertFile, ec);
        if (ec) throw std::runtime_error("cannot load the TLS certificate " + o.tlsCertFile + ": " + ec.message());
        tls_->use_private_key_file(o.tlsKeyFile, ssl::context::pem, ec);
        if (ec) throw std::runtime_error("cannot load the TLS key " + o.tlsKeyFile + ": " + ec.message());
    }

    // Listens on all IPv4 addresses. Port 0 lets the system pick one, and port_ records the port
    // actually bound. Any failed step throws with the port in the message.
    void listen(std::uint16_t port) override {
        auto acceptor = std::make_shared<tcp::acceptor>(asio::make_strand(core_.io));
        beast::error_code ec;
        const tcp::endpoint endpoint(tcp::v4(), port);
        acceptor->open(endpoint.protocol(), ec);
        if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) throw std::runtime_error("cannot open the HTTP port " + std::to_string(port) + ": " + ec.message());
        port_ = acceptor->local_endpoint().port();
        acceptor_ = acceptor;
        accept(acceptor);
    }

    // Closing the acceptor ends the accept loop, because its handler checks is_open first. A
    // second close does nothing.
    void close() noexcept override {
        if (!acceptor_) return;
        beast::error_code ec;
        acceptor_->close(ec);
        acceptor_.reset();
    }

    std::uint16_t port() const override { return port_; }

private:
    // Each connection gets its own strand. When backoff_ reports the error as a failure, the next
    // accept waits for it. Otherwise an error only skips this connection and accepting goes on at
    // once.
    void accept(std::shared_ptr<tcp::acceptor> acceptor) {
        acceptor->async_accept(asio::make_strand(core_.io), [this, acceptor](beast::error_code ec, tcp::socket socket) {
            if (!acceptor->is_open()) return;
            if (backoff_.failed(ec)) return backoff_.wait(acceptor, [this, acceptor] { accept(acceptor); });
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                std::string address = socket.remote_endpoint(ec).address().to_string();
                if (tls_) start(std::make_shared<HttpConnection<beast::ssl_stream<beast::tcp_stream>>>(
                              core_, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls_),
                              std::move(address)));
                else start(std::make_shared<HttpConnection<beast::tcp_stream>>(core_, beast::tcp_stream(std::move(socket)),
                                                                               std::move(address)));
            }
            accept(acceptor);
        });
    }

    template <class C>
    void start(const std::shared_ptr<C>& connection) {
        // Registered before it runs; the connection's destructor removes it again.
        core_.connections.add(connection);
        connection->run();
    }

    RemoteServer::Core& core_;
    std::unique_ptr<ssl::context> tls_;
    std::shared_ptr<tcp::acceptor> acceptor_;
    std::uint16_t port_ = 0;
    // Declared after core_, which it reads when it is initialised, so this member order must be
    // kept.
    AcceptBackoff backoff_{core_, "HTTP"};
};

}  // namespace

// Callers see only the Listener interface; the connection types stay in this file.
std::unique_ptr<Listener> makeHttpListener(RemoteServer::Core& core) { return std::make_unique<HttpListener>(core); }

}  // namespace syncservice::net
