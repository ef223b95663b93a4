#pragma once
// The method catalogue: remote methods by name, with their parameter lists, and an invoker that
// decodes the inputs from the function's own C++ signature. One registration line per
// method:
//
//     c.add("EchoString", &EchoString, {"Value"});   // std::string EchoString(Call&, const std::string&)
//
// Parameter kinds (ParamCodec below): std::string / const std::string& / int / std::int64_t / bool
// and const JsonValue& are inputs; std::int64_t& is an out parameter; a type with a ParamCodec
// of role Context (the session's database connection) is supplied by the module, not the client.
// Results: void, std::string, int, std::int64_t, bool, JsonValue, Stream.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/remote.h"

namespace syncservice::server {

// Base of every object a session serves calls on.
class RemoteModule {
public:
    virtual ~RemoteModule() = default;
    // Whether the module holds an open database connection (metrics).
    virtual bool databaseConnected() const { return false; }
    // The call in progress (or other work on the module) is answered: anything borrowed for it
    // goes back.
    virtual void endCall() noexcept {}
};

enum class Access {
    Anyone,         // any client that reaches the port
    Authenticated,  // only sessions opened with valid credentials
};

enum class ParamRole { In, Out, Context };

struct ParamInfo {
    std::string name;
    ParamRole role = ParamRole::In;
    std::string type;  // for listings: "string", "integer", "int64", "boolean", "json", ...
};

struct MethodEntry {
    std::string name;
    std::vector<ParamInfo> params;
    std::size_t inputCount = 0;
    std::string resultType;
    Access access = Access::Anyone;
    // Decodes `inputs` (missing trailing inputs are null), runs the method and appends its outputs
    // (out parameters in order, then the return value). Throws ParamError for inputs that do not
    // fit, and whatever the method throws.
    std::function<void(RemoteModule&, std::span<const Arg> inputs, Outputs&)> invoke;
};

// ---- parameter codecs --------------------------------------------------------------------------

template <class P>
struct ParamCodec;  // no codec: the type cannot be used in a remote method

struct StringCodec {
    static constexpr ParamRole role = ParamRole::In;
    static constexpr const char* type = "string";
    using Holder = std::string;
    template <class M>
    static Holder make(M&, const Arg& a, std::string_view name) { return argToString(a, name); }
    static const std::string& pass(Holder& h) { return h; }
};
template <>
struct ParamCodec<std::string> : StringCodec {};
template <>
struct ParamCodec<const std::string&> : StringCodec {};

template <>
struct ParamCodec<int> {
    static constexpr ParamRole role = ParamRole::In;
    static constexpr const char* type = "integer";
    using Holder = int;
    template <class M>
    static Holder make(M&, const Arg& a, std::string_view name) {
        return static_cast<int>(argToInteger(a, name, std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max()));
    }
    static int pass(Holder h) { return h; }
};

template <>
struct ParamCodec<std::int64_t> {
    static constexpr ParamRole role = ParamRole::In;
    static constexpr const char* type = "int64";
    using Holder = std::int64_t;
    template <class M>
    static Holder make(M&, const Arg& a, std::string_view name) {
        return argToInteger(a, name, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max());
    }
    static std::int64_t pass(Holder h) { return h; }
};

template <>
struct ParamCodec<bool> {
    static constexpr ParamRole role = ParamRole::In;
    static constexpr const char* type = "boolean";
    using Holder = bool;
    template <class M>
    static Holder make(M&, const Arg& a, std::string_view name) { return argToBool(a, name); }
    static bool pass(Holder h) { return h; }
};

template <>
struct ParamCodec<const JsonValue&> {
    static constexpr ParamRole role = ParamRole::In;
    static constexpr const char* type = "json";
    using Holder = JsonValue;
    template <class M>
    static Holder make(M&, const Arg& a, std::string_view) { return argToJson(a); }
    static const JsonValue& pass(Holder& h) { return h; }
};

template <>
struct ParamCodec<std::int64_t&> {
    static constexpr ParamRole role = ParamRole::Out;
    static constexpr const char* type = "int64";
    using Holder = std::int64_t;
    template <class M>
    static Holder make(M&) { return 0; }
    static std::int64_t& pass(Holder& h) { return h; }
    static void emit(const Holder& h, Outputs& out) { out.push_back({Output::Kind::Json, std::to_string(h)}); }
};

// ---- result codecs -----------------------------------------------------------------------------

template <class R>
struct ResultCodec;

template <>
struct ResultCodec<void> {
    static constexpr const char* type = "void";
};
template <>
struct ResultCodec<std::string> {
    static constexpr const char* type = "string";
    static void emit(const std::string& v, Outputs& out) { out.push_back({Output::Kind::Json, jsonString(v)}); }
};
template <>
struct ResultCodec<int> {
    static constexpr const char* type = "integer";
    static void emit(int v, Outputs& out) { out.push_back({Output::Kind::Json, std::to_string(v)}); }
};
template <>
struct ResultCodec<std::int64_t> {
    static constexpr const char* type = "int64";
    static void emit(std::int64_t v, Outputs& out) { out.push_back({Output::Kind::Json, std::to_string(v)}); }
};
template <>
struct ResultCodec<bool> {
    static constexpr const char* type = "boolean";
    static void emit(bool v, Outputs& out) { out.push_back({Output::Kind::Json, v ? "true" : "false"}); }
};
template <>
struct ResultCodec<JsonValue> {
    static constexpr const char* type = "json";
    static void emit(JsonValue& v, Outputs& out) { out.push_back({Output::Kind::Json, std::move(v.text)}); }
};
template <>
struct ResultCodec<Stream> {
    static constexpr const char* type = "stream";
    static void emit(Stream& v, Outputs& out) { out.push_back({Output::Kind::Stream, std::move(v.bytes)}); }
};

// ---- the catalogue -----------------------------------------------------------------------------

namespace detail {

// For each parameter, its position among the inputs (or -1 for out/context parameters).
template <class... P>
constexpr std::array<int, sizeof...(P)> inputPositions() {
    std::array<int, sizeof...(P)> pos{};
    constexpr ParamRole roles[] = {ParamCodec<P>::role..., ParamRole::In};
    int next = 0;
    for (std::size_t i = 0; i < sizeof...(P); ++i) pos[i] = roles[i] == ParamRole::In ? next++ : -1;
    return pos;
}

template <class P, class M>
typename ParamCodec<P>::Holder makeHolder(M& m, std::span<const Arg> in, int pos, std::string_view name) {
    if constexpr (ParamCodec<P>::role == ParamRole::In) {
        static const Arg missing;
        const auto i = static_cast<std::size_t>(pos);
        return ParamCodec<P>::make(m, i < in.size() ? in[i] : missing, name);
    } else {
        return ParamCodec<P>::make(m);
    }
}

template <class P, class H>
void emitOut(const H& h, Outputs& out) {
    if constexpr (ParamCodec<P>::role == ParamRole::Out) ParamCodec<P>::emit(h, out);
}

// Decodes the inputs into their holders, calls `fn(ctx, params...)` and emits the out parameters
// and the result.
template <class Ctx, class R, class... P, class F, std::size_t... I>
void invoke(Ctx& ctx, const F& fn, [[maybe_unused]] const std::vector<std::string>& names,
            [[maybe_unused]] std::span<const Arg> in, Outputs& out, std::index_sequence<I...>) {
    [[maybe_unused]] static constexpr auto pos = inputPositions<P...>();
    // Braced initialisation evaluates left to right: the first bad parameter is the one reported.
    std::tuple<typename ParamCodec<P>::Holder...> holders{
        makeHolder<P>(ctx, in, pos[I], names[I])...};
    if constexpr (std::is_void_v<R>) {
        fn(ctx, ParamCodec<P>::pass(std::get<I>(holders))...);
        (emitOut<P>(std::get<I>(holders), out), ...);
    } else {
        R result = fn(ctx, ParamCodec<P>::pass(std::get<I>(holders))...);
        (emitOut<P>(std::get<I>(holders), out), ...);
        ResultCodec<R>::emit(result, out);
    }
}

}  // namespace detail

class Catalogue {
public:
    // `className`: the name clients call the methods by (the class in the REST path).
    explicit Catalogue(std::string className) : className_(std::move(className)) {}
    const std::string& className() const { return className_; }

