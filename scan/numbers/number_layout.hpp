// The layout of the numeric lines: how many numbers are worked out together,
// the records that hold a line's pieces and the places in them, the parts of
// a number, and what a group of lines keeps until it is written.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

// The width of the vector registers that the copy's steps take: AVX2's 32
// bytes, or 16 (SSE2's, and those of the plain copy).
inline constexpr unsigned kRegisterBytes = TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2 ? 32 : 16;

// Lanes of one SSE register, for the steps that the baseline copy takes a
// register at a time.
using F32x4 [[gnu::vector_size(16)]] = float;
using I32x4 [[gnu::vector_size(16)]] = std::int32_t;
using U32x4 [[gnu::vector_size(16)]] = std::uint32_t;
using U16x8 [[gnu::vector_size(16)]] = std::uint16_t;

// Numbers worked out together: eight a group, one a lane, and two groups
// side by side in the AVX2 copy, whose steps then interleave (the chain of
// steps of one group is long, and the processor looks ahead only so far). A
// batch is handed over in multiples of the larger count.
inline constexpr unsigned kGroup = 16;
inline constexpr unsigned kGroups =
    kRegisterBytes / 16;  // the groups of 16-bit lanes a register holds
inline constexpr unsigned kGroupLanes = 8 * kGroups;
// The most lines of a batch.
inline constexpr unsigned kBatchLines = 256;
static_assert(kBatchLines % kGroup == 0);

// The end of the last group of Lanes that a batch of `count` takes; the
// lanes past the count are worked out like the others and never printed.
template <unsigned Lanes>
inline unsigned groupsEnd(unsigned count) {
    return (count + Lanes - 1) / Lanes * Lanes;
}

// One report line, in pieces that a line copies whole (the plain copies).
// Bytes 1 to 10 hold the ten digits of the integer part, right-aligned behind
// its leading zeros; then "\n" for an integer, or ".dddddd\n" for a real up to
// byte 18. Bytes 20 to 27 hold the eight hex digits of the offset, then ": -".
// A line is the offset's piece from `hexStart` (its leading zeros beyond four
// digits left out) to byte 30, or 31 with the sign of a negative number, then
// the number from `start` (at least 1) to its end. Byte 0 holds the length of
// the line up to and including its units digit, so that the line needs no
// arithmetic to find where it ends. The copies take more than the pieces, 16
// or 32 bytes, so the records lie in an array with one spare record at its
// end.
struct LineText {
    std::uint8_t unitsLength;
    char number[18];  // bytes 1 to 18
    std::uint8_t start;
    char offset[11];  // bytes 20 to 30
    std::uint8_t hexStart;
};
static_assert(sizeof(LineText) == 32);
inline constexpr unsigned kTexts = kBatchLines + 1;  // the records of a batch, and a spare

inline constexpr unsigned kUnitsDigit = 10;  // the byte of the integer part's last digit
inline constexpr unsigned kIntegerEnd = 12;  // 10 digits and "\n"
inline constexpr unsigned kRealEnd = 19;     // 10 digits and ".dddddd\n"
inline constexpr unsigned kHexEnd = 28;      // after the eight hex digits
inline constexpr unsigned kOffsetEnd = 30;   // after ": ", where the sign goes

// An integer's line needs less: its record is two halves of 16 bytes, the
// number's (bytes 0 to 11 as in LineText, then `kHalfUnitsLength`,
// `kHalfStart` and `kHalfHexStart`) and the offset's (the eight hex digits
// and ": -", its piece starting at that hexStart). The halves of the eight
// records of a group lie together in the group's 256 bytes of LineText, the
// numbers' before the offsets', lane k's at place halfPlace(k): the order in
// which the transpose of AVX2 registers leaves them, lanes k and k + 4 side
// by side.
inline constexpr unsigned kHalf = 16;
inline constexpr unsigned kHalfUnitsLength = 12;
inline constexpr unsigned kHalfStart = 13;
inline constexpr unsigned kHalfHexStart = 14;
inline constexpr unsigned kOffsetHalves = 8 * kHalf;  // where a group's offset halves begin
constexpr unsigned halfPlace(unsigned k) {
    return 2 * (k % 4) + k / 4;
}

// Lines written straight from registers (avx2_lines.hpp) gather the
// number's piece from a half of their own.
inline constexpr unsigned kPieceSign = 14;    // the byte of '-' in a number's half
inline constexpr unsigned kPieceEnd = 14;     // the piece's length, plus s
inline constexpr unsigned kFractionTail = 7;  // a real's six digits and "\n" after the piece
// The integer part's digits end at its units, then "\n" (or "."); the half
// of a straight line adds ": " before them.
static_assert(kIntegerEnd == kUnitsDigit + 2 && kPieceEnd == 2 + kIntegerEnd &&
              kRealEnd == kIntegerEnd + kFractionTail && kPieceSign == 2 + kIntegerEnd);
