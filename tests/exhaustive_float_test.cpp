// Every float that a FLOAT line can show, that is every finite float of
// magnitude below 2^31, formatted by the tool and by the C library's %f.
// Opt-in (label "exhaustive"): about 2.65 billion values, spread over all cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "scan/line_format.hpp"

namespace {

TEST(Exhaustive, EveryFloatBelowTwoToTheThirtyOneFormatsAsTheCLibraryDoes) {
    // Patterns 0 .. bits(2^31) - 1 are the non-negative floats below 2^31; the
    // negative ones are the same with the sign bit set.
    constexpr std::uint32_t limit = 0x4f000000;
    constexpr std::uint32_t chunk = 1u << 20;
    std::atomic<std::uint32_t> next{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint32_t> firstBad{0};
    const auto work = [&] {
        char ours[64];
        char theirs[64];
        for (;;) {
            const std::uint32_t start = next.fetch_add(chunk);
            if (start >= limit) {
                return;
            }
            const std::uint32_t stop = std::min(limit, start + chunk);
            for (std::uint32_t magnitude = start; magnitude < stop; ++magnitude) {
                for (const std::uint32_t bits : {magnitude, magnitude | 0x80000000u}) {
                    const float value = std::bit_cast<float>(bits);
                    const char* end = line_format::putReal(ours, value);
                    const auto size = static_cast<std::size_t>(
                        std::snprintf(theirs, sizeof theirs, "%f", static_cast<double>(value)));
                    if (static_cast<std::size_t>(end - ours) != size ||
                        std::memcmp(ours, theirs, size) != 0) {
                        if (mismatches.fetch_add(1) == 0) {
                            firstBad = bits;
                        }
                    }
                }
            }
        }
    };
    std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
    for (auto& t : threads) {
        t = std::thread(work);
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0u)
        << "first differing float pattern: 0x" << std::hex << firstBad.load();
}

}  // namespace
