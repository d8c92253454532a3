// The AVX2 copy's steps of the numeric walk (copy_walk.hpp), on 32-byte
// registers: the byte swap of 4-byte lanes by a shuffle, the test of a
// block's lanes against the ranges in whole registers, and the matches of a
// block moved into the batch eight at a time by a permutation of lanes.
#pragma once

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/range_lanes.hpp"

// For the group of eight offsets g of a block (0 to 3) and each 8-bit mask,
// the indices 8g + i of the mask's set bits i in ascending order, a byte
// each: the lanes to pack, as a permutation reads the index's low three bits
// alone, and the offsets of the matches from the block's first offset. Data,
// which the copies share.
alignas(64) inline constexpr auto kPackLanes = [] {
    std::array<std::array<std::array<std::uint8_t, 8>, 256>, 4> table{};
    for (unsigned group = 0; group < 4; ++group) {
        for (unsigned mask = 0; mask < 256; ++mask) {
            unsigned count = 0;
            for (unsigned lane = 0; lane < 8; ++lane) {
                if ((mask >> lane & 1) != 0) {
                    table[group][mask][count++] = static_cast<std::uint8_t>(8 * group + lane);
                }
            }
        }
    }
    return table;
}();

namespace TOVRAKEL_COPY::numeric_walk_detail {

// The walk at every offset is this copy's own (avx2_offset_walk.hpp).
constexpr bool kEveryOffsetWalk = true;

// The bytes of each 4-byte lane reversed.
[[gnu::always_inline]] inline void reverseLanes(Lanes& lanes) {
    U8x32 bytes;
    std::memcpy(&bytes, &lanes, sizeof bytes);
    bytes = shuffle<3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19, 18, 17, 16, 23, 22,
                    21, 20, 27, 26, 25, 24, 31, 30, 29, 28>(bytes, bytes);
    std::memcpy(&lanes, &bytes, sizeof lanes);
}

// All ones in the lanes whose pattern lies in one of the ranges.
[[gnu::always_inline]] inline SignedLanes inRangeLanes(Lanes x, const RangeLanes& ranges) {
    return ((SignedLanes)(x - ranges.first0) < ranges.bound0) |
           ((SignedLanes)(x - ranges.first1) < ranges.bound1);
}

// The 4-byte values of a block's loads (lane i of load j: offset 4i + Step j),
// in offset order: lane k of vector v holds offset Step (8v + k).
template <unsigned Step>
[[gnu::always_inline]] inline void inOffsetOrder(const Lanes (&loads)[4 / Step],
                                                 Lanes (&ordered)[4 / Step]) {
    if constexpr (Step == 4) {
        ordered[0] = loads[0];
    } else if constexpr (Step == 2) {
        ordered[0] = shuffle<0, 8, 1, 9, 2, 10, 3, 11>(loads[0], loads[1]);
        ordered[1] = shuffle<4, 12, 5, 13, 6, 14, 7, 15>(loads[0], loads[1]);
    } else {
        const Lanes low01 = shuffle<0, 8, 1, 9, 2, 10, 3, 11>(loads[0], loads[1]);
        const Lanes high01 = shuffle<4, 12, 5, 13, 6, 14, 7, 15>(loads[0], loads[1]);
        const Lanes low23 = shuffle<0, 8, 1, 9, 2, 10, 3, 11>(loads[2], loads[3]);
        const Lanes high23 = shuffle<4, 12, 5, 13, 6, 14, 7, 15>(loads[2], loads[3]);
        ordered[0] = shuffle<0, 1, 8, 9, 2, 3, 10, 11>(low01, low23);
        ordered[1] = shuffle<4, 5, 12, 13, 6, 7, 14, 15>(low01, low23);
        ordered[2] = shuffle<0, 1, 8, 9, 2, 3, 10, 11>(high01, high23);
        ordered[3] = shuffle<4, 5, 12, 13, 6, 7, 14, 15>(high01, high23);
    }
}

// Lane i of the result is lane indices[i] & 7 of values.
[[gnu::always_inline]] inline Lanes permute(Lanes values, Lanes indices) {
    return (Lanes)_mm256_permutevar8x32_epi32((__m256i)values, (__m256i)indices);  // vpermd
}

// The lanes of kPackLanes[group][eight].
[[gnu::always_inline]] inline Lanes packLanes(unsigned group, unsigned eight) {
    const std::uint8_t* const indices = kPackLanes[group][eight].data();
    // One vpmovzxbd from memory.
    return (Lanes)_mm256_cvtepu8_epi32(_mm_loadu_si64(indices));
}

// Appends the 4-byte values of a block whose offsets' bits are set in
// `mask`, out of its loads (already swapped): eight offsets at a time, moved
// together by a permutation, with no branch on the data.
template <bool Swap, unsigned Step>
[[gnu::always_inline]] inline void appendMatches(const unsigned char*,
                                                 const Lanes (&loads)[4 / Step], std::uint32_t mask,
                                                 std::int64_t p, Matches<std::uint32_t>& matches) {
    Lanes ordered[4 / Step];
    inOffsetOrder<Step>(loads, ordered);
    // The count is kept here, as in confirmWhole.
    unsigned count = matches.count;
#pragma GCC unroll 4
    for (unsigned v = 0; v < 4 / Step; ++v) {
        const unsigned eight = (mask >> (8 * v)) & 0xff;
        const Lanes lanes = packLanes(v, eight);
        const Lanes packed = permute(ordered[v], lanes);
        const Lanes offsets = static_cast<std::uint32_t>(p) + Step * lanes;
        // Whole vectors are stored; the lanes beyond the matches are overwritten
        // later or cleared before the batch is printed.
        std::memcpy(matches.bits + count, &packed, sizeof packed);
        std::memcpy(matches.offsets + count, &offsets, sizeof offsets);
        count += static_cast<unsigned>(std::popcount(eight));
    }
    matches.count = count;
}

}  // namespace TOVRAKEL_COPY::numeric_walk_detail
