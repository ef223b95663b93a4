#pragma once
// Decoding of what a client sends: the REST request target (context paths, class, method, verb
// prefix, path parameters, session id in the query), the parameters in a request body, the session
// id of a Pragma header, and one request line of the TCP transport. Pure functions over text: no
// I/O, no state; every malformed input ends in RequestError, never in undefined behaviour.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/remote.h"

namespace syncservice::net {

// A request that cannot be served, with the HTTP status that fits it.
class RequestError : public std::runtime_error {
public:
    RequestError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

enum class Verb { Get, Put, Post, Delete, Other };

struct RestCall {
    std::string className;
    std::string methodName;  // verb prefix applied unless the name was quoted
    bool quoted = false;
    std::vector<server::Arg> pathArgs;
    std::string sessionId;  // query parameter SESSIONID= or sid=, empty when absent
};

// Percent-decodes one path segment or query value. Throws RequestError(400) for a '%' not followed
// by two hex digits, and for a result that is not valid UTF-8.
std::string percentDecode(std::string_view text);

// Parses "/datasnap/rest/<Class>/<Method>/<p1>/<p2>/...[?query]". The path is split on '/' first
// and each segment percent-decoded, so "%2F" stays inside its value; "//" is an empty string; one
// trailing '/' is allowed. Errors: 404 outside "/datasnap", 501 without the "rest" context or for
// a verb the mapping does not serve, 404 without class or method, 400 for bad encoding.
RestCall parseRestTarget(Verb verb, std::string_view target);

// The parameters a POST/PUT body carries: a JSON object whose only member is "_parameters" holding
// an array gives one parameter per element; any other JSON body is one parameter; an empty body
// none. Throws RequestError(400) for a body that is not one well-formed UTF-8 JSON value or that
// nests deeper than kMaxJsonDepth.
std::vector<server::Arg> parseBodyParams(std::string_view body);
constexpr int kMaxJsonDepth = 256;

// The session id in a Pragma header value ("dssession=123.456.789,dssessionexpires=1200000"),
// empty when there is none.
std::string sessionIdFromPragma(std::string_view pragma);

// One request of the TCP transport: {"method":"EchoString","params":["abc"]} with an optional
// "authorization":"Basic ..." member (used when the connection's session is created).
struct TcpRequest {
    std::string method;
    std::vector<server::Arg> params;
    std::optional<std::string> authorization;
};
TcpRequest parseTcpRequest(std::string_view line);  // throws RequestError(400)

}  // namespace syncservice::net
