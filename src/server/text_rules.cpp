#include "server/text_rules.h"

#include <algorithm>
#include <vector>

#include "common/text.h"

namespace syncservice::server {
namespace {

// The text split into UTF-8 characters (a byte that starts no valid sequence counts as one).
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t n = std::max<std::size_t>(utf8Length(s, i), 1);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Characters [from, from + count) of the text, counted from 1, clipped to the text.
std::string copy(const std::vector<std::string_view>& chars, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from - 1; i < chars.size() && i < from - 1 + count; ++i) out += chars[i];
    return out;
}

}  // namespace

std::string reverseCharacters(std::string_view text) {
    const auto chars = characters(text);
    std::string out;
    out.reserve(text.size());
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
    return out;
}

std::string formatPhone(std::string_view fone, std::string_view areaDefault) {
    enum class State { None, InArea, InPrefix, InNumber };
    State state = State::None;
    std::string area, prefix, number;
    const auto chars = characters(fone);
    for (std::string_view c : chars) {
        // '(' starts the area from any state; ')' ends only an area, '-' only a prefix. A
        // character that changes the state is not kept; any other one (a ')' or '-' that
        // changes nothing included) goes to the current part, and before any '(' it is dropped.
        if (c == "(") {
            state = State::InArea;
            continue;
        }
        if (c == ")" && state == State::InArea) {
            state = State::InPrefix;
            continue;
        }
        if (c == "-" && state == State::InPrefix) {
            state = State::InNumber;
            continue;
        }
        switch (state) {
            case State::InArea: area += c; break;
            case State::InPrefix: prefix += c; break;
            case State::InNumber: number += c; break;
            case State::None: break;
        }
    }
    if (state == State::None) {
        if (chars.size() >= 10)
            return "(" + copy(chars, 1, 2) + ") " + copy(chars, 3, 4) + "-" + copy(chars, 7, 5);
        if (chars.size() == 8)
            return "(" + std::string(areaDefault) + ") " + copy(chars, 1, 4) + "-" + copy(chars, 5, 4);
        return std::string(fone);
    }
    if (area.empty()) area = areaDefault;
    if (number.empty()) return "(" + area + ") " + prefix;
    return "(" + area + ") " + prefix + "-" + number;
}

}  // namespace syncservice::server
