/*
 * Turns client input into call descriptions: a REST target is split into segments and each segment
 * is percent-decoded, while JSON bodies and TCP request lines are depth-checked, parsed with
 * rapidjson and converted into server::Arg values. Each text that becomes an Arg passes a UTF-8
 * check and a NUL check, so later code can use it as a C string. Every rejection is a RequestError
 * that carries an HTTP status, and no state is kept between calls.
 */
#include "net/params.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/text.h"

namespace syncservice::net {
namespace {

using server::Arg;

// Keeps empty pieces, so "a//b" gives "a", "", "b" and "" gives one empty piece. The result is
// never empty, which lets parseRestTarget read segs[0] without a size check.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (true) {
        const std::size_t j = s.find(sep, i);
        if (j == std::string_view::npos) {
            out.push_back(s.substr(i));
            return out;
        }
        out.push_back(s.substr(i, j - i));
        i = j + 1;
    }
}

// Nesting depth of a JSON text, counted outside strings; stops counting once past the limit.
void checkDepth(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the character after it, so an escaped quote such as \" does not
            // end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            // This runs before rapidjson parses anything, so text with 257 nested openers is
            // refused without building a tree for it.
            if (++depth > kMaxJsonDepth)
                throw RequestError(400, "JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
}

// Iterative parsing uses rapidjson's own stack instead of recursion, and encoding validation
// rejects input bytes that are not UTF-8.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

rapidjson::Document parseJson(std::string_view text, const char* what) {
    checkDepth(text);
    rapidjson::Document doc;
    doc.Parse<kParseFlags>(text.data(), text.size());
    if (doc.HasParseError())
        throw RequestError(400, std::string("malformed JSON ") + what + ": " +
                                    rapidjson::GetParseError_En(doc.GetParseError()) + " at offset " +
                                    std::to_string(doc.GetErrorOffset()));
    return doc;
}

// Writes the compact form from the parsed value. A number's text therefore comes from the writer,
// not from the request bytes.
std::string serialize(const rapidjson::Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
}

constexpr const char* kNulRefused = "a text value holds a NUL character (\\u0000); nothing was run";

// The parser turns a lone "\udc00" escape into bytes that are not UTF-8; such text is refused
// like any other text that is not UTF-8. A NUL would end the text early wherever it is bound or
// used as a C string (a product code "2001\u0000junk" would reach product 2001): refused too.
std::string checkedText(std::string text) {
    if (!validUtf8(text)) throw RequestError(400, "malformed JSON: a \\u escape that is not a character");
    if (text.find('\0') != std::string::npos) throw RequestError(400, kNulRefused);
    return text;
}

// Every string of a JSON value, member names included, is free of NUL.
void refuseNul(const rapidjson::Value& v) {
    if (v.IsString()) {
        if (std::string_view(v.GetString(), v.GetStringLength()).find('\0') != std::string_view::npos)
            throw RequestError(400, kNulRefused);
    } else if (v.IsArray()) {
        for (const auto& e : v.GetArray()) refuseNul(e);
    } else if (v.IsObject()) {
        for (const auto& m : v.GetObject()) {
            refuseNul(m.name);
            refuseNul(m.value);
        }
    }
}

Arg toArg(const rapidjson::Value& v) {
    switch (v.GetType()) {
        case rapidjson::kNullType: return Arg::null();
        case rapidjson::kFalseType: return Arg::fromBool(false);
        case rapidjson::kTrueType: return Arg::fromBool(true);
        case rapidjson::kNumberType: return Arg::fromNumber(serialize(v));
        case rapidjson::kStringType: return Arg::fromString(checkedText(std::string(v.GetString(), v.GetStringLength())));
        case rapidjson::kObjectType:
        case rapidjson::kArrayType: refuseNul(v); return Arg::fromJson(checkedText(serialize(v)));
    }
    // Not reached, because the switch covers every rapidjson type.
    return Arg::null();
}

// Only space, tab, CR and LF count as blank, and an empty string is blank.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

// Decodes bytes one at a time and validates the whole result at the end. For example, "%41" gives
// 'A', and "%C3%A9" gives two bytes that together form valid UTF-8. A '+' is kept as it is.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' in one of the last two positions has a missing digit that reads as -1, so "ab%4"
        // throws instead of reading past the end.
        const int hi = i + 1 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) throw RequestError(400, "invalid percent-encoding in the request path");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (!validUtf8(out)) throw RequestError(400, "the request path is not valid UTF-8");
    if (out.find('\0') != std::string::npos) throw RequestError(400, kNulRefused);
    return out;
}

