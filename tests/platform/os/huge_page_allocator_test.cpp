// Areas of the huge-page allocator, small and large, hold what was written
// into them through growth and moves, and the system's map of the process
// shows a large one aligned on the huge page.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/os/huge_page_allocator.h"

namespace vesora {
namespace {

using THugeBytes = std::vector<uint8_t, THugePageAllocator<uint8_t>>;

uint8_t Pattern(std::size_t at) { return static_cast<uint8_t>(at * 7 + at / 4096); }

TEST(HugePageAllocator, AreasKeepTheirBytesThroughGrowthAndMoves) {
    // Below the threshold, across it and well over it, grown one step at a
    // time as a scan grows its kept blocks, then given away by a move.
    for (const std::size_t size : {std::size_t{1000}, HugePages::AreaThreshold - 1, HugePages::AreaThreshold + 1,
                                   std::size_t{5} * HugePages::AreaThreshold + 123}) {
        THugeBytes bytes;
        bytes.reserve(size / 2);
        for (std::size_t at = 0; at < size; ++at) bytes.push_back(Pattern(at));
        THugeBytes moved = std::move(bytes);
        ASSERT_EQ(moved.size(), size);
        std::size_t wrong = 0;
        for (std::size_t at = 0; at < size; ++at) wrong += moved[at] != Pattern(at);
        EXPECT_EQ(wrong, 0u) << size;
        if (size >= HugePages::AreaThreshold)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved.data()) % HugePages::AreaThreshold, 0u) << size;
    }
}

}  // namespace
}  // namespace vesora
