#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/server_control.h"

using namespace syncservice;

namespace {

// The start-up sets the values while sessions copy them: every copy is one whole set, never the
// user of one and the password of another. Long texts live on the heap, where a copy taken
// during an assignment would tear.
TEST(SharedConnectionValues, ACopyIsAlwaysOneWholeSet) {
    const ConnectionValues a{"usuario_a", "senha-a", "BASE_A", "211"};
    const ConnectionValues b{std::string(64, 'u'), std::string(64, 's'), std::string(64, 'd'), "8211"};
    SharedConnectionValues shared(a);
    std::atomic<bool> reading{false}, done{false};
    std::thread writer([&] {
        while (!reading) std::this_thread::yield();
        for (int i = 0; i < 200000; ++i) shared.set(i % 2 ? a : b);
        done = true;
    });
    long copies = 0, mixed = 0;
    reading = true;
    while (!done) {
        const ConnectionValues v = shared.snapshot();
        ++copies;
        if (v != a && v != b) ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << copies << " copies";
    EXPECT_EQ(shared.snapshot(), a);  // the last one set
}

}  // namespace
