// The numeric walk in blocks of 32 offsets, over the copy's walk steps
// (which copy_walk.hpp includes before this): the block walk of the steps
// 1, 2 and 4, which loads 32-bit lanes, tests them against the ranges and
// appends the matches to the batch, the walk one offset at a time that ends
// it and that other steps take, and what both share.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "scan/walk/byte_order.hpp"
#include "scan/walk/range_lanes.hpp"

namespace TOVRAKEL_COPY::numeric_walk_detail {

// The value copies of the eight 4-byte values at at, at + 4, ..., at + 28.
template <bool Swap>
[[gnu::always_inline]] inline void loadLanes(const unsigned char* at, Lanes& lanes) {
    std::memcpy(&lanes, at, sizeof lanes);
    if constexpr (Swap) {
        reverseLanes(lanes);
    }
}

// A block tests the offsets among 32 consecutive ones at once, with a few
// 32-byte loads of 32-bit lanes. Most blocks hold no match and cost a handful
// of vector operations.
constexpr unsigned kBlockOffsets = 32;

// How far ahead of a block the walk asks for the data: the writers run
// between batches, a few hundred offsets apart on dense data, and without it
// the processor's own prefetching fell behind (5-10% of a section's time).
constexpr std::int64_t kPrefetchDistance = 2048;

[[gnu::always_inline]] inline void prefetchAhead(const unsigned char* bytes, std::int64_t p,
                                                 std::int64_t end) {
    __builtin_prefetch(bytes + std::min(p + kPrefetchDistance, end));
}

// Prints the last batch and empties it; false once the output went away.
template <typename Bits, typename Flush>
[[gnu::always_inline]] inline bool flushBatch(Matches<Bits>& matches, Flush& flush) {
    clearUnusedLanes(matches);
    const bool more = flush(static_cast<const Matches<Bits>&>(matches));
    matches.count = 0;
    return more;
}

// Prints a batch that the walk has filled (more than a writers' group), in
// whole groups, and moves the matches past them, fewer than a group, to the
// start: the writers work out a group at a time, so a group that the count
// ends in costs as much as a whole one (3% of the lines of full batches).
template <typename Bits, typename Flush>
[[gnu::always_inline]] inline bool flushGroups(Matches<Bits>& matches, Flush& flush) {
    constexpr unsigned group = number_text::kGroup;
    const unsigned count = matches.count;
    const unsigned whole = count / group * group;
    matches.count = whole;
    const bool more = flush(static_cast<const Matches<Bits>&>(matches));
    matches.count = count - whole;
    if (matches.count != 0) {
        // A whole group's room is left after `whole`, and it lies above the start.
        std::memcpy(matches.offsets, matches.offsets + whole, sizeof matches.offsets[0] * group);
        std::memcpy(matches.bits, matches.bits + whole, sizeof matches.bits[0] * group);
    }
    return more;
}

// Offsets p, p + step, ... below end; the walk's start, 0, is a multiple of
// the step, and so is every block's first offset.
template <typename Bits, bool Swap, typename Flush>
[[gnu::always_inline]] inline bool walkOneByOne(const unsigned char* bytes, std::int64_t p,
                                                std::int64_t end, std::int64_t step,
                                                const BitRanges<Bits>& ranges,
                                                Matches<Bits>& matches, Flush& flush) {
    for (; p < end; p += step) {
        const Bits bits = valueCopy<Bits, Swap>(bytes + p);
        if (inRanges(bits, ranges)) {
            matches.offsets[matches.count] = static_cast<std::uint32_t>(p);
            matches.bits[matches.count] = bits;
            if (++matches.count == Matches<Bits>::kCapacity && !flushGroups(matches, flush)) {
                return false;
            }
        }
    }
    return true;
}

// The values at p + i for each bit i of mask, whose top bits passed, each
// confirmed whole. How many a block has is not to be foreseen, and few have
// more than Slots: the first Slots are confirmed without a branch, an absent
// one at the block's first offset, uncounted. (Most blocks of a narrow
// search have none, and skip all this.) Two for 32 offsets: structured data
// has one or two doubles there; three for 64 (two or three, on random bytes
// one or two), which measured faster than two and four.
template <typename Bits, bool Swap, int Slots, typename Mask, typename Passes>
[[gnu::always_inline]] inline void confirmWhole(const unsigned char* bytes, std::int64_t p,
                                                Mask mask, const Passes& passes,
                                                Matches<Bits>& matches) {
    // The count is kept here: the stores of the values could change matches.count.
    unsigned count = matches.count;
    auto rest = mask;
    for (int k = 0; k < Slots; ++k) {
        const std::int64_t at = p + (static_cast<unsigned>(std::countr_zero(rest)) &
                                     static_cast<unsigned>(8 * sizeof rest - 1));
        const Bits bits = valueCopy<Bits, Swap>(bytes + at);
        matches.offsets[count] = static_cast<std::uint32_t>(at);
        matches.bits[count] = bits;
        count += static_cast<unsigned>(passes(bits) & (rest != 0));
        rest &= rest - 1;
    }
    for (; rest != 0; rest &= rest - 1) {
        const std::int64_t at = p + std::countr_zero(rest);
        const Bits bits = valueCopy<Bits, Swap>(bytes + at);
        matches.offsets[count] = static_cast<std::uint32_t>(at);
        matches.bits[count] = bits;
        count += passes(bits);
    }
    matches.count = count;
}

// For a step that divides 4: the loads at p, p + Step, ... below p + 4 hold,
// lane by lane, 32 bits of the value at each of the block's offsets: the whole
// of a 4-byte value, the top half of an 8-byte one, which then is checked
// whole.
template <typename Bits, bool Swap, unsigned Step, typename Flush>
[[gnu::always_inline]] inline bool walkBlocks(const unsigned char* bytes, std::int64_t end,
                                              const BitRanges<Bits>& ranges, Matches<Bits>& matches,
                                              Flush& flush) {
    static_assert(4 % Step == 0);
    constexpr bool eightBytes = sizeof(Bits) == 8;
    // Where the top half of a value lies: the byte order of a swapped value is reversed.
    constexpr unsigned probeAt = eightBytes && !Swap ? 4 : 0;
    BitRanges<std::uint32_t> probe;
    if constexpr (eightBytes) {
        probe = topHalves(ranges);
    } else {
        probe = ranges;
    }
    const RangeLanes range = rangeLanes(probe);
    // Lane i of the load at p + Step * j stands for offset p + 4 * i + Step * j;
    // its mask bit is put at that offset's place among the block's offsets
    // (8-byte values: at its distance from p), so that one OR over the lanes
    // gives the block's mask in offset order.
    Lanes laneBits[4 / Step];
    for (unsigned j = 0; j < 4 / Step; ++j) {
        for (unsigned i = 0; i < 8; ++i) {
            const unsigned distance = 4 * i + Step * j;
            laneBits[j][i] = std::uint32_t{1} << (eightBytes ? distance : distance / Step);
        }
    }
    std::int64_t p = 0;
    // A block's last offset is p + 32 - Step; the loads reach byte
    // p + probeAt + 35 - Step, within the value at that offset.
    for (; p + kBlockOffsets - Step < end; p += kBlockOffsets) {
        // Steps of 2 and 4 stream the data at memory speed without it, and
        // measured slower with it.
        if constexpr (Step == 1) {
            prefetchAhead(bytes, p, end);
        }
        Lanes found{};
        Lanes loads[4 / Step];
#pragma GCC unroll 4
        for (unsigned j = 0; j < 4 / Step; ++j) {
            loadLanes<Swap>(bytes + p + probeAt + Step * j, loads[j]);
            found |= (Lanes)inRangeLanes(loads[j], range) & laneBits[j];
        }
        std::uint64_t words[4];
        std::memcpy(words, &found, sizeof words);
        const std::uint64_t either = words[0] | words[1] | words[2] | words[3];
        const auto mask = static_cast<std::uint32_t>(either | (either >> 32));
        if constexpr (!eightBytes) {
            if (mask != 0) {
                appendMatches<Swap, Step>(bytes, loads, mask, p, matches);
            }
        } else if (mask != 0) {
            confirmWhole<Bits, Swap, 2>(
                bytes, p, mask,
                [&](Bits bits) __attribute__((always_inline)) { return inRanges(bits, ranges); },
                matches);
        }
        // Room for the next block's matches, which are at most kBlockOffsets.
        if (matches.count > Matches<Bits>::kCapacity - kBlockOffsets &&
            !flushGroups(matches, flush)) {
            return false;
        }
    }
    return walkOneByOne<Bits, Swap>(bytes, p, end, Step, ranges, matches, flush);
}

}  // namespace TOVRAKEL_COPY::numeric_walk_detail
