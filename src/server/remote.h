#pragma once
// The value types of remote calls: what a transport hands to a method (Arg), what a method hands
// back (Outputs), the parameter and result types a remote method may use (JsonValue, Stream), and
// the errors with a meaning of their own on the wire.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_string.h"

namespace syncservice::server {

// A JSON value carried as its JSON text: "null", an object, an array, a string literal, a number.
// Upload methods receive the device's JSON this way; download methods return the marshaller's text.
struct JsonValue {
    std::string text = "null";

    bool isNull() const { return text == "null"; }
};

// A byte stream result (a PDF, a picture). Sent as raw bytes when it is the call's only output.
struct Stream {
    std::string bytes;
};

// The silent abort: the call ends and the client is told the fixed message below.
class AbortError : public std::exception {
public:
    const char* what() const noexcept override { return kMessage; }
    static constexpr const char* kMessage = "Operation aborted";
};


// A call whose parameters do not fit the method (count, type). Transports answer it as a client
// error, not as a failure of the method.
class ParamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One input parameter as it arrived. Path values are typed by their text (true/false, null,
// numbers); body values by their JSON type. `text` keeps the value's own text: the decoded
// string, the number as written, "true"/"false" as written, or the raw JSON of an object/array.
struct Arg {
    enum class Kind { Null, Bool, Number, String, Json };
    Kind kind = Kind::Null;
    std::string text;
    bool boolean = false;

    static Arg null() { return {}; }
    static Arg fromBool(bool v, std::string asWritten = {});
    static Arg fromNumber(std::string text) { return {Kind::Number, std::move(text), false}; }
    static Arg fromString(std::string text) { return {Kind::String, std::move(text), false}; }
    static Arg fromJson(std::string raw) { return {Kind::Json, std::move(raw), false}; }
    // A path segment (already percent-decoded), typed as the REST mapping types it.
    static Arg fromPathText(std::string text);
};

// Conversions of an input to a declared parameter type. A missing input arrives as Null and
// gives the type's empty value. A value that does not fit throws ParamError naming `param`.
std::string argToString(const Arg& a, std::string_view param);
std::int64_t argToInteger(const Arg& a, std::string_view param, std::int64_t min, std::int64_t max);
bool argToBool(const Arg& a, std::string_view param);
JsonValue argToJson(const Arg& a);

// One output of a call. Outputs come in wire order: out parameters first, return value last.
struct Output {
    enum class Kind { Json, Stream };
    Kind kind = Kind::Json;
    std::string data;  // JSON text, or the stream's bytes
};
using Outputs = std::vector<Output>;

// A JSON string literal for results (common/json_string.h writes it).
std::string jsonString(std::string_view text);
// True for text that is one JSON number as JSON writes it.
bool isJsonNumber(std::string_view text);
// The "result" array of a call: {"result":[...]} with every stream as an array of byte values.
std::string resultJson(const Outputs& outputs);
// {"error":"<message>"}
std::string errorJson(std::string_view message);

}  // namespace syncservice::server