// A line's length less its hex digits, plus s.
template <bool Real>
inline constexpr unsigned kLineBase = kPieceEnd + (Real ? kFractionTail : 0);

// The records are built as rows of 32-bit words, row j holding word j of
// eight records: words 0 to 2 the integer part (the digits of the chunks
// below 10^7, below 10^4 and below 10^3 in turn), 3 and 4 the fraction, then these.
inline constexpr unsigned kHexHighWord = 5;  // the hex digits of the offset's top half
inline constexpr unsigned kHexLowWord = 6;   // and of its bottom half, ending at kHexEnd
inline constexpr unsigned kTailWord = 7;     // ": -", hexStart
// The other words by name: word 0, whose byte 0 is a record's unitsLength;
// a real's fraction, its first four digits and then its last two, "\n" and
// `start`; and in an integer's halves, the word of the number's lengths and
// starts, and the first of the offset's half (rows kOffsetHalfWord to 7).
inline constexpr unsigned kFirstWord = 0;
inline constexpr unsigned kFractionWord = 3;
inline constexpr unsigned kFractionEndWord = 4;
inline constexpr unsigned kHalfLengthsWord = kHalfUnitsLength / 4;
inline constexpr unsigned kOffsetHalfWord = kHalf / 4;
inline constexpr unsigned kRows = sizeof(LineText) / 4;
static_assert(4 * kHexHighWord + 8 == kHexEnd && kHexEnd + 2 == kOffsetEnd &&
              kHexLowWord == kHexHighWord + 1 && kTailWord == kHexLowWord + 1 &&
              kTailWord + 1 == kRows);
static_assert(offsetof(LineText, unitsLength) == 4 * kFirstWord &&
              offsetof(LineText, start) == 4 * kFractionEndWord + 3 &&
              offsetof(LineText, start) == kRealEnd &&
              offsetof(LineText, hexStart) == 4 * kTailWord + 3);
// A number's half: its lengths and starts after the integer's text, in a word
// of their own.
static_assert(kHalfUnitsLength == kIntegerEnd && kHalfUnitsLength % 4 == 0 &&
              kHalfStart == kHalfUnitsLength + 1 && kHalfHexStart == kHalfStart + 1 &&
              kHalfHexStart < kHalf && 2 * kHalf == sizeof(LineText));
// halfPlace puts the eight halves of a group's lines each in a place of its
// own, lines k and k + 4 side by side.
static_assert([] {
    unsigned taken = 0;
    for (unsigned k = 0; k < 8; ++k) {
        taken |= 1u << halfPlace(k);
        if (k < 4 && halfPlace(k + 4) != halfPlace(k) + 1) {
            return false;
        }
    }
    return taken == 0xff;
}());

// A number as the parts of its text: magnitude = whole - carry + fraction / 10^6,
// with whole below 2^31 and fraction below 10^6 (0 for an integer). The
// integer part whole - carry may be 2^31: a double just above -2^31 rounds to it.
struct Parts {
    I32x8 whole;
    I32x8 carry;  // all ones where the fraction rounded up to the next whole number
    I32x8 fraction;
    I32x8 negative;  // all ones for a negative number
};

// The rows of the records of a group that numberRows has filled, where each
// number's text starts, and the sign of each.
struct NumberRows {
    U32x8 (&rows)[kRows];
    I32x8 start;
    I32x8 negative;
};

// What the lines of a group take from their offsets in the x86 copies: how
// many are printed, whether they share the top half of their offsets (then
// `uniform`, with `digits` hex digits each, of which the eight hex digits
// drop `drop` bits), each line's length less its number's and plus its `s`,
// and the hex digits of each offset's top and bottom halves.
struct GroupOffsets {
    unsigned printed;
    bool uniform;
    std::uint32_t digits;
    I64x4 drop;
    I32x8 lineBase;
    U32x8 high;
    U32x8 low;
};

// What both x86 copies keep of the lines of a group worked out and waiting
// to be written: their lengths, how many are printed, and whether all 8 are
// and their offsets have `digits` hex digits (`uniform`); where not, each
// line's lineBase, from which its count of hex digits follows.
struct GroupLines {
    std::uint64_t length[8];
    std::uint32_t bases[8];
    unsigned printed;
    bool uniform;
    std::uint32_t digits;
};
inline void startGroupLines(GroupLines& lines, unsigned printed, bool uniform,
                            std::uint32_t digits) {
    lines.printed = printed;
    lines.uniform = uniform && printed == 8;
    lines.digits = digits;
}

}  // namespace TOVRAKEL_COPY::number_text
