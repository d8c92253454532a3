// The decimal text of the numbers of a report, eight at a time: every step
// from the value to its digits is done in vector lanes, one number a lane,
// and each number's text, sign included, ends up in a record of its own
// that a line copies whole.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace number_text {

inline constexpr unsigned kGroup = 8;  // numbers worked out together

using F64x8 [[gnu::vector_size(64)]] = double;
using I32x8 [[gnu::vector_size(32)]] = std::int32_t;
using U32x8 [[gnu::vector_size(32)]] = std::uint32_t;
using F32x8 [[gnu::vector_size(32)]] = float;

// One number: its digits right-aligned in bytes 0 to 11, behind its sign and
// leading zeros, then "\n" for an integer or ".dddddd\n" for a real. The text
// starts at bytes + start; a line copies 16 bytes (an integer) or 32 (a real)
// from there, more than the text, so the records lie in an array with one
// spare record at its end.
struct NumberText {
    char bytes[28];
    std::uint32_t start;
};
static_assert(sizeof(NumberText) == 32);

inline constexpr unsigned kIntegerEnd = 13;  // 12 digits and "\n"
inline constexpr unsigned kRealEnd = 20;     // 12 digits and ".dddddd\n"

// A number as the parts of its text: magnitude = (top * 10^8 + low) + fraction / 10^6,
// with top below 22, low below 10^8 and fraction below 10^6 (0 for an integer).
struct Parts {
    I32x8 top;
    I32x8 low;
    I32x8 fraction;
    I32x8 negative;  // all ones for a negative number
};

// floor(x / divisor) for 0 <= x < 2^51, when the quotient is below 2^31:
// (x + 1/2) / divisor lies at least 1/(2 divisor) from a whole number, and
// the product with the rounded reciprocal is off by at most
// x / divisor * 2^-52, which is less.
inline I32x8 quotient(F64x8 x, double divisor) {
    return __builtin_convertvector((x + 0.5) * (1 / divisor), I32x8);
}

inline F64x8 wide(I32x8 x) {
    return __builtin_convertvector(x, F64x8);
}

// The whole number nearest to x, for |x| < 2^51, halfway cases to even:
// adding 1.5 * 2^52 leaves no bits below the units, so the addition rounds.
inline F64x8 nearestWhole(F64x8 x) {
    constexpr double shifter = 6755399441055744.0;
    return (x + shifter) - shifter;
}

inline void splitWhole(I32x8 whole, Parts& parts) {
    parts.top = quotient(wide(whole), 1e8);
    parts.low = whole - parts.top * 100000000;
}

// Eight signed 32-bit integers other than -2^31.
inline Parts integerParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    Parts parts;
    parts.negative = values >> 31;
    splitWhole((values ^ parts.negative) - parts.negative, parts);
    parts.fraction = I32x8{};
    return parts;
}

// Eight floats of magnitude below 2^31. round(|v| * 10^6) is exact: a
// float's significand times 10^6 has at most 44 bits, so the product in
// doubles is exact, and nearestWhole rounds as the C library's %f does. The
// integer part stays below 2^31, the largest such float being 2^31 - 128.
inline Parts floatParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    const F64x8 units = nearestWhole(__builtin_convertvector((F32x8)(values & 0x7fffffff), F64x8) * 1e6);
    const I32x8 whole = quotient(units, 1e6);
    Parts parts;
    parts.negative = values >> 31;
    parts.fraction = __builtin_convertvector(units - wide(whole) * 1e6, I32x8);
    splitWhole(whole, parts);
    return parts;
}

// The four decimal digits of each lane (below 10^4) as ASCII, the most
// significant in the lowest byte: split into hundreds, then tens, in place.
inline U32x8 fourDigits(I32x8 value) {
    U32x8 v = (U32x8)value;
    const U32x8 hundreds = (v * 10486) >> 20;
    v = hundreds | ((v - hundreds * 100) << 16);
    const U32x8 tens = ((v * 103) >> 10) & 0x000f000f;
    v = tens | ((v - tens * 10) << 8);
    return v + 0x30303030;
}

// The two decimal digits of each lane (below 100) in bytes 0 and 1.
inline U32x8 twoDigits(I32x8 value) {
    const U32x8 v = (U32x8)value;
    const U32x8 tens = (v * 103) >> 10;
    return (tens | ((v - tens * 10) << 8)) + 0x3030;
}

