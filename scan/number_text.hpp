// The text of the numeric lines of a report, eight at a time: every step
// from the offset and the value to their digits is done in vector lanes, one
// line a lane, and each line's pieces end up in a record of its own that the
// line copies whole.
//
// Every function here is always inlined, into the copy of the scans that
// calls it (copy_namespace.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/byte_order.hpp"
#include "scan/copy_namespace.hpp"
#include "scan/hex_offset.hpp"
#include "scan/vector_shuffle.hpp"
#include "scan/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

inline constexpr unsigned kGroup = 8;  // numbers worked out together

// One report line, in pieces that a line copies whole: bytes 1 to 11 hold
// the digits of the integer part, right-aligned behind the sign and leading
// zeros; bytes 12 to 19 "\n" for an integer or ".dddddd\n" for a real;
// bytes 20 to 27 the eight hex digits of the offset, then ": ". A line is
// the offset from `hexStart` (its leading zeros beyond four digits left out)
// to byte 30, then the number from `start` (at least 1) to its end. Byte 0
// holds the length of the offset's piece, 30 - hexStart, so that the line
// needs no arithmetic to find where its number goes. The copies take more
// than the pieces, 16 or 32 bytes, so the records lie in an array with one
// spare record at its end.
struct LineText {
    std::uint8_t offsetLength;
    char text[29];  // bytes 1 to 29
    std::uint8_t start;
    std::uint8_t hexStart;
};
static_assert(sizeof(LineText) == 32);

inline constexpr unsigned kUnitsDigit = 11;  // the byte of the integer part's last digit
inline constexpr unsigned kIntegerEnd = 13;  // 12 digits and "\n"
inline constexpr unsigned kRealEnd = 20;     // 12 digits and ".dddddd\n"
inline constexpr unsigned kHexEnd = 28;      // after the eight hex digits
inline constexpr unsigned kOffsetEnd = 30;   // after ": "

// The records are built as rows of 32-bit words, row j holding word j of
// eight records: words 0 to 2 the integer part, 3 and 4 what follows it,
// then these.
inline constexpr unsigned kHexHighWord = 5;  // the hex digits of the offset's top half
inline constexpr unsigned kHexLowWord = 6;   // and of its bottom half, ending at kHexEnd
inline constexpr unsigned kTailWord = 7;     // ": ", start, hexStart
static_assert(4 * kHexHighWord + 8 == kHexEnd && kHexEnd + 2 == kOffsetEnd);
static_assert(offsetof(LineText, offsetLength) == 0 &&
              offsetof(LineText, start) == 4 * kTailWord + 2 &&
              offsetof(LineText, hexStart) == 4 * kTailWord + 3);

// A number as the parts of its text: magnitude = (top * 10^8 + low) + fraction / 10^6,
// with top below 22, low below 10^8 and fraction below 10^6 (0 for an integer).
// Where the bounds keep every integer part to eight digits (EightDigits),
// top is 0 and left out of the work.
struct Parts {
    I32x8 top;
    I32x8 low;
    I32x8 fraction;
    I32x8 negative;  // all ones for a negative number
};

// Adding 1.5 * 2^52 to a double below 2^51 in magnitude leaves no bits
// below the units, so the addition rounds it to a whole number, halfway
// cases to even; subtracting it again gives that whole number exactly.
inline constexpr double kRoundingShifter = 6755399441055744.0;
static_assert(kRoundingShifter == 1.5 * 4503599627370496.0);

// floor(x / divisor) for 0 <= x < 2^51, when the quotient is below 2^31:
// (x + 1/2) / divisor lies at least 1/(2 divisor) from a whole number, and
// the product with the rounded reciprocal is off by at most
// x / divisor * 2^-52, which is less.
[[gnu::always_inline]] inline I32x8 quotient(F64x8 x, double divisor) {
    return __builtin_convertvector((x + 0.5) * (1 / divisor), I32x8);
}

