// Fuzz target for what a client sends to the remote interface: request targets (path segments,
// quoted method names, query), request bodies (_parameters or one value), Pragma headers and TCP
// request lines, and the conversion of every decoded value to each parameter type.
//
// Whatever is accepted must be well-formed: decoded texts are UTF-8, every value converts to valid
// JSON, and JSON values re-read as JSON.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "net/params.h"
#include "server/remote.h"

namespace {
using namespace syncservice;

void require(bool condition) {
    if (!condition) std::abort();
}

bool isJson(const std::string& text) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
    return !d.HasParseError();
}

void convertAll(const server::Arg& a) {
    require(isJson(server::argToJson(a).text));
    require(isJson(server::jsonString(a.text)));
    try {
        server::argToString(a, "p");
    } catch (const server::ParamError&) {
        require(a.kind == server::Arg::Kind::Json);
    }
    try {
        server::argToInteger(a, "p", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    } catch (const server::ParamError&) {
    }
    try {
        server::argToBool(a, "p");
    } catch (const server::ParamError&) {
    }
    if (a.kind == server::Arg::Kind::Json) require(isJson(a.text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto verb = static_cast<net::Verb>(data[0] % 5);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const net::RestCall call = net::parseRestTarget(verb, text);
        require(!call.methodName.empty());
        for (const auto& a : call.pathArgs) convertAll(a);
    } catch (const net::RequestError& e) {
        require(e.status() >= 400 && e.status() < 600);
    }
    try {
        for (const auto& a : net::parseBodyParams(text)) convertAll(a);
    } catch (const net::RequestError& e) {
        require(e.status() == 400);
    }
    try {
        const net::TcpRequest req = net::parseTcpRequest(text);
        require(!req.method.empty());
        for (const auto& a : req.params) convertAll(a);
    } catch (const net::RequestError& e) {
        require(e.status() == 400);
    }
    const std::string id = net::sessionIdFromPragma(text);
    require(id.size() <= text.size());
    return 0;
}