RestCall parseRestTarget(Verb verb, std::string_view target) {
    std::string_view path = target, query;
    // The query starts at the first '?'. Any later '?' stays inside the query.
    if (const auto q = target.find('?'); q != std::string_view::npos) {
        path = target.substr(0, q);
        query = target.substr(q + 1);
    }
    if (path.empty() || path.front() != '/') throw RequestError(400, "the request path must start with '/'");
    // The leading '/' is dropped before splitting, so "/" gives one empty segment, which then
    // fails the "datasnap" test with 404.
    const auto segs = split(path.substr(1), '/');
    if (!equalsNoCase(segs[0], "datasnap")) throw RequestError(404, "Not found");
    // The path is checked before the verb, so an unknown path gets 404 even under an unsupported
    // verb.
    if (verb == Verb::Other) throw RequestError(501, "HTTP method not supported");
    if (segs.size() < 2 || !equalsNoCase(segs[1], "rest"))
        throw RequestError(501, "only the REST context /datasnap/rest/ is served");

    RestCall call;
    if (segs.size() < 3 || segs[2].empty()) throw RequestError(404, "class name missing in the request path");
    call.className = percentDecode(segs[2]);
    if (segs.size() < 4 || segs[3].empty()) throw RequestError(404, "method name missing in the request path");
    std::string method = percentDecode(segs[3]);
    // Quotes are stripped after decoding, so both 'Order' and %22Order%22 qualify. A quoted name
    // skips the verb prefix: PUT .../C/Order calls "acceptOrder", while PUT .../C/"Order" calls
    // "Order".
    if (method.size() >= 2 && (method.front() == '"' || method.front() == '\'') && method.back() == method.front()) {
        method = method.substr(1, method.size() - 2);
        call.quoted = true;
    }
    // A name that was only quotes, such as "", is empty after stripping and is treated as missing.
    if (method.empty()) throw RequestError(404, "method name missing in the request path");
    if (!call.quoted) {
        switch (verb) {
            case Verb::Put: method = "accept" + method; break;
            case Verb::Post: method = "update" + method; break;
            case Verb::Delete: method = "cancel" + method; break;
            default: break;
        }
    }
    call.methodName = std::move(method);

    std::size_t end = segs.size();
    // For /datasnap/rest/C/M/a/ the segments end in "", so end drops to 5 and the single argument
    // is "a". With .../a// only one empty segment is dropped, and "" remains as a second argument.
    if (end > 4 && segs.back().empty()) --end;  // one trailing '/'
    for (std::size_t i = 4; i < end; ++i) call.pathArgs.push_back(Arg::fromPathText(percentDecode(segs[i])));

    if (!query.empty()) {
        for (std::string_view item : split(query, '&')) {
            const auto eq = item.find('=');
            // Items without '=' are ignored. Keys are compared undecoded, and a later SESSIONID or
            // sid replaces an earlier one.
            if (eq == std::string_view::npos) continue;
            const std::string_view key = item.substr(0, eq);
            if (equalsNoCase(key, "SESSIONID") || equalsNoCase(key, "sid"))
                call.sessionId = percentDecode(item.substr(eq + 1));
        }
    }
    return call;
}

std::vector<Arg> parseBodyParams(std::string_view body) {
    if (blank(body)) return {};
    const rapidjson::Document doc = parseJson(body, "request body");
    std::vector<Arg> out;
    // Unpacking happens only for an object whose single member is "_parameters" holding an array.
    // {"_parameters":[1,2],"x":0} and {"_parameters":5} are each passed whole as one parameter.
    if (doc.IsObject() && doc.MemberCount() == 1) {
        const auto& m = *doc.MemberBegin();
        if (std::string_view(m.name.GetString(), m.name.GetStringLength()) == "_parameters" && m.value.IsArray()) {
            out.reserve(m.value.Size());
            for (const auto& v : m.value.GetArray()) out.push_back(toArg(v));
            return out;
        }
    }
    out.push_back(toArg(doc));
    return out;
}

// Returns the value of the first comma-separated item whose key matches case-insensitively, after
// trimming spaces and tabs. "a=1, DSSession=1.2.3" gives "1.2.3", and "dssession=" gives the same
// empty result as a missing key.
std::string sessionIdFromPragma(std::string_view pragma) {
    for (std::string_view item : split(pragma, ',')) {
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        constexpr std::string_view key = "dssession=";
        if (item.size() >= key.size() && equalsNoCase(item.substr(0, key.size()), key))
            return std::string(item.substr(key.size()));
    }
    return {};
}

// The method must be a non-empty string. A missing or null "params" gives no parameters, and
// members other than method, params and authorization are ignored.
TcpRequest parseTcpRequest(std::string_view line) {
    const rapidjson::Document doc = parseJson(line, "request");
    if (!doc.IsObject()) throw RequestError(400, "a request is a JSON object with \"method\" and \"params\"");
    TcpRequest req;
    const auto method = doc.FindMember("method");
    if (method == doc.MemberEnd() || !method->value.IsString() || method->value.GetStringLength() == 0)
        throw RequestError(400, "the request has no \"method\" name");
    req.method = checkedText(std::string(method->value.GetString(), method->value.GetStringLength()));
    const auto params = doc.FindMember("params");
    if (params != doc.MemberEnd() && !params->value.IsNull()) {
        if (!params->value.IsArray()) throw RequestError(400, "\"params\" must be an array");
        for (const auto& v : params->value.GetArray()) req.params.push_back(toArg(v));
    }
    const auto auth = doc.FindMember("authorization");
    if (auth != doc.MemberEnd()) {
        if (!auth->value.IsString()) throw RequestError(400, "\"authorization\" must be a string");
        // When present, the authorization is stored as given, after only its type is checked. When
        // absent, the optional stays empty.
        req.authorization.emplace(auth->value.GetString(), auth->value.GetStringLength());
    }
    return req;
}

}  // namespace syncservice::net