[[gnu::always_inline]] inline F64x8 toDoubles(I32x8 x) {
    return __builtin_convertvector(x, F64x8);
}

// The whole number nearest to x, for |x| < 2^51, halfway cases to even.
template <typename Doubles>
[[gnu::always_inline]] inline Doubles nearestWhole(Doubles x) {
    return (x + kRoundingShifter) - kRoundingShifter;
}

// Eight signed 32-bit integers other than -2^31.
template <bool EightDigits>
[[gnu::always_inline]] inline Parts integerParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    Parts parts;
    parts.negative = values >> 31;
    const I32x8 magnitude = (values ^ parts.negative) - parts.negative;
    if constexpr (EightDigits) {
        parts.top = I32x8{};
        parts.low = magnitude;
    } else {
        parts.top = quotient(toDoubles(magnitude), 1e8);
        parts.low = magnitude - parts.top * 100000000;
    }
    parts.fraction = I32x8{};
    return parts;
}

// The parts of reals from units = round(|v| * 10^6), whole below 2^51:
// every product and difference below is of whole numbers below 2^53, exact.
template <bool EightDigits>
[[gnu::always_inline]] inline Parts realParts(F64x8 units, I32x8 negative) {
    Parts parts;
    parts.negative = negative;
    F64x8 rest = units;
    if constexpr (EightDigits) {
        parts.top = I32x8{};
    } else {
        parts.top = quotient(units, 1e14);
        rest -= toDoubles(parts.top) * 1e14;
    }
    parts.low = quotient(rest, 1e6);
    parts.fraction = __builtin_convertvector(rest - toDoubles(parts.low) * 1e6, I32x8);
    return parts;
}

// Eight floats of magnitude below 2^31. round(|v| * 10^6) is exact: a
// float's significand times 10^6 has at most 44 bits, so the product in
// doubles is exact, and nearestWhole rounds as the C library's %f does.
template <bool EightDigits>
[[gnu::always_inline]] inline Parts floatParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    const F64x8 magnitude = __builtin_convertvector((F32x8)(values & 0x7fffffff), F64x8);
    return realParts<EightDigits>(nearestWhole(magnitude * 1e6), values >> 31);
}

// round(v * 10^6) of four doubles v >= 0 exactly, halfway cases to even, as
// the C library's %f rounds. The product is formed exactly as a sum of two
// doubles and rounded from there. Four lanes fill one AVX register, which
// keeps GCC's comparisons of doubles in vector instructions.
[[gnu::always_inline]] inline F64x4 exactUnits(F64x4 v) {
    // v = high + low, with 26 and 27 significant bits (Veltkamp's split);
    // times 10^6, whose odd part 15625 has 14 bits, both products are exact.
    const F64x4 spread = v * 134217729.0;  // 2^27 + 1
    const F64x4 high = spread - (spread - v);
    const F64x4 big = high * 1e6;
    const F64x4 small = (v - high) * 1e6;
    // big + small = sum + error exactly, as big >= small.
    const F64x4 sum = big + small;
    const F64x4 error = small - (sum - big);
    const F64x4 units = nearestWhole(sum);
    // The product lies at offset + error from units, offset exact in
    // [-1/2, 1/2]. Near a half, offset -/+ 1/2 are exact too, and a rounded
    // sum has the sign of the exact one. A product exactly halfway is a
    // double itself (below 2^52), so error is 0 and units is already even.
    const F64x4 offset = sum - units;
    const I64x4 up = (offset - 0.5) + error > 0;
    const I64x4 down = (offset + 0.5) + error < 0;
    const I64x4 one = (I64x4)(F64x4{} + 1.0);
    return units + (F64x4)(up & one) - (F64x4)(down & one);
}

