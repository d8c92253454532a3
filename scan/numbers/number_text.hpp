// The text of the numeric lines of a report, eight at a time, written once
// for every copy: every step from the offset and the value to their digits
// is done in vector lanes, one line a lane, in the steps of number_parts.hpp
// and digit_steps.hpp, which lay the digits out in rows of words
// (number_layout.hpp). The x86 copies then write each line straight from
// those in a few fixed-size pieces (group_lines.hpp, over each copy's own
// steps); the plain copy puts each line's pieces in a record of its own (two
// halves for an integer) that the line copies whole (record_lines.hpp,
// number_lines.hpp).
//
// Every function here is always inlined, into the copy of the scans that
// calls it (copy_namespace.hpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/digit_steps.hpp"
#include "scan/numbers/group_lines.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/numbers/number_parts.hpp"
#include "scan/numbers/record_lines.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace TOVRAKEL_COPY::number_text {

// Whether the lines go straight from the registers into the sink, as in the
// x86 copies; elsewhere through records that each line copies.
inline constexpr bool kStraightLines = TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2;

// The text of the top half of the offsets that the lines of a group share,
// and where it starts (the count of an offset's hex digits depends on its
// top half alone). The offsets of a batch ascend, so most groups share
// their top half with the one before, and the text is worked out again only
// where it changes.
struct SharedTop {
    bool wholeBatch = false;                // every offset of the batch has the top half `top`
    std::uint32_t top = ~std::uint32_t{0};  // none yet: a top half is below 2^16
    U32x8 digits{};
    // And what follows from them, the same in every lane. For the records:
    // the metadata word without the number's part (lengthBase), the last
    // word (tail), and the pair of the two (topTail) for storeRecords.
    I32x8 lengthBase{};
    U32x8 tail{};
    U32x8 topTail{};
    // For the straight lines:
    std::uint32_t hexDigits = 0;  // the count of the offsets' hex digits
    I64x4 hexDrop{};              // the bits of the eight hex digits before the printed ones
    I32x8 lineBase{};             // a line's length, plus its number's `s`
};

// The metadata word's base and the last word of a record whose offset's
// top half has the hex digits `digits` and whose offset's piece starts at
// hexStart, and the two interleaved for storeRecords (lanes 0, 1, 4 and 5).
// The length through the units digit is lengthBase - negative - start (the
// number's sign is in the offset's piece), and lengthBase holds the rest of
// the metadata word too: for integers hexStart, relative to the offset's
// half, at byte 2 of word 3; for reals the tail word holds hexStart.
template <bool Real>
[[gnu::always_inline]] inline U32x8 recordPieces(U32x8 digits, I32x8 hexStart, I32x8& lengthBase,
                                                 U32x8& tail) {
    lengthBase = static_cast<std::int32_t>(kOffsetEnd + kUnitsDigit + 1) - hexStart;
    tail = U32x8{} + (':' | ' ' << 8 | '-' << 16);
    if constexpr (Real) {
        tail |= (U32x8)hexStart << 24;
    } else {
        lengthBase += (hexStart - static_cast<std::int32_t>(4 * kHexHighWord)) << 16;
    }
    return shuffle<0, 8, 1, 9, 4, 12, 5, 13>(digits, tail);
}

// The shared pieces of the offsets with the top half of `offset`.
template <bool Real>
[[gnu::always_inline]] inline void shareTop(SharedTop& shared, std::uint32_t offset) {
    shared.top = offset >> 16;
    shared.digits = hex_offset::fourDigitLanes<kRegisterBytes>(U32x8{} + shared.top);
    const std::uint32_t hexDigits = hex_offset::digitCount(offset);
    if constexpr (kStraightLines) {
        shared.hexDigits = hexDigits;
        shared.hexDrop = I64x4{} + 8 * (8 - hexDigits);
        shared.lineBase = I32x8{} + static_cast<std::int32_t>(hexDigits + kLineBase<Real>);
    } else {
        const I32x8 hexStart = I32x8{} + static_cast<std::int32_t>(kHexEnd - hexDigits);
        shared.topTail =
            recordPieces<Real>(shared.digits, hexStart, shared.lengthBase, shared.tail);
    }
}

// Where the lines of the groups go, each group's after the one before: its
// records from `texts` on, or, in the x86 copies (kStraightLines), the lines
// themselves from `at` on. There a group's lines are written once the next
// group is worked out, so that the stores of the one overlap the work of the
// other: written at once, each group's waited for the long chain of its own
// steps. `pending` is two groups: the one at `next`, whose lines are written
// next, and the one being worked out.
struct LineOut {
    LineText* texts;
    char* at;
    PendingGroup* pending;
    unsigned next;
};
// The lines of the pending group at `next`.
template <bool Real>
[[gnu::always_inline]] inline void putPending([[maybe_unused]] LineOut& out) {
#if TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2
    putGroupLines<Real>(out.at, out.pending[out.next]);
#endif
}

