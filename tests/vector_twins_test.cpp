// The vector kernels against their plain twins, fed the same bytes: the
// hex offset's lane-wise encoder against the one-at-a-time one and the rule
// for its width, the printable-byte mask against its byte loop, and the
// numeric walk's blocks against its walk one offset at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scan/numbers/copy_steps.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/strings/printable_mask.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "scan/walk/numeric_walk.hpp"

namespace {

// The kernels that these tests call directly are the baseline copy's.
using namespace baseline_copy;

using hex_offset::digitCount;

std::string printfOffset(std::uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x: ", offset);
    return text;
}

// Every count of digits, each side of where it grows, and every bit width.
std::vector<std::uint32_t> edgeOffsets() {
    std::vector<std::uint32_t> offsets = {0, 1, 0x7ffffffe, 0x7fffffff, 0x80000000, 0xffffffff};
    for (unsigned bits = 1; bits < 32; ++bits) {
        const std::uint32_t power = std::uint32_t{1} << bits;
        offsets.insert(offsets.end(), {power - 1, power, power + 1});
    }
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(random()) >> (random() % 32));
    }
    return offsets;
}

TEST(HexOffset, TheRuleIsThatOfTheCLibrary) {
    for (const std::uint32_t offset : edgeOffsets()) {
        EXPECT_EQ(digitCount(offset) + 2, printfOffset(offset).size()) << offset;
    }
}

TEST(HexOffset, LaneWiseCountFollowsTheRuleAtEveryWidth) {
    std::vector<std::uint32_t> offsets = edgeOffsets();
    offsets.resize((offsets.size() + 7) / 8 * 8, 0);
    unsigned widthsSeen = 0;
    for (std::size_t first = 0; first < offsets.size(); first += 8) {
        U32x8 lanes;
        std::memcpy(&lanes, &offsets[first], sizeof lanes);
        const I32x8 counts = hex_offset::digitCountLanes(lanes);
        for (unsigned i = 0; i < 8; ++i) {
            const std::uint32_t offset = offsets[first + i];
            EXPECT_EQ(static_cast<unsigned>(counts[i]), digitCount(offset)) << offset;
            widthsSeen |= 1u << digitCount(offset);
        }
    }
    EXPECT_EQ(widthsSeen, 0x1f0u);  // 4 to 8 digits
}

TEST(HexOffset, BothEncodersWriteTheCLibrarysText) {
    std::vector<std::uint32_t> offsets = edgeOffsets();
    offsets.resize((offsets.size() + 7) / 8 * 8, 0);
    for (std::size_t first = 0; first < offsets.size(); first += 8) {
        U32x8 lanes;
        std::memcpy(&lanes, &offsets[first], sizeof lanes);
        const U32x8 high = number_text::fourDigitLanes(lanes >> 16);
        const U32x8 low = number_text::fourDigitLanes(lanes & 0xffff);
        for (unsigned i = 0; i < 8; ++i) {
            const std::uint32_t offset = offsets[first + i];
            const std::uint32_t words[2] = {high[i], low[i]};
            char eight[8];
            std::memcpy(eight, words, 8);
            const unsigned count = digitCount(offset);
            EXPECT_EQ(std::string(eight + 8 - count, count) + ": ", printfOffset(offset));
        }
    }
    // One at a time, as a scan meets them: ascending, so that the digits
    // kept for 256 offsets are reused, and then from scratch each time.
    std::vector<std::uint32_t> ascending = edgeOffsets();
    std::sort(ascending.begin(), ascending.end());
    for (const bool reuse : {true, false}) {
        hex_offset::HexBlock hex;
        for (const std::uint32_t offset : ascending) {
            if (!reuse) {
                hex = {};
            }
            char text[16];
            std::memset(text, '#', sizeof text);
            char* const end = hex_offset::putOffset(text, hex, offset);
            EXPECT_EQ(std::string(text, end), printfOffset(offset));
            // The word of digits runs at most 2 bytes past the end.
            EXPECT_EQ(std::string(end + 2, text + sizeof text).find_first_not_of('#'),
                      std::string::npos);
        }
    }
}

