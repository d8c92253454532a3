// The numeric lines of the x86 copies, written straight into the sink from
// the pieces that each group keeps: once for both copies, over the steps of
// the copy's own file (avx2_lines.hpp, sse2_lines.hpp), which copy_steps.hpp
// includes before this:
//   PendingGroup       what a group keeps of its lines until they are written
//   storeNumberPieces  the numbers' pieces of the group, from their rows
//   storeLengths       each line's length, 64 bits each
//   storeHex           the offsets' eight hex digits, 64 bits a line
//   putHex, hexTexts   a line's hex digits, stored or read out
//   putNumber          a line from its number's piece on
// A group's lines are prepared once its numbers' rows are done, and written
// once the next group's are (LineOut).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/sink.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

// What the lines of the groups whose offsets have the same top half share,
// the same in every lane: the hex digits of the top half, their count, the
// bits of the eight hex digits before the printed ones, and a line's length
// less its number's, plus its number's `s`.
struct TopPieces {
    U32x8 digits{};
    std::uint32_t hexDigits = 0;
    I64x4 hexDrop{};
    I32x8 lineBase{};
};
template <bool Real>
[[gnu::always_inline]] inline void shareTopPieces(TopPieces& top, U32x8 digits,
                                                  std::uint32_t hexDigits) {
    top.digits = digits;
    top.hexDigits = hexDigits;
    top.hexDrop = I64x4{} + 8 * (8 - hexDigits);
    top.lineBase = I32x8{} + static_cast<std::int32_t>(hexDigits + kLineBase<Real>);
}

// Where the lines of the groups go, each group's after the one before, from
// `at` on. A group's lines are written once the next group is worked out,
// so that the stores of the one overlap the work of the other: written at
// once, each group's waited for the long chain of its own steps. `pending`
// is two groups: the one at `next`, whose lines are written next, and the
// one being worked out.
struct LineOut {
    char* at;
    PendingGroup* pending;
    unsigned next;
};

template <bool Real>
[[gnu::always_inline]] inline void prepareGroupLines(PendingGroup& group,
                                                     const GroupOffsets& offsets,
                                                     const NumberRows& number) {
    startGroupLines(group.lines, offsets.printed, offsets.uniform, offsets.digits);
    storeLengths(group.lines.length, offsets.lineBase - number.start - number.negative);
    storeHex(group, offsets, group.lines.uniform);
    if (!group.lines.uniform) {
        std::memcpy(group.lines.bases, &offsets.lineBase, sizeof group.lines.bases);
    }
}

// The lines of a group worked out, of which the first two of a batch are
// empty (putBatchLines) and write nothing.
template <bool Real>
[[gnu::always_inline]] inline void putGroupLines(char*& at, const PendingGroup& group) {
    const GroupLines& lines = group.lines;
    if (lines.uniform) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) {
            putHex(at, group, k);
            at = putNumber<Real>(at, group, k, lines.digits);
        }
        return;
    }
    // Lines past the count, or offsets of two widths: one by one.
    std::uint64_t texts[8];
    hexTexts(group, texts);
    for (unsigned k = 0; k < lines.printed; ++k) {
        const std::uint32_t count = lines.bases[k] - kLineBase<Real>;
        const std::uint64_t text = texts[k] >> (8 * (8 - count));
        std::memcpy(at, &text, sizeof text);
        at = putNumber<Real>(at, group, k, count);
    }
}

// The lines of a group whose rows are done, of which the first `printed`
// are printed, and whose offsets share their top half if shares() (whose pieces `top`
// then holds): worked
// out into the other slot of `pending`, then the lines of the one before
// it written.
template <bool Real, typename Shares>
[[gnu::always_inline]] inline void putRecords(const std::uint32_t* offsets, unsigned printed,
                                              Shares shares, const TopPieces& top,
                                              const NumberRows& number, LineOut& out) {
    PendingGroup& group = out.pending[out.next ^ 1];
    storeNumberPieces<Real>(group, number);
    U32x8 offset;
    std::memcpy(&offset, offsets, sizeof offset);
    const U32x8 low = fourDigitLanes(offset);
    // Each case on its own, so that each knows whether the lines are uniform.
    const auto put = [&](const GroupOffsets& lines) __attribute__((always_inline)) {
        prepareGroupLines<Real>(group, lines, number);
        putGroupLines<Real>(out.at, out.pending[out.next]);
        out.next ^= 1;
    };
    if (shares()) {
        put({printed, true, top.hexDigits, top.hexDrop, top.lineBase, top.digits, low});
    } else {
        put({printed, false, 0, I64x4{},
             hex_offset::digitCountLanes(offset) + static_cast<std::int32_t>(kLineBase<Real>),
             fourDigitLanes(offset >> 16), low});
    }
}

// The lines of a batch of `count` numbers, whose groups putGroups(LineOut&)
// works out, straight into the sink's block: false once the sink is no
// longer open. A line writes 16 bytes from its number's piece on, which
// starts eight hex digits at most from the line's start, and a real's
// fraction ends one byte past the line, the longest of which is "ffffffff:
// -2147483648.000000\n".
template <bool EightDigits, bool Real, typename PutGroups>
[[gnu::always_inline]] inline bool putBatchLines(Sink& out, unsigned count, PutGroups putGroups) {
    static_assert(kLongestNumericLine >= 8 + 16 && kLongestNumericLine >= 29 + 1);
    LineCursor cursor = beginLines(out);
    if (!roomForLines(out, cursor, count)) {
        return false;
    }
    // Two empty groups: one with no printed line writes nothing.
    PendingGroup pending[2];
    for (PendingGroup& group : pending) {
        startGroupLines(group.lines, 0, false, 0);
    }
    LineOut to{cursor.at, pending, 0};
    putGroups(to);
    putGroupLines<Real>(to.at, to.pending[to.next]);
    cursor.at = to.at;
    endLines(out, cursor);
    return true;
}

}  // namespace TOVRAKEL_COPY::number_text