// Whether the first `printed` offsets share their top half, whose pieces
// `shared` then holds.
template <bool Real>
[[gnu::always_inline]] inline bool sharesTop(SharedTop& shared, const std::uint32_t* offsets,
                                             unsigned printed) {
    const std::uint32_t top = offsets[0] >> 16;
    const bool shares = shared.wholeBatch || top == offsets[std::max(printed, 1u) - 1] >> 16;
    if (shares && !shared.wholeBatch && top != shared.top) {
        shareTop<Real>(shared, offsets[0]);
    }
    return shares;
}

#if TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2
// The lines of a group whose rows are done, of which the first `printed`
// are printed: worked out into the other slot of `pending`, then the lines
// of the one before it written.
template <bool Real>
[[gnu::always_inline]] inline void putRecords(const std::uint32_t* offsets, unsigned printed,
                                              SharedTop& shared, const NumberRows& number,
                                              LineOut& out) {
    constexpr unsigned piece = kRegisterBytes;
    PendingGroup& group = out.pending[out.next ^ 1];
    storeNumberPieces<Real>(group, number);
    U32x8 offset;
    std::memcpy(&offset, offsets, sizeof offset);
    const U32x8 low = hex_offset::fourDigitLanes<piece>(offset);
    // Each case on its own, so that each knows whether the lines are uniform.
    const auto put = [&](const GroupOffsets& lines) __attribute__((always_inline)) {
        prepareGroupLines<Real>(group, lines, number);
        putGroupLines<Real>(out.at, out.pending[out.next]);
        out.next ^= 1;
    };
    if (sharesTop<Real>(shared, offsets, printed)) {
        put({printed, true, shared.hexDigits, shared.hexDrop, shared.lineBase, shared.digits, low});
    } else {
        put({printed, false, 0, I64x4{},
             hex_offset::digitCountLanes(offset) + static_cast<std::int32_t>(kLineBase<Real>),
             hex_offset::fourDigitLanes<piece>(offset >> 16), low});
    }
}
#else
// The records of a group whose rows are done: the hex digits of the
// offsets, ": -", where the offset's text starts, and byte 0, the length of
// the line through its units digit (the offset's piece, with the sign of a
// negative number, and the integer part's digits); and byte 19, where the
// number starts. For integers, their halves.
template <bool Real>
[[gnu::always_inline]] inline void putRecords(const std::uint32_t* offsets, unsigned printed,
                                              SharedTop& shared, const NumberRows& number,
                                              LineOut& out) {
    constexpr unsigned piece = kRegisterBytes;
    U32x8(&rows)[kRows] = number.rows;
    U32x8 offset;
    std::memcpy(&offset, offsets, sizeof offset);
    const U32x8 lowDigits = hex_offset::fourDigitLanes<piece>(offset);
    U32x8 highDigits;
    I32x8 lengthBase;
    U32x8 tail;
    U32x8 topTail[2];
    if (sharesTop<Real>(shared, offsets, printed)) {
        highDigits = shared.digits;
        lengthBase = shared.lengthBase;
        tail = shared.tail;
        topTail[0] = shared.topTail;
        topTail[1] = shared.topTail;
    } else {
        highDigits = hex_offset::fourDigitLanes<piece>(offset >> 16);
        topTail[0] = recordPieces<Real>(highDigits, kHexEnd - hex_offset::digitCountLanes(offset),
                                        lengthBase, tail);
        topTail[1] = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(highDigits, tail);
    }
    const I32x8 unitsLength = lengthBase - number.negative - number.start;
    if constexpr (Real) {
        rows[kFirstWord] = (rows[kFirstWord] & ~0xffu) | (U32x8)unitsLength;
        rows[kFractionEndWord] |= (U32x8)number.start << 24;
        rows[kHexHighWord] = highDigits;
        rows[kHexLowWord] = lowDigits;
        rows[kTailWord] = tail;
        storeRecords(rows, topTail, out.texts);
    } else {
        rows[kHalfLengthsWord] = (U32x8)(unitsLength + (number.start << 8));
        rows[kOffsetHalfWord] = highDigits;
        rows[kOffsetHalfWord + 1] = lowDigits;
        rows[kOffsetHalfWord + 2] = tail;
        rows[kOffsetHalfWord + 3] = tail;
        storeHalves(rows, reinterpret_cast<char*>(out.texts));
    }
    out.texts += 8;
}
#endif

// How many of group g's lines are printed, of the count lines from the first group's on.
inline unsigned printedLines(unsigned g, unsigned count) {
    return count > 8 * g ? std::min(8u, count - 8 * g) : 0;
}

