// The text of the numeric lines of a report, eight at a time, written once
// for every copy: every step from the offset and the value to their digits
// is done in vector lanes, one line a lane, in the steps of number_parts.hpp
// and digit_steps.hpp, which lay the digits out in rows of words
// (number_layout.hpp). The copy's line writer (copy_steps.hpp) then writes
// the lines from those: the x86 copies each line straight from the rows in a
// few fixed-size pieces (group_lines.hpp), the plain copy through a record
// of its own for each line that the line copies whole (record_lines.hpp).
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
#include "scan/numbers/copy_steps.hpp"
#include "scan/numbers/digit_steps.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/numbers/number_parts.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

// The pieces of the offsets that the lines of a group share with the
// group before, and where their text starts (the count of an offset's hex
// digits depends on its top half alone): the top half `top`, its hex digits
// and what the copy's lines take of them (TopPieces). The offsets of a
// batch ascend, so most groups share their top half with the one before,
// and the pieces are worked out again only where it changes.
struct SharedTop {
    bool wholeBatch = false;                // every offset of the batch has the top half `top`
    std::uint32_t top = ~std::uint32_t{0};  // none yet: a top half is below 2^16
    TopPieces pieces;
};

// The shared pieces of the offsets with the top half of `offset`.
template <bool Real>
[[gnu::always_inline]] inline void shareTop(SharedTop& shared, std::uint32_t offset) {
    shared.top = offset >> 16;
    shareTopPieces<Real>(shared.pieces, fourDigitLanes(U32x8{} + shared.top),
                         hex_offset::digitCount(offset));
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
            const std::uint32_t* const groupOffsets = offsets + 8 * g;
            const unsigned printed = printedLines(g, count);
            const auto shares = [&]() __attribute__((always_inline)) {
                return sharesTop<Real>(shared, groupOffsets, printed);
            };
            putRecords<Real>(groupOffsets, printed, shares, shared.pieces,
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
