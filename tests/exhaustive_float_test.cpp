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
#include <string>
#include <thread>
#include <vector>

#include "scan/number_lines.hpp"

namespace {

TEST(Exhaustive, EveryFloatBelowTwoToTheThirtyOneFormatsAsTheCLibraryDoes) {
    // Patterns 0 .. bits(2^31) - 1 are the non-negative floats below 2^31; the
    // negative ones are the same with the sign bit set.
    constexpr std::uint32_t limit = 0x4f000000;
    constexpr std::uint32_t chunk = 1u << 20;
    std::atomic<std::uint32_t> next{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint32_t> firstBad{0};
    // Each pattern as a FLOAT line at offset 0, printed in full batches as the scan prints them.
    const auto work = [&] {
        std::string ours;
        Sink out = memorySink(ours);
        Matches<std::uint32_t> batch;
        batch.count = batch.kCapacity;
        char theirs[64];
        for (;;) {
            const std::uint32_t start = next.fetch_add(chunk);
            if (start >= limit) {
                return;
            }
            const std::uint32_t stop = std::min(limit, start + chunk);
            for (std::uint32_t first = start; first < stop; first += batch.kCapacity / 2) {
                for (unsigned k = 0; k < batch.kCapacity; k += 2) {
                    batch.bits[k] = first + k / 2;
                    batch.bits[k + 1] = (first + k / 2) | 0x80000000u;
                }
                ours.clear();
                putRealLines(out, batch);
                flushSink(out);
                std::size_t at = 0;
                for (const std::uint32_t bits : batch.bits) {
                    const auto size = static_cast<std::size_t>(
                        std::snprintf(theirs, sizeof theirs, "0000: %f\n",
                                      static_cast<double>(std::bit_cast<float>(bits))));
                    if (ours.compare(at, size, theirs) != 0) {
                        if (mismatches.fetch_add(1) == 0) {
                            firstBad = bits;
                        }
                        break;
                    }
                    at += size;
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