    // A remote method is a function whose first parameter is the call's context `Ctx`, made for
    // each call from the session's module (`Ctx::Module`); the other parameters are named by
    // `names`, one per parameter. Returns the entry's name, for aliases.
    template <class Ctx, class R, class... P, std::size_t N>
    Catalogue& add(std::string name, R (*fn)(Ctx&, P...), const char* const (&names)[N],
                   Access access = Access::Anyone) {
        static_assert(N == sizeof...(P), "one parameter name per parameter");
        return addCallable<Ctx, R, P...>(std::move(name), fn, std::vector<std::string>(names, names + N), access);
    }
    template <class Ctx, class R>
    Catalogue& add(std::string name, R (*fn)(Ctx&), Access access = Access::Anyone) {
        return addCallable<Ctx, R>(std::move(name), fn, {}, access);
    }
    // A member function of the module itself (a module of its own, as the transport tests use).
    template <class M, class R, class... P, std::size_t N>
    Catalogue& add(std::string name, R (M::*fn)(P...), const char* const (&names)[N],
                   Access access = Access::Anyone) {
        static_assert(N == sizeof...(P), "one parameter name per parameter");
        return addCallable<M, R, P...>(
            std::move(name), [fn](M& m, P... p) -> R { return (m.*fn)(std::forward<P>(p)...); },
            std::vector<std::string>(names, names + N), access);
    }
    template <class M, class R>
    Catalogue& add(std::string name, R (M::*fn)(), Access access = Access::Anyone) {
        return addCallable<M, R>(std::move(name), [fn](M& m) -> R { return (m.*fn)(); }, {}, access);
    }
    // The same as add() for a callable `fn(Ctx&, P...) -> R` (an adapter around a function).
    template <class Ctx, class R, class... P, class F>
    Catalogue& addCallable(std::string name, F fn, std::vector<std::string> names, Access access = Access::Anyone) {
        MethodEntry e;
        e.name = std::move(name);
        e.access = access;
        e.resultType = ResultCodec<R>::type;
        constexpr ParamRole roles[] = {ParamCodec<P>::role..., ParamRole::In};
        constexpr const char* types[] = {ParamCodec<P>::type..., ""};
        for (std::size_t i = 0; i < sizeof...(P); ++i) {
            e.params.push_back({names[i], roles[i], types[i]});
            if (roles[i] == ParamRole::In) ++e.inputCount;
        }
        e.invoke = [fn = std::move(fn), names = std::move(names)](RemoteModule& base, std::span<const Arg> in,
                                                                 Outputs& out) {
            if constexpr (std::is_base_of_v<RemoteModule, Ctx>) {
                detail::invoke<Ctx, R, P...>(static_cast<Ctx&>(base), fn, names, in, out,
                                             std::index_sequence_for<P...>{});
            } else {
                static_assert(std::is_base_of_v<RemoteModule, typename Ctx::Module>);
                Ctx ctx(static_cast<typename Ctx::Module&>(base));
                detail::invoke<Ctx, R, P...>(ctx, fn, names, in, out, std::index_sequence_for<P...>{});
            }
        };
        insert(std::move(e));
        return *this;
    }
    // Another name for the entry added last: the same parameters, access and function.
    Catalogue& alias(std::string name);

    // Case-insensitive, as the method names of the remote interface are.
    const MethodEntry* find(std::string_view name) const;
    const std::vector<MethodEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    std::size_t indexOf(const MethodEntry& e) const {
        return static_cast<std::size_t>(&e - entries_.data());
    }

private:
    void insert(MethodEntry e);  // throws std::logic_error on a duplicate name

    std::string className_;
    std::vector<MethodEntry> entries_;
    std::unordered_map<std::string, std::size_t> byName_;  // upper-cased name -> index
};

}  // namespace syncservice::server
