/*
 * Answers whether a type name belongs to a transfer class: every root list in AllLists, and each
 * class reachable through list fields, is collected once into a sorted name table that later calls
 * binary-search.
 */
#include "transfer/units.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "transfer/json_reader.h"

namespace syncservice::transfer {
namespace {

// Collects the type names of a class and of every class reachable through its lists.
struct TypeCollector {
    std::vector<std::string_view>& types;

    template <class C>
    void add() {
        if (std::find(types.begin(), types.end(), C::kType) != types.end()) return;
        // Recorded before describe, so a class whose list holds its own kind, such as
        // TEscalonadoItens, stops at the find check instead of recursing forever.
        types.push_back(C::kType);
        C::describe(*this);
    }
    template <auto>
    void text(std::string_view) {}
    template <auto Member>
    void list(std::string_view) {
        add<typename detail::ListElement<decltype(Member)>::type>();
    }
};

template <class... Lists>
std::vector<std::string_view> collectTypes(ListTypes<Lists...>) {
    std::vector<std::string_view> types;
    TypeCollector collector{types};
    (collector.add<Lists>(), ...);
    // The binary_search in isTransferType needs this order.
    std::sort(types.begin(), types.end());
    return types;
}

}  // namespace

bool isTransferType(std::string_view type) {
    static const std::vector<std::string_view> kTypes = collectTypes(AllLists{});
    return std::binary_search(kTypes.begin(), kTypes.end(), type);
}

}  // namespace syncservice::transfer
