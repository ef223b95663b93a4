// Decoding of request targets, bodies, Pragma headers and TCP request lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/params.h"

namespace syncservice::net {
namespace {

using server::Arg;
using Kind = Arg::Kind;

struct Expected {
    Kind kind;
    std::string text;
};

// ASSERT stops before the loop when the sizes differ, so got is never indexed past its end.
void expectArgs(const std::vector<Arg>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << "argument " << i;
        EXPECT_EQ(got[i].text, want[i].text) << "argument " << i;
    }
}

struct TargetCase {
    const char* name;
    Verb verb;
    const char* target;
    const char* method;
    bool quoted;
    std::vector<Expected> args;
    const char* sessionId;
};

class RestTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(RestTarget, Decodes) {
    const auto& c = GetParam();
    // The verb sets a prefix on the method name: PUT gives accept, POST gives update, DELETE gives
    // cancel, and GET adds none.
    const RestCall call = parseRestTarget(c.verb, c.target);
    EXPECT_EQ(call.className, "TServerMethods1");
    EXPECT_EQ(call.methodName, c.method);
    // A name wrapped in matching double or single quotes, raw or percent-encoded, is unwrapped,
    // gets no verb prefix and sets quoted. A lone quote stays part of the name.
    EXPECT_EQ(call.quoted, c.quoted);
    // Segments are split before percent-decoding, so %2F stays inside a value, and + stays +. A
    // single trailing slash adds no argument, but "//" at the end adds one empty one.
    expectArgs(call.pathArgs, c.args);
    // The session id comes from a SESSIONID or sid query parameter; an encoded ? remains part of
    // the value.
    EXPECT_EQ(call.sessionId, c.sessionId);
}

const char* const P = "/datasnap/rest/TServerMethods1/";

// Typed values: true and false in any case are Bool, only lowercase null is Null, and digits with
// an optional sign, fraction and exponent are Number. "1." stays a String. The context path
// matches regardless of case.
INSTANTIATE_TEST_SUITE_P(
    Paths, RestTarget,
    testing::Values(
        TargetCase{"plain", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/abc", "EchoString", false, {{Kind::String, "abc"}}, ""},
        TargetCase{"trailing_slash", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/abc/", "EchoString", false, {{Kind::String, "abc"}}, ""},
        TargetCase{"no_params_trailing", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/", "EchoString", false, {}, ""},
        TargetCase{"no_params", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString", "EchoString", false, {}, ""},
        TargetCase{"empty_value", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString//", "EchoString", false, {{Kind::String, ""}}, ""},
        TargetCase{"empty_between", Verb::Get, "/datasnap/rest/TServerMethods1/FormataFone/a//b/", "FormataFone", false,
                   {{Kind::String, "a"}, {Kind::String, ""}, {Kind::String, "b"}}, ""},
        TargetCase{"encoded_slash_stays", Verb::Get, "/datasnap/rest/TServerMethods1/FormataFone/a%2Fb/c%20d", "FormataFone", false,
                   {{Kind::String, "a/b"}, {Kind::String, "c d"}}, ""},
        TargetCase{"plus_is_plus", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/a+b", "EchoString", false, {{Kind::String, "a+b"}}, ""},
        TargetCase{"utf8", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/S%C3%A3o%20Jo%C3%A3o", "EchoString", false,
                   {{Kind::String, "S\xC3\xA3o Jo\xC3\xA3o"}}, ""},
        TargetCase{"typed_values", Verb::Get, "/datasnap/rest/TServerMethods1/X/true/False/null/NULL/12/-1.5e3/007/1./abc", "X", false,
                   {{Kind::Bool, "true"}, {Kind::Bool, "False"}, {Kind::Null, ""}, {Kind::String, "NULL"}, {Kind::Number, "12"},
                    {Kind::Number, "-1.5e3"}, {Kind::Number, "007"}, {Kind::String, "1."}, {Kind::String, "abc"}}, ""},
        TargetCase{"put_prefix", Verb::Put, "/datasnap/rest/TServerMethods1/SincronizarPedido/", "acceptSincronizarPedido", false, {}, ""},
        TargetCase{"post_prefix", Verb::Post, "/datasnap/rest/TServerMethods1/SincronizarPedido/", "updateSincronizarPedido", false, {}, ""},
        TargetCase{"delete_prefix", Verb::Delete, "/datasnap/rest/TServerMethods1/Pedido/1", "cancelPedido", false, {{Kind::Number, "1"}}, ""},
        TargetCase{"quoted_encoded", Verb::Post, "/datasnap/rest/TServerMethods1/%22SincronizarPedido%22/", "SincronizarPedido", true, {}, ""},
        TargetCase{"quoted_raw", Verb::Put, "/datasnap/rest/TServerMethods1/\"SincronizarPedido\"", "SincronizarPedido", true, {}, ""},
        TargetCase{"single_quotes", Verb::Post, "/datasnap/rest/TServerMethods1/'SincronizarFotos'/", "SincronizarFotos", true, {}, ""},
        TargetCase{"quoted_get", Verb::Get, "/datasnap/rest/TServerMethods1/%22EchoString%22/x", "EchoString", true, {{Kind::String, "x"}}, ""},
        TargetCase{"lone_quote_not_quoted", Verb::Get, "/datasnap/rest/TServerMethods1/%22EchoString/x", "\"EchoString", false, {{Kind::String, "x"}}, ""},
        TargetCase{"session_query", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/a?SESSIONID=1.2.3", "EchoString", false, {{Kind::String, "a"}}, "1.2.3"},
        TargetCase{"sid_query", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/a?x=1&sid=4.5.6", "EchoString", false, {{Kind::String, "a"}}, "4.5.6"},
        TargetCase{"encoded_question_mark", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/a%3Fsid=1", "EchoString", false, {{Kind::String, "a?sid=1"}}, ""},
        TargetCase{"context_case", Verb::Get, "/DataSnap/REST/TServerMethods1/EchoString/a", "EchoString", false, {{Kind::String, "a"}}, ""}),
    [](const testing::TestParamInfo<TargetCase>& i) { return std::string(i.param.name); });

struct BadTarget {
    const char* name;
    Verb verb;
    const char* target;
    int status;
};

class RestTargetError : public testing::TestWithParam<BadTarget> {};

TEST_P(RestTargetError, IsRefusedWithFittingStatus) {
    const auto& c = GetParam();
    try {
        parseRestTarget(c.verb, c.target);
        FAIL() << "accepted " << c.target;
    } catch (const RequestError& e) {
        // Paths outside /datasnap or without a class or method give 404. Malformed targets and bad
        // encodings give 400. /datasnap without the rest context, or a verb that is not served,
        // gives 501.
        EXPECT_EQ(e.status(), c.status) << e.what();
        // Every refusal also carries a message that is not empty.
        EXPECT_STRNE(e.what(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RestTargetError,
    testing::Values(BadTarget{"outside_datasnap", Verb::Get, "/other/rest/TServerMethods1/EchoString", 404},
                    BadTarget{"root", Verb::Get, "/", 404},
                    BadTarget{"no_leading_slash", Verb::Get, "datasnap/rest/X/Y", 400},
                    BadTarget{"empty", Verb::Get, "", 400},
                    BadTarget{"no_rest_context", Verb::Get, "/datasnap/TServerMethods1/EchoString", 501},
                    BadTarget{"datasnap_only", Verb::Get, "/datasnap", 501},
                    BadTarget{"verb_not_served", Verb::Other, "/datasnap/rest/TServerMethods1/EchoString", 501},
                    BadTarget{"no_class", Verb::Get, "/datasnap/rest/", 404},
                    BadTarget{"no_method", Verb::Get, "/datasnap/rest/TServerMethods1", 404},
                    BadTarget{"empty_method", Verb::Get, "/datasnap/rest/TServerMethods1//x", 404},
                    BadTarget{"empty_quoted_method", Verb::Get, "/datasnap/rest/TServerMethods1/%22%22/x", 404},
                    BadTarget{"truncated_percent", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/ab%2", 400},
                    BadTarget{"bad_hex", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/%ZZ", 400},
                    BadTarget{"invalid_utf8", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/%FF%FE", 400},
                    BadTarget{"overlong_utf8", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/%C0%AF", 400},
                    BadTarget{"surrogate_utf8", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/%ED%A0%80", 400},
                    BadTarget{"bad_session_query", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/a?sid=%G1", 400},
                    BadTarget{"nul_in_value", Verb::Get, "/datasnap/rest/TServerMethods1/EchoString/2001%00junk", 400}),
    [](const testing::TestParamInfo<BadTarget>& i) { return std::string(i.param.name); });

struct BodyCase {
    const char* name;
    const char* body;
    std::vector<Expected> args;
};

class Body : public testing::TestWithParam<BodyCase> {};

// Each body case is decoded into the argument list that a call would bind.
TEST_P(Body, Decodes) { expectArgs(parseBodyParams(GetParam().body), GetParam().args); }

// Only an object holding nothing but an array under _parameters is unpacked into its elements. Any
// other JSON becomes one argument, with objects and arrays kept as trimmed text. Numbers are
// rewritten ("12.50" gives "12.5"), but integers above double precision keep their exact digits.
INSTANTIATE_TEST_SUITE_P(
    Bodies, Body,
    testing::Values(
        BodyCase{"empty", "", {}},
        BodyCase{"blank", " \r\n", {}},
        BodyCase{"parameters_array", R"({"_parameters":["a",1,true,null,{"x":"1"},[2]]})",
                 {{Kind::String, "a"}, {Kind::Number, "1"}, {Kind::Bool, "true"}, {Kind::Null, ""}, {Kind::Json, R"({"x":"1"})"}, {Kind::Json, "[2]"}}},
        BodyCase{"empty_parameters", R"({"_parameters":[]})", {}},
        BodyCase{"parameters_not_array", R"({"_parameters":"x"})", {{Kind::Json, R"({"_parameters":"x"})"}}},
        BodyCase{"parameters_and_more", R"({"_parameters":[1],"b":2})", {{Kind::Json, R"({"_parameters":[1],"b":2})"}}},
        BodyCase{"transfer_object", R"( {"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":null}} )",
                 {{Kind::Json, R"({"type":"utPedido.TListaPedido","id":1,"fields":{"FListaPedido":null}})"}}},
        BodyCase{"string", R"("S\u00e3o \"x\"")", {{Kind::String, "S\xC3\xA3o \"x\""}}},
        BodyCase{"number", "12.50", {{Kind::Number, "12.5"}}},
        BodyCase{"big_integer", "9007199254740993", {{Kind::Number, "9007199254740993"}}},
        BodyCase{"null", "null", {{Kind::Null, ""}}},
        BodyCase{"nested_escape_kept", R"(["a\nb","\u0001"])", {{Kind::Json, R"(["a\nb","\u0001"])"}}}),
    [](const testing::TestParamInfo<BodyCase>& i) { return std::string(i.param.name); });

TEST(BodyError, MalformedBodiesAreClientErrors) {
    // Refused bodies include unpaired surrogates, a trailing comma, an invalid UTF-8 byte, an
    // unterminated string, the literal "nul" and a control character. One more level than
    // kMaxJsonDepth, or 100000 opening braces, must also end in a 400 RequestError.
    const std::vector<std::string> bad = {
        R"({"a":)", "1 2", "{'a':1}", R"("\udc00")", R"([["\u153d\ude00"]])", R"({"\ud800x":1})", "[1,]", "\"\xFF\"", "\"abc", R"({"_parameters":[)", "nul", "\x01",
        std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
        std::string(100000, '{'),
    };
    for (const auto& body : bad) {
        try {
            parseBodyParams(body);
            ADD_FAILURE() << "accepted: " << body.substr(0, 40);
        } catch (const RequestError& e) {
            EXPECT_EQ(e.status(), 400);
        }
    }
}

// A NUL would cut a bound value short: refused wherever a text holds one.
TEST(BodyError, NulInAnyTextIsRefused) {
    // A NUL is refused in a plain string, inside the parameters array, in a nested field value and
    // in a key name.
    for (const char* body : {R"("2001\u0000junk")", R"({"_parameters":["a","2001\u0000"]})",
                             R"({"fields":{"FLista":[{"FCd_Produto":"2001\u0000junk"}]}})", R"({"x\u0000":1})"}) {
        try {
            parseBodyParams(body);
            ADD_FAILURE() << "accepted: " << body;
        } catch (const RequestError& e) {
            EXPECT_EQ(e.status(), 400);
            EXPECT_NE(std::string(e.what()).find("NUL"), std::string::npos) << e.what();
        }
    }
    // TCP request lines go through the same NUL rule.
    EXPECT_THROW(parseTcpRequest(R"({"method":"EchoString","params":["a\u0000"]})"), RequestError);
}

TEST(BodyError, DepthJustBelowTheLimitIsAccepted) {
    // Exactly kMaxJsonDepth levels of nesting are accepted; the test above shows one more is
    // refused.
    const std::string deep = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    const auto args = parseBodyParams(deep);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].text, deep);
    // Brackets inside strings do not count.
    const std::string inString = "\"" + std::string(1000, '[') + "\\\"\"";
    EXPECT_EQ(parseBodyParams(inString).at(0).text, std::string(1000, '[') + "\"");
}

TEST(Pragma, FindsTheSessionId) {
    // The dssession key is found in any case and its value runs up to the next comma.
    // dssessionexpires alone gives an empty id.
    EXPECT_EQ(sessionIdFromPragma("dssession=962936.585703.822312,dssessionexpires=1200000"), "962936.585703.822312");
    EXPECT_EQ(sessionIdFromPragma("no-cache, dssession=1.2.3"), "1.2.3");
    EXPECT_EQ(sessionIdFromPragma("DSSESSION=4.5.6"), "4.5.6");
    EXPECT_EQ(sessionIdFromPragma("dssessionexpires=1200000"), "");
    EXPECT_EQ(sessionIdFromPragma("no-cache"), "");
    EXPECT_EQ(sessionIdFromPragma(""), "");
}

TEST(TcpLine, DecodesMethodParamsAndAuthorization) {
    // In a TCP line, object parameters become Json arguments, and authorization is an optional
    // string.
    auto r = parseTcpRequest(R"({"method":"FormataFone","params":["1134567890",{"a":[1]}],"authorization":"Basic Og=="})");
    EXPECT_EQ(r.method, "FormataFone");
    expectArgs(r.params, {{Kind::String, "1134567890"}, {Kind::Json, R"({"a":[1]})"}});
    EXPECT_EQ(r.authorization, "Basic Og==");

    r = parseTcpRequest(R"({"method":"EchoString"})");
    EXPECT_TRUE(r.params.empty());
    // With no authorization member the field is left empty, and it tests false.
    EXPECT_FALSE(r.authorization);
}

TEST(TcpLine, RefusesWhatIsNotARequest) {
    // Refused lines: not an object, a missing, empty or non-string method, params that is not an
    // array, an authorization that is not a string, truncated JSON, and an empty line.
    for (const char* bad : {R"(["EchoString"])", R"({"params":[]})", R"({"method":""})", R"({"method":1})",
                            R"({"method":"X","params":"a"})", R"({"method":"X","authorization":1})", "{", ""}) {
        try {
            parseTcpRequest(bad);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const RequestError& e) {
            EXPECT_EQ(e.status(), 400);
        }
    }
}

}  // namespace
}  // namespace syncservice::net
