// The walk shared by the three numeric scans: every offset of the position
// walk whose value copy falls in the section's bit ranges is gathered, in
// ascending order, into batches that a callback prints.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/dispatch/scan.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "scan/walk/byte_order.hpp"
#include "scan/walk/match_packing.hpp"
#include "scan/walk/range_lanes.hpp"

#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
#include <immintrin.h>
#endif

namespace TOVRAKEL_COPY {

namespace numeric_walk_detail {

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
#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
                packMatches<Step>(loads, mask, p, matches);
#else
                copyMatches<Swap, Step>(bytes, p, mask, matches);
#endif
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

#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
// 4-byte values at every offset, with AVX2: those of eight consecutive
// offsets come out of one 16-byte load, in offset order, by a byte shuffle of
// the load copied into both halves of a register (each half shuffles within
// itself; the eighth ends at byte 10). A block's masks are then four
// movemasks, and its matches need no shuffle into offset order.
template <bool Swap, Fold F, typename Flush>
[[gnu::always_inline]] inline bool walkEveryOffset(const unsigned char* bytes, std::int64_t end,
                                                   const BitRanges<std::uint32_t>& ranges,
                                                   const FoldedRange<std::uint32_t>& folded,
                                                   Matches<std::uint32_t>& matches, Flush& flush) {
    const RangeLanes range = rangeLanes(ranges);
    // The folded range as in rangeLanes.
    const Lanes foldMask = Lanes{} + folded.mask;
    const Lanes first0 = Lanes{} + (folded.first ^ 0x80000000u);
    const SignedLanes bound0 =
        SignedLanes{} + static_cast<std::int32_t>((folded.span + 1) ^ 0x80000000u);
    U8x32 spread;
    for (unsigned k = 0; k < 8; ++k) {
        for (unsigned b = 0; b < 4; ++b) {
            spread[4 * k + b] = static_cast<std::uint8_t>(k + (Swap ? 3 - b : b));
        }
    }
    std::int64_t p = 0;
    // The block's first offset in each lane, kept in a register: GCC moves a
    // new one from p through memory.
    Lanes first{};
    // The block's last load, of the 16 bytes at p + 24, ends at byte p + 39,
    // below end + 4, the count of bytes.
    for (; p + kBlockOffsets + 3 < end; p += kBlockOffsets, first += kBlockOffsets) {
        prefetchAhead(bytes, p, end);
        Lanes values[kBlockOffsets / 8];
        unsigned eights[kBlockOffsets / 8];
        unsigned any = 0;
#pragma GCC unroll 4
        for (unsigned v = 0; v < kBlockOffsets / 8; ++v) {
            __m128i sixteen;
            std::memcpy(&sixteen, bytes + p + 8 * v, sizeof sixteen);
            values[v] =
                (Lanes)_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(sixteen), (__m256i)spread);
            SignedLanes hits;
            if constexpr (F == Fold::kNone) {
                hits = inRangeLanes(values[v], range);
            } else if constexpr (F == Fold::kMask) {
                hits = (SignedLanes)((values[v] & foldMask) - first0) < bound0;
            } else {
                hits = (SignedLanes)((Lanes)_mm256_abs_epi32((__m256i)values[v]) - first0) < bound0;
            }
            eights[v] = static_cast<unsigned>(_mm256_movemask_ps((__m256)hits));
            any |= eights[v];
        }
        if (any != 0) {
            // The count is kept here, as in confirmWhole.
            std::size_t count = matches.count;
#pragma GCC unroll 4
            for (unsigned v = 0; v < kBlockOffsets / 8; ++v) {
                const unsigned eight = eights[v];
                const Lanes lanes = packLanes(v, eight);
                const Lanes packed = permute(values[v], lanes);
                const Lanes offsets = first + lanes;
                // As in packMatches, whole vectors.
                std::memcpy(matches.bits + count, &packed, sizeof packed);
                std::memcpy(matches.offsets + count, &offsets, sizeof offsets);
                count += static_cast<unsigned>(std::popcount(eight));
            }
            matches.count = static_cast<unsigned>(count);
            if (matches.count > Matches<std::uint32_t>::kCapacity - kBlockOffsets &&
                !flushGroups(matches, flush)) {
                return false;
            }
        }
    }
    return walkOneByOne<std::uint32_t, Swap>(bytes, p, end, 1, ranges, matches, flush);
}

// 16-bit lanes, compared as signed numbers.
using SignedWords [[gnu::vector_size(32)]] = std::int16_t;

// 8-byte values at every offset, with AVX2, 64 offsets a step: the top 16
// bits of each (a double's sign, exponent and first four bits of fraction)
// are tested against the ranges' top 16 bits, and the candidates, which hold
// every match and few others, are confirmed whole. The top bits of the
// offsets of one parity come from one 32-byte load as they are, and the
// compares of both parities pack into bytes in offset order: 32 offsets
// cost two loads, ten compares and subtractions, a pack, a shuffle and a
// movemask. About half the 32-offset blocks of random bytes have a
// candidate, and whether one has is foreseen badly; four fifths of the pairs
// have one.
template <bool Swap, Fold F, typename Flush>
[[gnu::always_inline]] inline bool walkEveryOffset(const unsigned char* bytes, std::int64_t end,
                                                   const BitRanges<std::uint64_t>& ranges,
                                                   const FoldedRange<std::uint64_t>& whole,
                                                   const BitRanges<std::uint16_t>& topRanges,
                                                   const FoldedRange<std::uint16_t>& folded,
                                                   Matches<std::uint64_t>& matches, Flush& flush) {
    // The test of a candidate, folded as the top bits' test is. Always
    // inlined: a lambda's body out of line lies outside the copy's namespace.
    const auto passes = [&](std::uint64_t bits) __attribute__((always_inline)) {
        if constexpr (F == Fold::kNone) {
            return inRanges(bits, ranges);
        } else {
            return static_cast<std::uint64_t>((bits & whole.mask) - whole.first) <= whole.span;
        }
    };
    // As in rangeLanes, in 16-bit lanes: a range of one sign spans below 2^15.
    constexpr std::uint16_t top = 0x8000;
    U16x16 firsts[2];
    SignedWords bounds[2];
    for (int i = 0; i < 2; ++i) {
        const std::uint16_t first = F == Fold::kNone ? topRanges.first[i] : folded.first;
        const std::uint16_t span = F == Fold::kNone ? topRanges.span[i] : folded.span;
        firsts[i] = U16x16{} + static_cast<std::uint16_t>(first ^ top);
        bounds[i] = SignedWords{} + static_cast<std::int16_t>((span + 1) ^ top);
    }
    const U16x16 foldMask = U16x16{} + folded.mask;
    // Where the top 16 bits of the value at p lie: bytes p + 6 and p + 7, or,
    // swapped, p + 1 and p, which a shuffle exchanges.
    constexpr unsigned topAt = Swap ? 0 : 6;
    U8x32 exchange;
    U8x32 inOrder;
    for (unsigned i = 0; i < 32; ++i) {
        exchange[i] = static_cast<std::uint8_t>(i ^ 1);
        // A pack's lane half holds the even offsets' bytes, then the odd ones'.
        inOrder[i] = static_cast<std::uint8_t>((i & 1) * 8 + (i & 15) / 2);
    }
    std::int64_t p = 0;
    // The step's last load, of the 32 bytes at p + topAt + 33, ends at byte
    // p + topAt + 64, within the value at the step's last offset, p + 63.
    for (; p + 2 * kBlockOffsets - 1 < end; p += 2 * kBlockOffsets) {
        prefetchAhead(bytes, p, end);
        std::uint64_t mask = 0;
#pragma GCC unroll 2
        for (unsigned h = 0; h < 2; ++h) {
            U16x16 tops[2];
            SignedWords hits[2];
            for (unsigned parity = 0; parity < 2; ++parity) {
                std::memcpy(&tops[parity], bytes + p + kBlockOffsets * h + topAt + parity,
                            sizeof tops[parity]);
                if constexpr (Swap) {
                    tops[parity] =
                        (U16x16)_mm256_shuffle_epi8((__m256i)tops[parity], (__m256i)exchange);
                }
                if constexpr (F == Fold::kNone) {
                    hits[parity] = ((SignedWords)(tops[parity] - firsts[0]) < bounds[0]) |
                                   ((SignedWords)(tops[parity] - firsts[1]) < bounds[1]);
                } else {
                    hits[parity] = (SignedWords)((tops[parity] & foldMask) - firsts[0]) < bounds[0];
                }
            }
            const __m256i packed = _mm256_shuffle_epi8(
                _mm256_packs_epi16((__m256i)hits[0], (__m256i)hits[1]), (__m256i)inOrder);
            mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(packed))}
                    << (kBlockOffsets * h);
        }
        if (mask != 0) {
            confirmWhole<std::uint64_t, Swap, 3>(bytes, p, mask, passes, matches);
            if (matches.count > Matches<std::uint64_t>::kCapacity - 2 * kBlockOffsets &&
                !flushGroups(matches, flush)) {
                return false;
            }
        }
    }
    return walkOneByOne<std::uint64_t, Swap>(bytes, p, end, 1, ranges, matches, flush);
}