// Words 0 to 4 of the records of G groups of numbers (3 and 4 only for
// reals), and `start`, where each number's text starts, handed to
// finish(g, rows, start) for each group g as soon as its rows are done. The
// integer part w splits into w / 10^7, below 215 (three digits, after a "0"
// at byte 0), the next four digits, and the last three, which go in as ten
// times their number, so that "." or "\n" takes the place of the fourth
// digit; the fraction into its first four digits and its last two, then
// "\n". Each step that the groups share is taken for all G groups in turn,
// so that their work interleaves, and numbers of two groups share a
// register where one group's would leave half of it empty; then each group
// finishes its own digits and its records, so that fewer rows wait in
// registers (or on the stack) for the other group's. With EightDigits,
// w / 10^7 is a single digit.
template <bool EightDigits, bool Real, unsigned G, typename Finish>
[[gnu::always_inline]] inline void numberRows(const Parts (&parts)[G], Finish finish) {
    static_assert(G == 1 || G == 2);
    U32x8 rows[G][8] = {};
    U32x8 wholes[G];
    U32x8 carries[G];
    for (unsigned g = 0; g < G; ++g) {
        wholes[g] = (U32x8)parts[g].whole;
        carries[g] = (U32x8)parts[g].carry;
    }
    WholeSplit<G> split;
    UIntRegister carry[G * kGroupRegisters];
    std::memcpy(split.whole, wholes, sizeof split.whole);
    std::memcpy(carry, carries, sizeof carry);
    splitWhole(split, carry);
    I32x8 start[G];
    startLanes<EightDigits, Real>(split, start);
    I32x8 top[G];
    I32x8 middle[G];     // (w / 1000) mod 10^4
    I32x8 lastThree[G];  // ten times w mod 1000
    std::memcpy(top, split.top, sizeof top);
    std::memcpy(middle, split.middle, sizeof middle);
    std::memcpy(lastThree, split.lastThree, sizeof lastThree);
    constexpr std::uint32_t afterUnits = zerosThen(Real ? '.' : '\n');
    // The other group's numbers, or none.
    const auto partner = [](const I32x8(&x)[G]) __attribute__((always_inline)) {
        return G == 2 ? x[G - 1] : I32x8{};
    };
    U32x8 unused;
    U32x8& partnerRow = G == 2 ? rows[G - 1][4] : unused;
    I32x8 front[G];    // the fraction's first four digits
    I32x8 lastTwo[G];  // and its last two
    if constexpr (Real) {
        for (unsigned g = 0; g < G; ++g) {
            front[g] = floorQuotients<100, 1000000>(parts[g].fraction);
            lastTwo[g] = parts[g].fraction - shortProducts<100>(front[g]);
        }
        if constexpr (EightDigits && G == 1) {
            // The last two as the first two of four digits, then "\n".
            fourDigits(front[0], shortProducts<100>(lastTwo[0]), rows[0][3], rows[0][4]);
            rows[0][3] += kZeros;
            rows[0][4] += 0x3030 | '\n' << 16;
        } else {
            if constexpr (EightDigits) {
                fourDigits(front[0], front[1], rows[0][3], rows[1][3]);
                for (unsigned g = 0; g < G; ++g) {
                    rows[g][3] += kZeros;
                }
            }
            lastTwoRows(lastTwo, rows[0][4], partnerRow);
        }
    } else if constexpr (!EightDigits) {
        fourDigits(lastThree[0], partner(lastThree), rows[0][2], G == 2 ? rows[G - 1][2] : unused);
        for (unsigned g = 0; g < G; ++g) {
            rows[g][2] += afterUnits;
        }
    }
    // Unrolled, the rows stay in registers: a rolled loop over the groups
    // keeps them in memory and clears them at every pass.
#pragma GCC unroll 2
    for (unsigned g = 0; g < G; ++g) {
        if constexpr (EightDigits) {
            rows[g][0] = ((U32x8)top[g] << 24) + kZeros;
            fourDigits(middle[g], lastThree[g], rows[g][1], rows[g][2]);
            rows[g][1] += kZeros;
            rows[g][2] += afterUnits;
        } else {
            fourDigits(top[g], middle[g], rows[g][0], rows[g][1]);
            rows[g][0] += kZeros;
            rows[g][1] += kZeros;
            if constexpr (Real) {
                fourDigits(lastThree[g], front[g], rows[g][2], rows[g][3]);
                rows[g][2] += afterUnits;
                rows[g][3] += kZeros;
            }
        }
        finish(g, rows[g], start[g]);
    }
}

// The records of the lines of G groups of eight numbers, of which the
// first count are printed.
template <bool EightDigits, bool Real, unsigned G>
[[gnu::always_inline]] inline void numberLines(const Parts (&parts)[G],
                                               const std::uint32_t* offsets, unsigned count,
                                               SharedTop& shared, LineOut& out) {
    numberRows<EightDigits, Real, G>(
        parts, [&](unsigned g, U32x8(&rows)[8], I32x8 start) __attribute__((always_inline)) {
            putRecords<Real>(offsets + 8 * g, printedLines(g, count), shared,
                             NumberRows{rows, start, parts[g].negative}, out);
        });
}

// Those of integers, and of reals.
template <bool EightDigits, unsigned G>
[[gnu::always_inline]] inline void integerLines(const Parts (&parts)[G],
                                                const std::uint32_t* offsets, unsigned count,
                                                SharedTop& shared, LineOut& out) {
    numberLines<EightDigits, false, G>(parts, offsets, count, shared, out);
}

template <bool EightDigits, unsigned G>
[[gnu::always_inline]] inline void realLines(const Parts (&parts)[G], const std::uint32_t* offsets,
                                             unsigned count, SharedTop& shared, LineOut& out) {
    numberLines<EightDigits, true, G>(parts, offsets, count, shared, out);
}

}  // namespace TOVRAKEL_COPY::number_text
