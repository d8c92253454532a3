// The numeric lines of the plain copy, which has no straight lines: each
// line's pieces are stored in a record of its own (two halves for an
// integer), from the rows of their words, and each line copies its pieces
// from its record in a few copies of fixed size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/sink.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

// Rows of 32-bit words, row j holding word j of eight records, written
// out as the eight records; topTail holds rows 5 and 7 interleaved, lanes
// 0, 1, 4 and 5 of each in topTail[0], the others in topTail[1].
[[gnu::always_inline]] inline void storeRecords(const U32x8 (&rows)[8], const U32x8 (&topTail)[2],
                                                LineText* texts) {
    // Words 0 to 3 of records k and k + 4 in quads[k], words 4 to 7 in
    // quads[k + 4]: those as [word 4, low hex digits] interleaved with
    // [high hex digits, tail], pairs that `topTail` holds already where they
    // are the same in every lane.
    U32x8 pairs[4];
    for (unsigned j = 0; j < 4; j += 2) {
        pairs[j] = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(rows[j], rows[j + 1]);
        pairs[j + 1] = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(rows[j], rows[j + 1]);
    }
    U32x8 quads[8];
    for (unsigned h = 0; h < 2; ++h) {
        quads[2 * h] = shuffle<0, 1, 8, 9, 4, 5, 12, 13>(pairs[h], pairs[h + 2]);
        quads[2 * h + 1] = shuffle<2, 3, 10, 11, 6, 7, 14, 15>(pairs[h], pairs[h + 2]);
    }
    const U32x8 numberEnds[2] = {
        shuffle<0, 8, 1, 9, 4, 12, 5, 13>(rows[kFractionEndWord], rows[kHexLowWord]),
        shuffle<2, 10, 3, 11, 6, 14, 7, 15>(rows[kFractionEndWord], rows[kHexLowWord])};
    for (unsigned h = 0; h < 2; ++h) {
        quads[4 + 2 * h] = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(numberEnds[h], topTail[h]);
        quads[5 + 2 * h] = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(numberEnds[h], topTail[h]);
    }
    for (unsigned k = 0; k < 4; ++k) {
        const U32x8 low = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(quads[k], quads[k + 4]);
        const U32x8 high = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(quads[k], quads[k + 4]);
        std::memcpy(&texts[k], &low, sizeof low);
        std::memcpy(&texts[k + 4], &high, sizeof high);
    }
}

// Rows 0 to 3 of words of eight records written out as their numbers'
// halves, rows 4 to 7 as their offsets' halves, at the places of halfPlace
// from `group` on.
[[gnu::always_inline]] inline void storeHalves(const U32x8 (&rows)[8], char* group) {
    const auto store =
        [](U32x8 r0, U32x8 r1, U32x8 r2, U32x8 r3, char* to) __attribute__((always_inline)) {
        const U32x8 p01 = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(r0, r1);
        const U32x8 q01 = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(r0, r1);
        const U32x8 p23 = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(r2, r3);
        const U32x8 q23 = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(r2, r3);
        // Records k and k + 4 of each, in places 2k and 2k + 1.
        const U32x8 pairs[4] = {shuffle<0, 1, 8, 9, 4, 5, 12, 13>(p01, p23),
                                shuffle<2, 3, 10, 11, 6, 7, 14, 15>(p01, p23),
                                shuffle<0, 1, 8, 9, 4, 5, 12, 13>(q01, q23),
                                shuffle<2, 3, 10, 11, 6, 7, 14, 15>(q01, q23)};
        std::memcpy(to, pairs, sizeof pairs);
    };
    store(rows[0], rows[1], rows[2], rows[3], group);
    store(rows[4], rows[5], rows[6], rows[7], group + kOffsetHalves);
}

