// The hard cases of the numeric lines in bulk, formatted by the tool and by
// the C library's %f and %d: every finite float of magnitude below 2^31
// (about 2.65 billion), about 800 million doubles at and next to a half at
// the sixth decimal, where the rounding decides the last digit, and every
// 32-bit integer that a line can hold; each on both paths, the eight-digit
// one taking the values below its bound, in the copy built for this
// processor's vector unit.
// Opt-in (label "exhaustive"), spread over all cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scan/numbers/number_lines.hpp"
#include "tests/test_support.hpp"

namespace {

// Formats the patterns pattern(0) .. pattern(count - 1) as lines at offset 0,
// in full batches as the scans print them, and compares each line with
// snprintf's. Returns the number of batches with a difference; `firstBad` gets
// a differing pattern.
template <bool EightDigits, typename Bits, typename Pattern, bool Real = true>
std::uint64_t mismatchedBatches(std::uint64_t count, Pattern pattern, Bits& firstBad) {
    using Value = std::conditional_t<!Real, std::int32_t,
                                     std::conditional_t<sizeof(Bits) == 4, float, double>>;
    constexpr std::uint64_t chunk = std::uint64_t{1} << 20;  // a multiple of a batch
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<Bits> bad{0};
    const BatchWriter<Bits> putBatch = batchWriterHere<EightDigits, Bits>(Real);
    const auto work = [&] {
        std::string ours;
        Sink out = memorySink(ours);
        Matches<Bits> batch;
        batch.count = batch.kCapacity;
        char theirs[64];
        for (;;) {
            const std::uint64_t start = next.fetch_add(chunk);
            if (start >= count) {
                return;
            }
            const std::uint64_t stop = std::min(count, start + chunk);
            for (std::uint64_t first = start; first < stop; first += batch.kCapacity) {
                for (unsigned k = 0; k < batch.kCapacity; ++k) {
                    batch.bits[k] = pattern(std::min(first + k, stop - 1));
                }
                ours.clear();
                putBatch(out, batch);
                flushSink(out);
                std::size_t at = 0;
                for (const Bits bits : batch.bits) {
                    const Value value = std::bit_cast<Value>(bits);
                    const auto size = static_cast<std::size_t>(
                        Real ? std::snprintf(theirs, sizeof theirs, "0000: %f\n",
                                             static_cast<double>(value))
                             : std::snprintf(theirs, sizeof theirs, "0000: %d\n",
                                             static_cast<int>(value)));
                    if (ours.compare(at, size, theirs) != 0) {
                        if (mismatches.fetch_add(1) == 0) {
                            bad = bits;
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
    firstBad = bad.load();
    return mismatches.load();
}

// Every non-negative float below a bound, and its negative, the sign bit set.
template <bool EightDigits>
void expectFloatsBelow(float bound) {
    const std::uint64_t limit = std::bit_cast<std::uint32_t>(bound);
    std::uint32_t firstBad = 0;
    const std::uint64_t mismatches = mismatchedBatches<EightDigits, std::uint32_t>(
        2 * limit,
        [](std::uint64_t i) {
            return static_cast<std::uint32_t>(i / 2) | (i % 2 == 0 ? 0u : 0x80000000u);
        },
        firstBad);
    EXPECT_EQ(mismatches, 0u) << "a differing float pattern: 0x" << std::hex << firstBad;
}

TEST(Exhaustive, EveryFloatBelowTwoToTheThirtyOneFormatsAsTheCLibraryDoes) {
    expectFloatsBelow<false>(2147483648.0f);
    // The largest float below 99999999 is 99999992.
    expectFloatsBelow<true>(std::nextafter(99999992.0f, 1e9f));
}

// (k + 1/2) / 10^6 rounded to a double, and its neighbours one unit in the
// last place away: k runs through 0 .. 2^26 and then through every
// magnitude up to the bound, by a fixed sequence of mixed bits.
template <bool EightDigits>
void expectDoublesNextToAHalfBelow(std::uint64_t bound) {
    constexpr std::uint64_t halves = std::uint64_t{1} << 28;
    std::uint64_t firstBad = 0;
    const std::uint64_t mismatches = mismatchedBatches<EightDigits, std::uint64_t>(
        3 * halves,
        [bound](std::uint64_t i) {
            std::uint64_t k = i / 3;
            if (k >= (std::uint64_t{1} << 26)) {
                std::uint64_t mixed = k * 0x9e3779b97f4a7c15u;
                mixed ^= mixed >> 29;
                k = (mixed >> (mixed % 32)) % (bound * 1000000 - 1);
            }
            double value = (static_cast<double>(k) + 0.5) / 1e6;
            if (i % 3 != 0) {
                value = std::nextafter(value, i % 3 == 1 ? 0.0 : 1e300);
            }
            const auto bits = std::bit_cast<std::uint64_t>(value);
            return k % 2 == 0 ? bits : bits | (std::uint64_t{1} << 63);
        },
        firstBad);
    EXPECT_EQ(mismatches, 0u) << "a differing double pattern: 0x" << std::hex << firstBad;
}

TEST(Exhaustive, DoublesNextToAHalfFormatAsTheCLibraryDoes) {
    expectDoublesNextToAHalfBelow<false>(2147483648u);
    expectDoublesNextToAHalfBelow<true>(99999999u);
}

// Every integer of magnitude at most a bound, 0, -1, 1, -2, 2 and so on.
template <bool EightDigits>
void expectIntegersUpTo(std::uint32_t bound) {
    std::uint32_t firstBad = 0;
    const std::uint64_t mismatches =
        mismatchedBatches<EightDigits, std::uint32_t, std::uint32_t (*)(std::uint64_t), false>(
            2 * std::uint64_t{bound} + 1,
            [](std::uint64_t i) {
                const auto half = static_cast<std::uint32_t>(i / 2);
                return i % 2 == 0 ? half : ~half;
            },
            firstBad);
    EXPECT_EQ(mismatches, 0u) << "a differing integer: " << static_cast<std::int32_t>(firstBad);
}

TEST(Exhaustive, EveryIntegerOfALineFormatsAsTheCLibraryDoes) {
    // Every value but -2^31, which no bounds let through.
    expectIntegersUpTo<false>(2147483647);
    expectIntegersUpTo<true>(99999999);
}

}  // namespace