// Rows of 32-bit words, row j holding word j of the eight records, written
// out as the eight records.
inline void storeRecords(const U32x8 (&rows)[8], NumberText* texts) {
    U32x8 pairs[8];
    for (unsigned j = 0; j < 8; j += 2) {
        pairs[j] = __builtin_shufflevector(rows[j], rows[j + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        pairs[j + 1] = __builtin_shufflevector(rows[j], rows[j + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    U32x8 quads[8];
    for (unsigned j = 0; j < 8; j += 4) {
        for (unsigned h = 0; h < 2; ++h) {
            quads[j + 2 * h] = __builtin_shufflevector(pairs[j + h], pairs[j + h + 2], 0, 1, 8, 9,
                                                       4, 5, 12, 13);
            quads[j + 2 * h + 1] = __builtin_shufflevector(pairs[j + h], pairs[j + h + 2], 2, 3,
                                                           10, 11, 6, 7, 14, 15);
        }
    }
    // quads[k] holds words 0-3 (k < 4) or 4-7 (k >= 4) of records k % 4 and k % 4 + 4.
    for (unsigned k = 0; k < 4; ++k) {
        const U32x8 low = __builtin_shufflevector(quads[k], quads[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        const U32x8 high =
            __builtin_shufflevector(quads[k], quads[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        std::memcpy(&texts[k], &low, sizeof low);
        std::memcpy(&texts[k + 4], &high, sizeof high);
    }
}

// Words 0 to 2 and 7 of the records: the integer part in twelve bytes,
// "00" + two digits of top + eight of low, its sign over the last leading
// zero, and where the text starts.
inline void integerRows(const Parts& parts, U32x8 (&rows)[8]) {
    rows[0] = twoDigits(parts.top) << 16 | 0x3030;
    const I32x8 high = quotient(wide(parts.low), 1e4);
    rows[1] = fourDigits(high);
    rows[2] = fourDigits(parts.low - high * 10000);
    // The count of digits beyond the first: one for each power of ten up to
    // the value; a top part, below 22, makes them eight or nine.
    I32x8 beyond{};
    for (std::int32_t power = 10; power <= 10000000; power *= 10) {
        beyond -= parts.low >= power;
    }
    const I32x8 present = parts.top != 0;
    beyond = (beyond & ~present) | ((8 - (parts.top >= 10)) & present);
    const I32x8 start = 11 - beyond + parts.negative;  // negative is -1 or 0
    // '-' is '0' - 3, written over the zero before the digits.
    const I32x8 sign = ((I32x8{} + 3) << ((start & 3) * 8)) & parts.negative;
    for (int word = 0; word < 3; ++word) {
        rows[word] -= (U32x8)(sign & ((start >> 2) == word));
    }
    rows[7] = (U32x8)start;
}

// The records of eight integers.
inline void integerTexts(const Parts& parts, NumberText* texts) {
    U32x8 rows[8] = {};
    integerRows(parts, rows);
    rows[3] = U32x8{} + '\n';
    storeRecords(rows, texts);
}

// The records of eight reals.
inline void realTexts(const Parts& parts, NumberText* texts) {
    U32x8 rows[8] = {};
    integerRows(parts, rows);
    // ".dd" "dddd" "\n": the first two decimals, then the last four.
    const I32x8 high = quotient(wide(parts.fraction), 1e4);
    const U32x8 last = fourDigits(parts.fraction - high * 10000);
    rows[3] = '.' | twoDigits(high) << 8 | last << 24;
    rows[4] = (last >> 8) | (std::uint32_t{'\n'} << 24);
    storeRecords(rows, texts);
}

__extension__ using Wide = unsigned __int128;

// scaled / 2^shift rounded to the nearest integer, halfway cases to even, for
// 0 <= shift < the width of Unsigned; no branch on the data.
template <typename Unsigned>
inline std::uint64_t roundedShift(Unsigned scaled, int shift) {
    const auto units = static_cast<std::uint64_t>(scaled >> shift);
    const Unsigned twiceRest = static_cast<Unsigned>((scaled & ((Unsigned{1} << shift) - 1)) << 1);
    const Unsigned unit = Unsigned{1} << shift;
    return units + ((twiceRest > unit) | ((twiceRest == unit) & (units & 1)));
}

// round(|value| * 10^6) of a double exactly, halfway cases to even, as the C
// library's %f does in the default rounding mode. value = m * 2^e with m
// below 2^53; the product is not exact in doubles, so it is formed in integers.
inline std::uint64_t doubleUnits(std::uint64_t bits) {
    const auto exponentField = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t m = exponentField == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    if (m == 0) {
        return 0;
    }
    // Without its trailing zeros m is short for many doubles, and 64-bit
    // arithmetic is enough.
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    // |value| * 10^6 = m * 15625 * 2^-shift
    const int shift = (exponentField == 0 ? 1074 : 1075 - exponentField) - zeros - 6;
    if (shift <= 0) {
        return (m * 15625) << -shift;
    }
    if (m < (std::uint64_t{1} << 49)) {
        // m * 15625 is below 2^63; from a shift of 64 on it is below half a unit.
        return shift >= 64 ? 0 : roundedShift(m * 15625, shift);
    }
    // m * 15625 is below 2^67.
    return shift >= 68 ? 0 : roundedShift(static_cast<Wide>(m) * 15625, shift);
}

// Eight doubles of magnitude below 2^31; the integer part can reach 2^31
// itself, so it is split in 64-bit integers, one number at a time.
inline Parts doubleParts(const std::uint64_t* bits) {
    std::int32_t top[kGroup];
    std::int32_t low[kGroup];
    std::int32_t fraction[kGroup];
    std::int32_t negative[kGroup];
    for (unsigned i = 0; i < kGroup; ++i) {
        const std::uint64_t units = doubleUnits(bits[i]);
        const std::uint64_t whole = units / 1000000;
        top[i] = static_cast<std::int32_t>(whole / 100000000);
        low[i] = static_cast<std::int32_t>(whole % 100000000);
        fraction[i] = static_cast<std::int32_t>(units % 1000000);
        negative[i] = -static_cast<std::int32_t>(bits[i] >> 63);
    }
    Parts parts;
    std::memcpy(&parts.top, top, sizeof top);
    std::memcpy(&parts.low, low, sizeof low);
    std::memcpy(&parts.fraction, fraction, sizeof fraction);
    std::memcpy(&parts.negative, negative, sizeof negative);
    return parts;
}

}  // namespace number_text