// Eight doubles of magnitude below 2^31.
template <bool EightDigits>
[[gnu::always_inline]] inline Parts doubleParts(const std::uint64_t* bits) {
    I64x8 raw;
    std::memcpy(&raw, bits, sizeof raw);
    const F64x8 v = (F64x8)(raw & 0x7fffffffffffffff);
    F64x4 halves[2];
    std::memcpy(halves, &v, sizeof halves);
    halves[0] = exactUnits(halves[0]);
    halves[1] = exactUnits(halves[1]);
    F64x8 units;
    std::memcpy(&units, halves, sizeof units);
    return realParts<EightDigits>(units, __builtin_convertvector(raw >> 63, I32x8));
}

// Division by 100 and by 10 as a product and a shift: the reciprocals
// 2^20 / 100 and 2^10 / 10, rounded up.
inline constexpr std::uint32_t kHundredth = 10486;  // (x * it) >> 20 is x / 100 for x < 43699
inline constexpr std::uint32_t kTenth = 103;        // (x * it) >> 10 is x / 10 for x < 179

// Whether (x * reciprocal) >> shift is x / divisor for every x below `exact`, and not at it.
constexpr bool exactBelow(std::uint32_t reciprocal, unsigned shift, std::uint32_t divisor,
                          std::uint32_t exact) {
    for (std::uint32_t x = 0; x < exact; ++x) {
        if ((x * reciprocal) >> shift != x / divisor) {
            return false;
        }
    }
    return (exact * reciprocal) >> shift != exact / divisor;
}
static_assert(exactBelow(kHundredth, 20, 100, 43699) && exactBelow(kTenth, 10, 10, 179));

// The four decimal digits of each lane (below 10^4) as ASCII, the most
// significant in the lowest byte: split into hundreds, then tens, in place.
// A quotient q and its remainder r = v - q d move to q + r 2^k in one step,
// as (v << k) - q (d 2^k - 1). The tens of both 16-bit halves (each below
// 100) come from one product, which carries nothing from one half into the other.
[[gnu::always_inline]] inline U32x8 fourDigits(I32x8 value) {
    U32x8 v = (U32x8)value;
    const U32x8 hundreds = (v * kHundredth) >> 20;
    v = (v << 16) - hundreds * (100 * 65536 - 1);
    const U32x8 tens = ((v * kTenth) >> 10) & 0x000f000f;
    v = (v << 8) - tens * (10 * 256 - 1);
    return v + 0x30303030;
}

// The two decimal digits of each lane (below 100) in bytes 0 and 1.
[[gnu::always_inline]] inline U32x8 twoDigits(I32x8 value) {
    const U32x8 v = (U32x8)value;
    const U32x8 tens = (v * kTenth) >> 10;
    return (v << 8) - tens * (10 * 256 - 1) + 0x3030;
}

// Rows of 32-bit words, row j holding word j of the eight records, written
// out as the eight records.
[[gnu::always_inline]] inline void storeRecords(const U32x8 (&rows)[8], LineText* texts) {
    U32x8 pairs[8];
    for (unsigned j = 0; j < 8; j += 2) {
        pairs[j] = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(rows[j], rows[j + 1]);
        pairs[j + 1] = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(rows[j], rows[j + 1]);
    }
    U32x8 quads[8];
    for (unsigned j = 0; j < 8; j += 4) {
        for (unsigned h = 0; h < 2; ++h) {
            quads[j + 2 * h] = shuffle<0, 1, 8, 9, 4, 5, 12, 13>(pairs[j + h], pairs[j + h + 2]);
            quads[j + 2 * h + 1] =
                shuffle<2, 3, 10, 11, 6, 7, 14, 15>(pairs[j + h], pairs[j + h + 2]);
        }
    }
    // quads[k] holds words 0-3 (k < 4) or 4-7 (k >= 4) of records k % 4 and k % 4 + 4.
    for (unsigned k = 0; k < 4; ++k) {
        const U32x8 low = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(quads[k], quads[k + 4]);
        const U32x8 high = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(quads[k], quads[k + 4]);
        std::memcpy(&texts[k], &low, sizeof low);
        std::memcpy(&texts[k + 4], &high, sizeof high);
    }
}