// All 256 byte values at each of the 64 places, among neighbours that are
// printable, not printable, or the same byte; and the masks of 32 bytes.
TEST(PrintableMask, KernelMatchesItsPlainTwin) {
    const unsigned char backgrounds[] = {'a', 0x00, 0x1f, 0x7f, 0x80, 0xff};
    for (unsigned value = 0; value < 256; ++value) {
        const bool printable = value >= 0x20 && value <= 0x7e;
        for (unsigned place = 0; place < 64; ++place) {
            for (const unsigned char background : backgrounds) {
                for (const bool same : {false, true}) {
                    unsigned char bytes[64];
                    std::memset(bytes, same ? static_cast<int>(value) : background, sizeof bytes);
                    bytes[place] = static_cast<unsigned char>(value);
                    const std::uint64_t plain = printableMaskPlain(bytes);
                    ASSERT_EQ(printableMask(bytes), plain) << value << " at " << place;
                    for (const unsigned half : {0u, 1u}) {
                        const auto expected = static_cast<std::uint32_t>(plain >> (32 * half));
                        ASSERT_EQ(printableMask32Plain(bytes + 32 * half), expected);
                        ASSERT_EQ(printableMask32(bytes + 32 * half), expected)
                            << value << " at " << place;
                    }
                    ASSERT_EQ((plain >> place) & 1, std::uint64_t{printable})
                        << value << " at " << place;
                }
            }
        }
    }
    const unsigned char edges[] = {0x1f, 0x20, 0x7e, 0x7f};
    unsigned char bytes[64];
    for (unsigned i = 0; i < 64; ++i) {
        bytes[i] = edges[i % 4];
    }
    EXPECT_EQ(printableMaskPlain(bytes), 0x6666666666666666u);
    EXPECT_EQ(printableMask(bytes), 0x6666666666666666u);
}

template <typename Bits>
using Found = std::vector<std::pair<std::uint32_t, Bits>>;

// The matches of one walk, every batch and the last, in order.
template <typename Bits, typename Walk>
Found<Bits> walkMatches(Walk walk) {
    Found<Bits> found;
    const auto collect = [&](const Matches<Bits>& matches) {
        for (unsigned k = 0; k < matches.count; ++k) {
            found.emplace_back(matches.offsets[k], matches.bits[k]);
        }
        return true;
    };
    Matches<Bits> matches;
    EXPECT_TRUE(walk(matches, collect));
    collect(matches);
    return found;
}

template <typename Bits, bool Swap, unsigned Step>
void expectBlocksMatchOneByOne(const std::vector<unsigned char>& bytes,
                               const BitRanges<Bits>& ranges) {
    using namespace numeric_walk_detail;
    const std::int64_t end = static_cast<std::int64_t>(bytes.size()) - std::int64_t{sizeof(Bits)};
    // The baseline copy: the AVX2 one differs in its permutation alone, and
    // the differential test runs it wherever the processor has AVX2.
    const auto blocks = walkMatches<Bits>([&](Matches<Bits>& matches, const auto& collect) {
        return walkBlocks<Bits, Swap, Step>(bytes.data(), end, ranges, matches, collect);
    });
    const auto oneByOne = walkMatches<Bits>([&](Matches<Bits>& matches, const auto& collect) {
        return walkOneByOne<Bits, Swap>(bytes.data(), 0, end, Step, ranges, matches, collect);
    });
    ASSERT_EQ(blocks, oneByOne) << "size " << bytes.size() << " swap " << Swap << " step " << Step;
}

template <typename Bits>
void expectBlocksMatchOneByOne(const std::vector<unsigned char>& bytes,
                               const BitRanges<Bits>& ranges) {
    expectBlocksMatchOneByOne<Bits, false, 1>(bytes, ranges);
    expectBlocksMatchOneByOne<Bits, false, 2>(bytes, ranges);
    expectBlocksMatchOneByOne<Bits, false, 4>(bytes, ranges);
    expectBlocksMatchOneByOne<Bits, true, 1>(bytes, ranges);
    expectBlocksMatchOneByOne<Bits, true, 2>(bytes, ranges);
    expectBlocksMatchOneByOne<Bits, true, 4>(bytes, ranges);
}

TEST(NumericWalk, BlocksMatchTheWalkOneByOne) {
    ScanSettings defaults;
    ScanSettings widest;
    widest.min = std::numeric_limits<std::int32_t>::min();
    widest.max = std::numeric_limits<std::int32_t>::max();
    widest.smallfloat = -1;
    ScanSettings narrow;
    narrow.min = -2;
    narrow.max = 300;
    narrow.smallfloat = 0.5;
    // Bytes that make values pass and fail at every part of a pattern.
    const unsigned char common[] = {0x00, 0x01, 0x3f, 0x40, 0x41, 0x7f, 0x80, 0xbf, 0xc0, 0xff};
    std::mt19937 random(12);
    for (const std::size_t size : {5u, 9u, 31u, 32u, 33u, 40u, 63u, 64u, 65u, 100u, 1000u, 4099u}) {
        for (int round = 0; round < 4; ++round) {
            std::vector<unsigned char> bytes(size);
            for (auto& b : bytes) {
                b = random() % 3 == 0 ? static_cast<unsigned char>(random())
                                      : common[random() % std::size(common)];
            }
            for (const ScanSettings* settings : {&defaults, &widest, &narrow}) {
                expectBlocksMatchOneByOne(bytes, intRanges(*settings));
                expectBlocksMatchOneByOne(bytes, floatRanges(*settings));
                expectBlocksMatchOneByOne(bytes, doubleRanges(*settings));
            }
        }
    }
}

}  // namespace
