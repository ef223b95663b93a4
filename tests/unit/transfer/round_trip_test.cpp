// Every unit survives the way from records to JSON and back, with all its nested levels.
#include <gtest/gtest.h>

#include <string>

#include "transfer/json_reader.h"
#include "transfer/json_writer.h"
#include "transfer/units.h"

namespace syncservice::transfer {
namespace {

// Fills every field of a record with distinct text (with characters that need escaping) and
// every list with two elements: the first filled the same way down to `kMaxLevel`, the second
// with empty nested lists, so that both written forms of a list occur at each level.
constexpr int kMaxLevel = 4;

struct Filler {
    template <class C>
    static void fill(C& object, int& counter, int level) {
        C::describe(Visitor<C>{object, counter, level});
    }

    template <class C>
    struct Visitor {
        C& object;
        int& counter;
        int level;
        template <auto Member>
        void text(std::string_view name) {
            const int n = counter++;
            // Some fields stay empty; the others carry quotes, a line break and non-ASCII text.
            if (n % 7 == 3) return;
            object.*Member = std::string(name) + " \"" + std::to_string(n) + "\"\n\xC3\xA7\\";
        }
        template <auto Member>
        void list(std::string_view) {
            auto& elements = object.*Member;
            if (level >= kMaxLevel) return;
            elements.resize(2);
            fill(elements[0], counter, level + 1);
            fill(elements[1], counter, kMaxLevel);
        }
    };
};

// Objects in a tree, counted the way the writer numbers them.
struct Counter {
    template <class C>
    static std::size_t count(const C& object) {
        std::size_t n = 1;
        C::describe(Visitor<C>{object, n});
        return n;
    }
    template <class C>
    struct Visitor {
        const C& object;
        std::size_t& n;
        template <auto>
        void text(std::string_view) {}
        template <auto Member>
        void list(std::string_view) {
            for (const auto& element : object.*Member) n += count(element);
        }
    };
};

template <class>
struct GTestTypes;
template <class... Lists>
struct GTestTypes<ListTypes<Lists...>> {
    using type = ::testing::Types<Lists...>;
};

template <class L>
class RoundTrip : public ::testing::Test {};
TYPED_TEST_SUITE(RoundTrip, GTestTypes<AllLists>::type);

TYPED_TEST(RoundTrip, RecordsComeBackEqual) {
    using L = TypeParam;
    L original;
    int counter = 0;
    Filler::fill(original, counter, 0);
    const std::string json = marshal(&original);

    const std::unique_ptr<L> copy = unmarshal<L>(json);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy, original) << json.substr(0, 400);
    EXPECT_EQ(marshal(copy.get()), json);

    // The last id is the number of objects: each was numbered once.
    const std::string lastId = std::to_string(Counter::count(original));
    EXPECT_NE(json.rfind("\"id\":" + lastId + ","), std::string::npos);
    EXPECT_EQ(json.find("\"id\":" + std::to_string(Counter::count(original) + 1) + ","), std::string::npos);

    EXPECT_EQ(unmarshal<L>("null"), nullptr);
    const L empty;
    EXPECT_EQ(*unmarshal<L>(marshal(&empty)), empty);
}

}  // namespace
}  // namespace syncservice::transfer
