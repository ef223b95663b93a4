#pragma once
// The unmarshaller: reads the JSON of a transfer document back into a tree of records.
//
// The reader is one event-driven (SAX) pass over the text that fills records as it goes; it
// never builds a JSON document tree. It works on a table of each class's fields that is derived
// at compile time from the class's `describe`.
//
// What it accepts (the writer's output always qualifies):
//   - the JSON literal null: no list (the conversion returns nullptr);
//   - an object {"type": <unit>.<class>, "id": <n>, "fields": {...}} whose type is the list class
//     asked for; every nested object must be of the element class of its list;
//   - {"type": ..., "ref": <n>} anywhere an object may stand: a copy of the complete object that
//     carried "id" <n> earlier in the document ("type" may be left out);
//   - members of "fields" in any order; fields not named stay empty; null leaves a field empty;
//     an empty array is taken like null; members that name no field of the class are skipped;
//   - members of an object besides "type", "id", "ref" and "fields" are skipped.
// Everything else raises ConversionError with a message that says what and where (byte offset).
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer.h"

namespace syncservice::transfer {
namespace detail {

struct ClassInfo;

// One field of a class, with type-erased access to it inside an object of the class.
struct FieldSlot {
    std::string_view name;
    std::string* (*text)(void* object);  // text fields: the string; null for list fields
    const ClassInfo& (*element)();       // list fields: the element class
    void* (*append)(void* object);       // list fields: appends an empty element, returns it
};

struct ClassInfo {
    std::string_view type;
    const FieldSlot* fields;
    std::size_t fieldCount;
    void (*reset)(void* object);  // empties the object
};

template <class C>
const ClassInfo& classInfo();

template <class MemberPointer>
struct ListElement;
template <class C, class E>
struct ListElement<std::vector<E> C::*> {
    using type = E;
};

template <class C, auto Member>
std::string* textOf(void* object) {
    return &(static_cast<C*>(object)->*Member);
}

template <class C, auto Member>
void* appendTo(void* object) {
    return &(static_cast<C*>(object)->*Member).emplace_back();
}

template <class C>
void resetObject(void* object) {
    *static_cast<C*>(object) = C{};
}

struct FieldCounter {
    std::size_t count = 0;
    template <auto>
    constexpr void text(std::string_view) { ++count; }
    template <auto>
    constexpr void list(std::string_view) { ++count; }
};

template <class C>
consteval std::size_t fieldCount() {
    FieldCounter counter;
    C::describe(counter);
    return counter.count;
}

template <class C, std::size_t N>
struct SlotFiller {
    std::array<FieldSlot, N>& slots;
    std::size_t next = 0;
    template <auto Member>
    constexpr void text(std::string_view name) {
        slots[next++] = FieldSlot{name, &textOf<C, Member>, nullptr, nullptr};
    }
    template <auto Member>
    constexpr void list(std::string_view name) {
        using E = typename ListElement<decltype(Member)>::type;
        slots[next++] = FieldSlot{name, nullptr, &classInfo<E>, &appendTo<C, Member>};
    }
};

template <class C>
constexpr auto buildSlots() {
    constexpr std::size_t n = fieldCount<C>();
    // The reader tracks the fields seen in one object in a 64-bit mask.
    static_assert(n <= 64, "a transfer class has at most 64 fields");
    std::array<FieldSlot, n> slots{};
    SlotFiller<C, n> filler{slots};
    C::describe(filler);
    return slots;
}

template <class C>
inline constexpr auto kFieldSlots = buildSlots<C>();

template <class C>
const ClassInfo& classInfo() {
    static constexpr ClassInfo info{C::kType, kFieldSlots<C>.data(), kFieldSlots<C>.size(),
                                    &resetObject<C>};
    return info;
}

// Reads `json` into `root` (an empty object of class `rootClass`). Returns false when the
// document is the JSON literal null; throws ConversionError for anything it does not accept.
bool unmarshalInto(std::string_view json, const ClassInfo& rootClass, void* root,
                   const ReadLimits& limits);

}  // namespace detail

// Reads a transfer document whose root is the list class L; nullptr for JSON null.
template <class L>
std::unique_ptr<L> unmarshal(std::string_view json, const ReadLimits& limits = {}) {
    auto list = std::make_unique<L>();
    if (!detail::unmarshalInto(json, detail::classInfo<L>(), list.get(), limits)) return nullptr;
    return list;
}

// Whether `type` ("<unit>.<class>") names a transfer class of the service.
bool isTransferType(std::string_view type);

}  // namespace syncservice::transfer