// The walk at every offset with the ranges' test folded where it can be.
template <bool Swap, typename Flush>
[[gnu::always_inline]] inline bool walkEveryOffset(const unsigned char* bytes, std::int64_t end,
                                                   const BitRanges<std::uint32_t>& ranges,
                                                   Matches<std::uint32_t>& matches, Flush& flush) {
    const FoldedRange<std::uint32_t> folded = foldedRange(ranges.first, ranges.span);
    switch (folded.fold) {
        case Fold::kMask:
            return walkEveryOffset<Swap, Fold::kMask>(bytes, end, ranges, folded, matches, flush);
        case Fold::kMagnitude:
            return walkEveryOffset<Swap, Fold::kMagnitude>(bytes, end, ranges, folded, matches,
                                                           flush);
        default:
            return walkEveryOffset<Swap, Fold::kNone>(bytes, end, ranges, folded, matches, flush);
    }
}

// The same for 8-byte values, whose top 16 bits are tested: they and the
// whole values fold by a mask (of the sign bit, which is the top bit, or of
// nothing), or neither does.
template <bool Swap, typename Flush>
[[gnu::always_inline]] inline bool walkEveryOffset(const unsigned char* bytes, std::int64_t end,
                                                   const BitRanges<std::uint64_t>& ranges,
                                                   Matches<std::uint64_t>& matches, Flush& flush) {
    BitRanges<std::uint16_t> tops;
    for (int i = 0; i < 2; ++i) {
        const auto first = static_cast<std::uint16_t>(ranges.first[i] >> 48);
        const auto last = static_cast<std::uint16_t>((ranges.first[i] + ranges.span[i]) >> 48);
        tops.first[i] = first;
        tops.span[i] = static_cast<std::uint16_t>(last - first);
    }
    // Where the values' ranges fold by a mask, so do their top bits'.
    const FoldedRange<std::uint64_t> whole = foldedRange(ranges.first, ranges.span);
    const FoldedRange<std::uint16_t> folded = foldedRange(tops.first, tops.span);
    if (whole.fold == Fold::kMask && folded.fold == Fold::kMask) {
        return walkEveryOffset<Swap, Fold::kMask>(bytes, end, ranges, whole, tops, folded, matches,
                                                  flush);
    }
    return walkEveryOffset<Swap, Fold::kNone>(bytes, end, ranges, whole, tops, folded, matches,
                                              flush);
}
#endif

