// The AVX2 copy's walks at every offset (copy_walk.hpp), which take the
// place of the block walk of step 1: 4-byte values eight offsets to a load,
// 8-byte values by their top 16 bits, each with the ranges' test folded
// where it can be.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "scan/walk/block_walk.hpp"
#include "scan/walk/range_lanes.hpp"

namespace TOVRAKEL_COPY::numeric_walk_detail {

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
                // As in appendMatches, whole vectors.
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

}  // namespace TOVRAKEL_COPY::numeric_walk_detail