// What the records of the groups whose offsets have the same top half
// share, the same in every lane: the hex digits of the top half, the
// metadata word without the number's part (lengthBase), the last word
// (tail), and the pair of the two (topTail) for storeRecords.
struct TopPieces {
    U32x8 digits{};
    I32x8 lengthBase{};
    U32x8 tail{};
    U32x8 topTail{};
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

template <bool Real>
[[gnu::always_inline]] inline void shareTopPieces(TopPieces& top, U32x8 digits,
                                                  std::uint32_t hexDigits) {
    top.digits = digits;
    const I32x8 hexStart = I32x8{} + static_cast<std::int32_t>(kHexEnd - hexDigits);
    top.topTail = recordPieces<Real>(digits, hexStart, top.lengthBase, top.tail);
}

// Where the records of the groups go, each group's after the one before.
struct LineOut {
    LineText* texts;
};

// The records of a group whose rows are done: the hex digits of the
// offsets, ": -", where the offset's text starts, and byte 0, the length of
// the line through its units digit (the offset's piece, with the sign of a
// negative number, and the integer part's digits); and byte 19, where the
// number starts. For integers, their halves. shares() says whether the
// offsets share their top half, whose pieces `top` then holds. The records
// of all eight are stored, however many of them are printed.
template <bool Real, typename Shares>
[[gnu::always_inline]] inline void putRecords(const std::uint32_t* offsets, unsigned /*printed*/,
                                              Shares shares, const TopPieces& top,
                                              const NumberRows& number, LineOut& out) {
    U32x8(&rows)[kRows] = number.rows;
    U32x8 offset;
    std::memcpy(&offset, offsets, sizeof offset);
    const U32x8 lowDigits = fourDigitLanes(offset);
    U32x8 highDigits;
    I32x8 lengthBase;
    U32x8 tail;
    U32x8 topTail[2];
    if (shares()) {
        highDigits = top.digits;
        lengthBase = top.lengthBase;
        tail = top.tail;
        topTail[0] = top.topTail;
        topTail[1] = top.topTail;
    } else {
        highDigits = fourDigitLanes(offset >> 16);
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
// Where the pieces of line k of a group of eight lie, from the group's
// first record on: the number's and the offset's, and the bytes of its
// length through the units digit, of where its number starts and of where
// its offset's piece starts, in the record (Real) or in its halves.
template <bool Real>
struct Places {
    std::size_t number;
    std::size_t offset;
    std::size_t unitsLength;
    std::size_t start;
    std::size_t hexStart;
};
template <bool Real>
constexpr Places<Real> placesOf(unsigned k) {
    if constexpr (Real) {
        const std::size_t record = sizeof(LineText) * k;
        return {record, record, record + offsetof(LineText, unitsLength),
                record + offsetof(LineText, start), record + offsetof(LineText, hexStart)};
    } else {
        const std::size_t number = kHalf * halfPlace(k);
        return {number, kOffsetHalves + number, number + kHalfUnitsLength, number + kHalfStart,
                number + kHalfHexStart};
    }
}

// Block lines of a group from its line `first` on, with no arithmetic
// between them but the sum of their lengths: `at` is where the first line
// goes, and the end of a line lies its units digit's length from the end of
// the line before plus the fixed tail after the units digit, which the block
// adds once. Each line copies its offset's piece from hexStart (or, unless
// SharedStart, its own hexStart), then its number, so that the number ends
// where the line does. Each copy takes some bytes after its piece, which the
// next piece overwrites; the copies run on into the next record or half.
template <unsigned End, std::size_t NumberCopy, bool Real, unsigned Block, bool SharedStart>
[[gnu::always_inline]] inline char* putLineBlock(char* at, const char* group, unsigned first,
                                                 std::size_t hexStart) {
    constexpr std::size_t tail = End - kUnitsDigit - 1;
#pragma GCC unroll 16
    for (unsigned k = 0; k < Block; ++k) {
        const Places<Real> places = placesOf<Real>(first + k);
        const std::size_t offsetStart =
            SharedStart ? hexStart : static_cast<std::uint8_t>(group[places.hexStart]);
        std::memcpy(at + k * tail, group + places.offset + offsetStart, 16);
        const std::size_t start = static_cast<std::uint8_t>(group[places.start]);
        at += static_cast<std::uint8_t>(group[places.unitsLength]);
        std::memcpy(at + (k + 1) * tail - End + start, group + places.number + start, NumberCopy);
    }
    return at + Block * tail;
}

// All the lines of the records, a group of eight at a time and then one by one.
template <unsigned End, std::size_t NumberCopy, bool Real, bool SharedStart>
[[gnu::always_inline]] inline char* putLineBlocks(char* at, const LineText* texts, unsigned count,
                                                  std::size_t hexStart) {
    const char* group = reinterpret_cast<const char*>(texts);
    constexpr std::size_t groupBytes = 8 * sizeof(LineText);
    const char* const groupsEnd = group + count / 8 * groupBytes;
    for (; group != groupsEnd; group += groupBytes) {
        at = putLineBlock<End, NumberCopy, Real, 8, SharedStart>(at, group, 0, hexStart);
    }
    for (unsigned k = 0; k < count % 8; ++k) {
        at = putLineBlock<End, NumberCopy, Real, 1, SharedStart>(at, group, k, hexStart);
    }
    return at;
}

// Where line k's offset piece starts.
template <bool Real>
inline std::size_t hexStartOf(const LineText* texts, unsigned k) {
    const char* const group = reinterpret_cast<const char*>(texts + k / 8 * 8);
    return static_cast<std::uint8_t>(group[placesOf<Real>(k % 8).hexStart]);
}

// The `count` lines whose records are ready in `texts` (the plain
// copies, which have no straight lines); End is where each number's text ends
// in its record, and EightDigits says that it starts no earlier than its
// eighth digit from the units. Always inlined, so that its copies of 16 and 32
// bytes are built for the copy of the scan that runs.
template <unsigned End, bool EightDigits, unsigned Lanes>
[[gnu::always_inline]] inline bool putLines(Sink& out, unsigned count, LineText (&texts)[kTexts]) {
    // Each line copies 16 bytes of its offset's piece and, after it, a fixed
    // piece of its number. The room for a line holds the longest line (an
    // offset of eight hex digits, ": " and a sign, a number from byte 1 of its
    // record) and the last line's two copies.
    constexpr std::size_t longestOffset = kOffsetEnd + 1 - (kHexEnd - 8);
    constexpr std::size_t numberCopy = End < 16 ? 16 : 32;
    constexpr std::size_t firstStart = kUnitsDigit + 1 - (EightDigits ? 8 : 10);
    constexpr std::size_t copy = End - firstStart <= 16 ? 16 : numberCopy;
    static_assert(kLongestNumericLine >= longestOffset + End - 1 && kLongestNumericLine >= 16 &&
                  kLongestNumericLine >= longestOffset + numberCopy);
    texts[groupsEnd<Lanes>(count)] = LineText{};  // read past the last record, never printed
    LineCursor cursor = beginLines(out);
    if (!roomForLines(out, cursor, count)) {
        return false;
    }
    // The offsets ascend, and so does their count of digits: where the
    // first and the last line's agree, every line's offset starts there.
    // (With no line, texts[0] is the cleared record past the last.)
    constexpr bool real = End != kIntegerEnd;
    const std::size_t hexStart = hexStartOf<real>(texts, 0);
    char* at;
    if (hexStartOf<real>(texts, std::max(count, 1u) - 1) == hexStart) {
        at = putLineBlocks<End, copy, real, true>(cursor.at, texts, count, hexStart);
    } else {
        at = putLineBlocks<End, copy, real, false>(cursor.at, texts, count, hexStart);
    }
    cursor.at = at;
    endLines(out, cursor);
    return true;
}

// The lines of a batch of `count` numbers, whose groups putGroups(LineOut&)
// works out into records: false once the sink is no longer open.
template <bool EightDigits, bool Real, typename PutGroups>
[[gnu::always_inline]] inline bool putBatchLines(Sink& out, unsigned count, PutGroups putGroups) {
    LineText texts[kTexts];
    LineOut to{texts};
    putGroups(to);
    return putLines < Real ? kRealEnd : kIntegerEnd, EightDigits, kGroupLanes > (out, count, texts);
}

}  // namespace TOVRAKEL_COPY::number_text