template <typename Bits, bool Swap, typename Flush>
[[gnu::always_inline]] inline bool walk(const InputData& input, const PositionWalk& positions,
                                        const BitRanges<Bits>& given, Matches<Bits>& matches,
                                        Flush& flush) {
    // A copy of its own, which the stores of the matches' bits cannot change:
    // it stays in registers.
    const BitRanges<Bits> ranges = given;
    switch (positions.step) {
        case 1:
#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
            return walkEveryOffset<Swap>(input.bytes, positions.end, ranges, matches, flush);
#else
            return walkBlocks<Bits, Swap, 1>(input.bytes, positions.end, ranges, matches, flush);
#endif
        case 2:
            return walkBlocks<Bits, Swap, 2>(input.bytes, positions.end, ranges, matches, flush);
        case 4:
            return walkBlocks<Bits, Swap, 4>(input.bytes, positions.end, ranges, matches, flush);
        default:
            return walkOneByOne<Bits, Swap>(input.bytes, 0, positions.end, positions.step, ranges,
                                            matches, flush);
    }
}

}  // namespace numeric_walk_detail

// flush(matches) prints a batch of the values that passed; it returns false
// to end the walk early (the output went away).
template <typename Bits, typename Flush>
[[gnu::always_inline]] inline void forEachBatch(const InputData& input,
                                                const ScanSettings& settings,
                                                const BitRanges<Bits>& ranges, Flush flush) {
    if (ranges.empty) {
        return;
    }
    const PositionWalk positions = positionWalk(input.n, sizeof(Bits), settings.align);
    Matches<Bits> matches;
    const bool more =
        settings.swap
            ? numeric_walk_detail::walk<Bits, true>(input, positions, ranges, matches, flush)
            : numeric_walk_detail::walk<Bits, false>(input, positions, ranges, matches, flush);
    if (more && matches.count > 0) {
        numeric_walk_detail::flushBatch(matches, flush);
    }
}

// A numeric section: its header, then a line for each value that the
// section's ranges pass, written by the section's writers (index 1 where the
// bounds keep every number to eight digits before the point). The entry
// point of a scan of the copy, with everything that it calls inlined but the
// writers.
template <typename Bits, BitRanges<Bits> (*Ranges)(const ScanSettings&)>
[[gnu::flatten]] void numericSection(const InputData& input, const ScanSettings& settings,
                                     std::string_view header, const BatchWriter<Bits> (&writers)[2],
                                     Sink& out) {
    writeText(out, header);
    const BatchWriter<Bits> put = writers[eightDigitsAtMost(settings.min, settings.max)];
    forEachBatch<Bits>(
        input, settings,
        Ranges(settings), [&](const Matches<Bits>& matches) __attribute__((always_inline)) {
            return put(out, matches);
        });
}

}  // namespace TOVRAKEL_COPY
