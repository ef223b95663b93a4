#pragma once
// Command-line values of the benchmark programs. Each program defines bench::usage(), which prints
// its own help (with the reason, when given) and exits.
#include <charconv>
#include <exception>
#include <string>
#include <system_error>

namespace bench {

[[noreturn]] void usage(const std::string& why);

template <class T>
T number(const std::string& name, const std::string& text) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) usage("bad number for " + name + ": " + text);
    return v;
}

inline double seconds(const std::string& name, const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used == text.size() && v >= 0) return v;
    } catch (const std::exception&) {
    }
    usage("bad number of seconds for " + name + ": " + text);
}

}  // namespace bench
