#pragma once
// The marshaller: writes a transfer tree as JSON straight into a caller's buffer, without an
// intermediate document.
//
//   {"type":"<unit>.<class>","id":<n>,"fields":{"<field>":<value>,...}}
//
// Objects are numbered from 1 in the order they are met, depth first; fields come in declaration
// order; text fields are JSON strings; a list with no elements is null.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_string.h"
#include "transfer/record.h"

namespace syncservice::transfer {

namespace detail {

template <class C>
void writeObject(std::string& out, const C& object, std::uint64_t& nextId);

template <class C>
struct FieldWriter {
    std::string& out;
    const C& object;
    std::uint64_t& nextId;
    char separator = '{';

    void key(std::string_view name) {
        out += separator;
        separator = ',';
        out += '"';
        out.append(name);
        out.append("\":", 2);
    }
    template <auto Member>
    void text(std::string_view name) {
        key(name);
        appendJsonString(out, object.*Member);
    }
    template <auto Member>
    void list(std::string_view name) {
        key(name);
        const auto& elements = object.*Member;
        if (elements.empty()) {
            out.append("null", 4);
            return;
        }
        char elementSeparator = '[';
        for (const auto& element : elements) {
            out += elementSeparator;
            elementSeparator = ',';
            writeObject(out, element, nextId);
        }
        out += ']';
    }
};

template <class C>
void writeObject(std::string& out, const C& object, std::uint64_t& nextId) {
    out.append("{\"type\":\"", 9);
    out.append(C::kType);
    out.append("\",\"id\":", 7);
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, nextId++);
    (void)ec;
    out.append(digits, static_cast<std::size_t>(end - digits));
    out.append(",\"fields\":", 10);
    FieldWriter<C> writer{out, object, nextId};
    C::describe(writer);
    if (writer.separator == '{') out += '{';  // a class without fields
    out.append("}}", 2);
}

}  // namespace detail

// Appends the JSON of `list` to `out`; a null list is the JSON literal null.
template <class L>
void marshal(const L* list, std::string& out) {
    if (list == nullptr) {
        out.append("null", 4);
        return;
    }
    std::uint64_t nextId = 1;
    detail::writeObject(out, *list, nextId);
}

template <class L>
std::string marshal(const L* list) {
    std::string out;
    marshal(list, out);
    return out;
}

}  // namespace syncservice::transfer