// The hex digits of the offsets, ": ", and where the offset's text and the
// number's start; and byte 0, the offset's length.
[[gnu::always_inline]] inline void offsetRows(const std::uint32_t* offsets, I32x8 start,
                                              U32x8 (&rows)[8]) {
    U32x8 offset;
    std::memcpy(&offset, offsets, sizeof offset);
    rows[kHexHighWord] = hex_offset::fourDigitLanes(offset >> 16);
    rows[kHexLowWord] = hex_offset::fourDigitLanes(offset & 0xffff);
    const I32x8 hexStart = kHexEnd - hex_offset::digitCountLanes(offset);
    rows[kTailWord] = (U32x8)(':' | ' ' << 8 | start << 16 | hexStart << 24);
    rows[0] = (rows[0] & ~0xffu) | (U32x8)(kOffsetEnd - hexStart);
}

// Words 0 to 2 of the records, the integer part in twelve bytes: "00", two
// digits of top and eight of low, its sign over the last leading zero (byte
// 0, never part of the number, is given the offset's length afterwards).
// Returns where the number's text starts.
template <bool EightDigits>
[[gnu::always_inline]] inline I32x8 integerRows(const Parts& parts, U32x8 (&rows)[8]) {
    if constexpr (EightDigits) {
        rows[0] = U32x8{} + 0x30303030;
    } else {
        rows[0] = twoDigits(parts.top) << 16 | 0x3030;
    }
    const I32x8 high = quotient(toDoubles(parts.low), 1e4);
    const I32x8 low = parts.low - high * 10000;
    rows[1] = fourDigits(high);
    rows[2] = fourDigits(low);
    // The count of digits beyond the first, from the leading nonzero part.
    const I32x8 highPresent = high != 0;
    const I32x8 leading = (high & highPresent) | (low & ~highPresent);
    I32x8 beyond = (4 & highPresent) - (leading >= 10) - (leading >= 100) - (leading >= 1000);
    if constexpr (!EightDigits) {
        const I32x8 topPresent = parts.top != 0;
        beyond = (beyond & ~topPresent) | ((8 - (parts.top >= 10)) & topPresent);
    }
    // A negative number starts with its sign, over the zero before its digits.
    const I32x8 start = kUnitsDigit - beyond + parts.negative;  // negative is -1 or 0
    constexpr std::int32_t zeroToMinus = '0' - '-';
    const I32x8 sign = ((I32x8{} + zeroToMinus) << ((start & 3) * 8)) & parts.negative;
    for (int word = 0; word < 3; ++word) {
        rows[word] -= (U32x8)(sign & ((start >> 2) == word));
    }
    return start;
}

// The records of the lines of eight integers.
template <bool EightDigits>
[[gnu::always_inline]] inline void integerLines(const Parts& parts, const std::uint32_t* offsets,
                                                LineText* texts) {
    U32x8 rows[8] = {};
    const I32x8 start = integerRows<EightDigits>(parts, rows);
    rows[3] = U32x8{} + '\n';
    offsetRows(offsets, start, rows);
    storeRecords(rows, texts);
}

// The records of the lines of eight reals.
template <bool EightDigits>
[[gnu::always_inline]] inline void realLines(const Parts& parts, const std::uint32_t* offsets,
                                             LineText* texts) {
    U32x8 rows[8] = {};
    const I32x8 start = integerRows<EightDigits>(parts, rows);
    // ".dd" "dddd" "\n": the first two decimals, then the last four.
    const I32x8 high = quotient(toDoubles(parts.fraction), 1e4);
    const U32x8 last = fourDigits(parts.fraction - high * 10000);
    rows[3] = '.' | twoDigits(high) << 8 | last << 24;
    rows[4] = (last >> 8) | (std::uint32_t{'\n'} << 24);
    offsetRows(offsets, start, rows);
    storeRecords(rows, texts);
}

}  // namespace TOVRAKEL_COPY::number_text
