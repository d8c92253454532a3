// The text of the numeric lines of a report, eight at a time: every step
// from the offset and the value to their digits is done in vector lanes, one
// line a lane. The x86 copies write each line straight from the registers
// in a few fixed-size pieces (putStraightLines, putBaselineLines); the
// others put each line's pieces in a record of its own (two halves for an
// integer) that the line copies whole.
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
#include "scan/output/hex_offset.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/byte_order.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace TOVRAKEL_COPY::number_text {

// Whether this copy of the scans is built for AVX2, the `Avx2` of the steps
// below: their registers are 32 bytes wide then, 16 otherwise.
#if TOVRAKEL_AVX2_STEPS
inline constexpr bool kAvx2 = true;
#else
inline constexpr bool kAvx2 = false;
#endif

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
template <bool Avx2>
inline constexpr unsigned kGroups = Avx2 ? 2 : 1;
template <bool Avx2>
inline constexpr unsigned kGroupLanes = 8 * kGroups<Avx2>;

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

// Lines written straight from registers (putStraightLines) gather the
// number's piece from a half of their own.
inline constexpr unsigned kPieceSign = 14;    // the byte of '-' in a number's half
inline constexpr unsigned kPieceEnd = 14;     // the piece's length, plus s
inline constexpr unsigned kFractionTail = 7;  // a real's six digits and "\n" after the piece
static_assert(kIntegerEnd == 12 && kPieceEnd == 2 + kIntegerEnd &&
              kRealEnd == kIntegerEnd + kFractionTail);
// A line's length less its hex digits, plus s.
template <bool Real>
inline constexpr unsigned kLineBase = kPieceEnd + (Real ? kFractionTail : 0);

// The records are built as rows of 32-bit words, row j holding word j of
// eight records: words 0 to 2 the integer part (the digits of the chunks
// below 10^7, below 10^4 and below 10^3 in turn), 3 and 4 the fraction, then these.
inline constexpr unsigned kHexHighWord = 5;  // the hex digits of the offset's top half
inline constexpr unsigned kHexLowWord = 6;   // and of its bottom half, ending at kHexEnd
inline constexpr unsigned kTailWord = 7;     // ": -", hexStart
static_assert(4 * kHexHighWord + 8 == kHexEnd && kHexEnd + 2 == kOffsetEnd);
static_assert(offsetof(LineText, unitsLength) == 0 && offsetof(LineText, start) == kRealEnd &&
              offsetof(LineText, hexStart) == 4 * kTailWord + 3);

// A number as the parts of its text: magnitude = whole - carry + fraction / 10^6,
// with whole below 2^31 and fraction below 10^6 (0 for an integer). The
// integer part whole - carry may be 2^31: a double just above -2^31 rounds to it.
struct Parts {
    I32x8 whole;
    I32x8 carry;  // all ones where the fraction rounded up to the next whole number
    I32x8 fraction;
    I32x8 negative;  // all ones for a negative number
};

// Adding 1.5 * 2^52 to a double below 2^51 in magnitude leaves no bits
// below the units, so the addition rounds it to a whole number, halfway
// cases to even; subtracting it again gives that whole number exactly. Its
// bit pattern then holds that number in its low 51 bits.
inline constexpr double kRoundingShifter = 6755399441055744.0;
static_assert(kRoundingShifter == 1.5 * 4503599627370496.0);

// The float just above 1 / d.
constexpr float reciprocalAbove(std::uint32_t d) {
    float r = 1.0f / static_cast<float>(d);
    while (static_cast<double>(r) * d <= 1.0) {
        r = std::bit_cast<float>(std::bit_cast<std::uint32_t>(r) + 1);
    }
    return r;
}

// floor(x / D) for 0 <= x < Below (exact as floats, below 2^24), in single
// precision, eight lanes to an AVX register: the product with r =
// reciprocalAbove(D) = (1 + e) / D, e > 0, is at least x / D, and for
// x < (k + 1) D it is below k + 1 - 1/D + (k + 1) e, to which its rounding
// adds less than 2^-24 (k + 1). With (k + 1)(e + 2^-24) < 1/D for the
// largest quotient k, as checked, both stay in [k, k + 1).
template <std::uint32_t D, std::uint32_t Below, typename Lanes>
[[gnu::always_inline]] inline Lanes floorQuotients(Lanes x) {
    using Floats = std::conditional_t<sizeof(Lanes) == sizeof(F32x8), F32x8, F32x4>;
    constexpr float r = reciprocalAbove(D);
    constexpr double e = static_cast<double>(r) * D - 1;  // exact: 24 bits times 14 at most
    static_assert(Below <= (1u << 24) && D < (1u << 14) &&
                  ((Below - 1) / D + 1) * (e + 0x1p-24) * D < 1);
    return __builtin_convertvector(__builtin_convertvector(x, Floats) * r, Lanes);
}

// The low (or High) 32 bits of eight 64-bit lanes.
template <bool High = false>
[[gnu::always_inline]] inline I32x8 halves(I64x8 x) {
    // Lanes 1 and 3 of each operand, or 0 and 2, for the x86 shuffles.
    [[maybe_unused]] constexpr int pick = High ? 0xdd : 0x88;
#if TOVRAKEL_AVX2_STEPS
    if constexpr (kAvx2) {
        // Halves of records 0, 1, 4, 5 | 2, 3, 6, 7, put in order by 64-bit lanes.
        __m256 quarters[2];
        std::memcpy(quarters, &x, sizeof quarters);
        const __m256 picked = _mm256_shuffle_ps(quarters[0], quarters[1], pick);
        return (I32x8)_mm256_permute4x64_epi64((__m256i)picked, 0xd8);
    }
#endif
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!kAvx2) {
        // Two shuffles of SSE registers: GCC makes this shuffle of 32-byte
        // vectors into moves through memory, a lane at a time.
        __m128 quarters[4];
        std::memcpy(quarters, &x, sizeof quarters);
        const __m128 picked[2] = {_mm_shuffle_ps(quarters[0], quarters[1], pick),
                                  _mm_shuffle_ps(quarters[2], quarters[3], pick)};
        I32x8 lanes;
        std::memcpy(&lanes, picked, sizeof lanes);
        return lanes;
    }
#endif
    I32x8 parts[2];
    std::memcpy(parts, &x, sizeof parts);
    if constexpr (High) {
        return shuffle<1, 3, 5, 7, 9, 11, 13, 15>(parts[0], parts[1]);
    }
    return shuffle<0, 2, 4, 6, 8, 10, 12, 14>(parts[0], parts[1]);
}

// The width of the vector registers of a copy.
template <bool Avx2>
inline constexpr unsigned kRegisterBytes = Avx2 ? 32 : 16;

// A 32-byte vector with step applied to each register's worth of its
// lanes, for the steps that GCC does not split into registers itself (it
// makes a comparison of wider vectors into one per lane) or that are
// instructions of one width.
template <bool Avx2, typename Vector, typename Step>
[[gnu::always_inline]] inline Vector inRegisters(Vector x, Step step) {
    using Piece [[gnu::vector_size(kRegisterBytes<Avx2>)]] = std::remove_cvref_t<decltype(x[0])>;
    Piece pieces[sizeof x / sizeof(Piece)];
    std::memcpy(pieces, &x, sizeof pieces);
    for (Piece& piece : pieces) {
        piece = step(piece);
    }
    std::memcpy(&x, pieces, sizeof x);
    return x;
}

// All ones in the lanes where x == c.
template <bool Avx2>
[[gnu::always_inline]] inline I32x8 equalLanes(I32x8 x, std::int32_t c) {
    return inRegisters<Avx2>(
        x, [c](auto piece) __attribute__((always_inline)) { return decltype(piece)(piece == c); });
}

// N signed 32-bit integers other than -2^31.
[[gnu::always_inline]] inline Parts integerParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    Parts parts;
    parts.negative = values >> 31;
#if TOVRAKEL_AVX2_STEPS
    parts.whole = (I32x8)_mm256_abs_epi32((__m256i)values);
#else
    parts.whole = (values ^ parts.negative) - parts.negative;
#endif
    parts.carry = I32x8{};
    parts.fraction = I32x8{};
    return parts;
}

// The parts of reals from the integer part w = trunc(|v|) as an integer and
// the fraction's units round((|v| - w) * 10^6), which may be 10^6 and then
// carries into w. |v| - w is exact: below 2^23 (floats) or 2^52 (doubles)
// w shares its last place with |v| or a larger one, and above there is no
// fraction. w * 10^6 is even, so rounding the whole |v| * 10^6 to even gives
// the same units.
template <bool Avx2>
[[gnu::always_inline]] inline Parts realParts(I32x8 whole, I32x8 units, I32x8 negative) {
    Parts parts;
    parts.whole = whole;
    parts.carry = equalLanes<Avx2>(units, 1000000);
    parts.fraction = units & ~parts.carry;
    parts.negative = negative;
    return parts;
}

// The whole numbers nearest to eight doubles 0 <= x < 2^31, halfway cases
// to even: in the AVX2 copy by the conversion that rounds (in the default
// rounding, as the addition of kRoundingShifter does), elsewhere from the
// bits of that sum.
template <bool Avx2>
[[gnu::always_inline]] inline I32x8 nearestLanes(F64x8 x) {
#if TOVRAKEL_AVX2_STEPS
    if constexpr (Avx2) {
        __m256d halves[2];
        std::memcpy(halves, &x, sizeof halves);
        return (I32x8)_mm256_set_m128i(_mm256_cvtpd_epi32(halves[1]),
                                       _mm256_cvtpd_epi32(halves[0]));
    }
#endif
    return halves((I64x8)(x + kRoundingShifter));
}

#if TOVRAKEL_SSE2_STEPS
// The high 8 bytes of v at `to`, which need not be aligned: one movhpd.
[[gnu::always_inline]] inline void storeHigh(char* to, __m128i v) {
    const double high = _mm_castsi128_pd(v)[1];
    std::memcpy(to, &high, sizeof high);
}

// realParts of eight lanes in two SSE registers each, for the baseline
// copy's parts, which stay in SSE registers: GCC keeps a copy of each vector
// wider than them on the stack.
[[gnu::always_inline]] inline Parts partsOfHalves(const __m128i (&whole)[2],
                                                  const __m128i (&units)[2],
                                                  const __m128i (&negative)[2]) {
    __m128i carry[2];
    __m128i fraction[2];
    for (unsigned h = 0; h < 2; ++h) {
        carry[h] = _mm_cmpeq_epi32(units[h], _mm_set1_epi32(1000000));
        fraction[h] = _mm_andnot_si128(carry[h], units[h]);
    }
    Parts parts;
    std::memcpy(&parts.whole, whole, sizeof parts.whole);
    std::memcpy(&parts.carry, carry, sizeof parts.carry);
    std::memcpy(&parts.fraction, fraction, sizeof parts.fraction);
    std::memcpy(&parts.negative, negative, sizeof parts.negative);
    return parts;
}
#endif

// N floats of magnitude below 2^31. The fraction times 10^6 is exact in
// doubles (24 significant bits times the 14 of 15625), and rounding it to
// a whole number, halfway cases to even, rounds as the C library's %f does.
template <bool Avx2>
[[gnu::always_inline]] inline Parts floatParts(const std::uint32_t* bits) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!Avx2) {
        __m128i values[2];
        std::memcpy(values, bits, sizeof values);
        __m128i whole[2];
        __m128i units[2];
        __m128i negative[2];
        for (unsigned h = 0; h < 2; ++h) {
            const __m128 magnitude = _mm_and_ps(_mm_castsi128_ps(values[h]),
                                                _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
            whole[h] = _mm_cvttps_epi32(magnitude);
            const __m128 fraction = _mm_sub_ps(magnitude, _mm_cvtepi32_ps(whole[h]));
            const __m128d million = _mm_set1_pd(1e6);
            // Each conversion fills the low half of a register.
            const __m128i low = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(fraction), million));
            const __m128i high = _mm_cvtpd_epi32(
                _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(fraction, fraction)), million));
            units[h] = _mm_unpacklo_epi64(low, high);
            negative[h] = _mm_srai_epi32(values[h], 31);
        }
        return partsOfHalves(whole, units, negative);
    }
#endif
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    const F32x8 magnitude = (F32x8)(values & 0x7fffffff);
    const I32x8 whole = __builtin_convertvector(magnitude, I32x8);
    const F32x8 fraction = magnitude - __builtin_convertvector(whole, F32x8);
#if TOVRAKEL_AVX2_STEPS
    if constexpr (Avx2) {
        // The fused f * 10^6 + 1.5 * 2^23 is rounded once, from its exact
        // value, to a whole number (its unit in the last place is 1 from 2^23
        // to 2^24, and f * 10^6 < 2^20), halfway cases to even as the addend
        // is even: the float's low 22 bits hold round(f * 10^6).
        constexpr float shifter = 12582912.0f;
        static_assert(shifter == 1.5f * 8388608.0f);
        const __m256 sum =
            _mm256_fmadd_ps((__m256)fraction, _mm256_set1_ps(1e6f), _mm256_set1_ps(shifter));
        return realParts<Avx2>(whole, (I32x8)sum & 0x3fffff, values >> 31);
    }
#endif
    const F64x8 scaled = __builtin_convertvector(fraction, F64x8) * 1e6;
    return realParts<Avx2>(whole, nearestLanes<Avx2>(scaled), values >> 31);
}

#if TOVRAKEL_SSE2_STEPS
// A Result of step applied to the SSE registers (Register) of a and b in
// turn: their first 16 bytes, then the next, as the AVX2 instructions work on
// 16 bytes at a time.
template <typename Result, typename Register = __m128i, typename Vector, typename Step>
[[gnu::always_inline]] inline Result inHalves(Vector a, Vector b, Step step) {
    Register as[2];
    Register bs[2];
    std::memcpy(as, &a, sizeof as);
    std::memcpy(bs, &b, sizeof bs);
    const Register results[2] = {step(as[0], bs[0]), step(as[1], bs[1])};
    Result result;
    std::memcpy(&result, results, sizeof result);
    return result;
}
#endif

// All ones in the lanes where a > b. GCC compares vectors of doubles wider
// than the registers lane by lane, with a branch each, so the baseline
// copy compares SSE registers.
[[gnu::always_inline]] inline I64x4 aboveLanes(F64x4 a, F64x4 b) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!kAvx2) {
        return inHalves<I64x4, __m128d>(
            a, b,
            [](__m128d p, __m128d q) __attribute__((always_inline)) { return _mm_cmpgt_pd(p, q); });
    }
#endif
    return a > b;
}

// round(v * 10^6) of four doubles 0 <= v < 1 exactly, halfway cases to
// even, as the C library's %f rounds, in the low 32 bits of each lane.
//
// v = high + low: adding and subtracting 1.5 * 2^13 rounds v to the
// multiple of 2^-39 high (at most 1), so that |low| <= 2^-40, and both are
// exact. big = high * 10^6 is exact (at most 2^39 times 15625, below 2^53,
// then 2^6): a multiple of 2^-33. The product p = big + small, small =
// low * 10^6, so |small| < 2^-20; small is exact when v >= 2^-26 (low is
// then a multiple of 2^-78, 39 bits at most). units, the whole number
// nearest to big, is within 1 of round(p), which is units + 1 when
// p - units = offset + small > 1/2, units - 1 when it is below -1/2 and
// units otherwise: offset = big - units and offset -/+ 1/2 are exact
// (multiples of 2^-33 at most 1 in magnitude) and compared exactly with
// -small where it matters (p near a half has v >= 2^-26; below, p < 2^-6,
// and units = 0 with neither comparison true). A p exactly halfway,
// (2n + 1) / 2, has v = (2n + 1) / (2^7 5^6), a double only where 5^6
// divides 2n + 1: a multiple of 2^-7, so low = 0 and big = p, whose nearest
// whole number, halfway to even, units is.
[[gnu::always_inline]] inline I64x4 exactUnits(F64x4 v) {
    constexpr double toSteps = 12288.0;  // 1.5 * 2^13: its unit in the last place is 2^-39
    static_assert(toSteps == 1.5 * 8192);
    const F64x4 high = (v + toSteps) - toSteps;
    const F64x4 big = high * 1e6;
    const F64x4 lessSmall = (v - high) * -1e6;  // -small
    // The bits of shifted hold units in their low 51; the masks are -1 where true.
    const F64x4 shifted = big + kRoundingShifter;
    const F64x4 offset = big - (shifted - kRoundingShifter);
    const I64x4 up = aboveLanes(offset - 0.5, lessSmall);
    const I64x4 down = aboveLanes(lessSmall, offset + 0.5);
    return (I64x4)shifted - up + down;
}

// N doubles of magnitude below 2^31.
template <bool Avx2>
[[gnu::always_inline]] inline Parts exactDoubleParts(const std::uint64_t* bits) {
    I64x8 raw;
    std::memcpy(&raw, bits, sizeof raw);
    const F64x8 magnitude = (F64x8)(raw & 0x7fffffffffffffff);
    const I32x8 whole = __builtin_convertvector(magnitude, I32x8);
    const I32x8 negative = halves<true>(raw) >> 31;
#if TOVRAKEL_AVX2_STEPS
    if constexpr (Avx2) {
        // The fused |v| * 10^6 + 1.5 * 2^52 is rounded once, from its exact
        // value, to a whole number (its unit in the last place is 1 from 2^52
        // to 2^53: |v| * 10^6 < 2^31 * 10^6 < 2^51), halfway cases to even; as
        // the addend is even, its bits hold N = round(|v| * 10^6), halfway
        // cases to even, in their low 51. N - w * 10^6 = round((|v| - w) *
        // 10^6) (w * 10^6 is even, so ties go the same way), at most 10^6,
        // worked out modulo 2^32.
        __m256d fours[2];
        std::memcpy(fours, &magnitude, sizeof fours);
        __m256d sums[2];
        for (unsigned k = 0; k < 2; ++k) {
            sums[k] =
                _mm256_fmadd_pd(fours[k], _mm256_set1_pd(1e6), _mm256_set1_pd(kRoundingShifter));
        }
        I64x8 sumBits;
        std::memcpy(&sumBits, sums, sizeof sumBits);
        const I32x8 units = (I32x8)((U32x8)halves(sumBits) - (U32x8)whole * 1000000u);
        return realParts<Avx2>(whole, units, negative);
    }
#endif
    const F64x8 fraction = magnitude - __builtin_convertvector(whole, F64x8);
    F64x4 fours[2];
    std::memcpy(fours, &fraction, sizeof fours);
    I64x4 units[2];
    for (unsigned k = 0; k < 2; ++k) {
        units[k] = exactUnits(fours[k]);
    }
    I64x8 unitBits;
    std::memcpy(&unitBits, units, sizeof unitBits);
    return realParts<Avx2>(whole, halves(unitBits), negative);
}

#if TOVRAKEL_SSE2_STEPS
// The same, for a group in which a product lies halfway between two whole
// numbers: out of line, as random data almost never has one.
template <bool Avx2>
[[gnu::noinline]] Parts rareDoubleParts(const std::uint64_t* bits) {
    return exactDoubleParts<Avx2>(bits);
}
#endif

template <bool Avx2>
[[gnu::always_inline]] inline Parts doubleParts(const std::uint64_t* bits) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!Avx2) {
        // In SSE registers throughout (GCC keeps a copy of each vector wider
        // than them on the stack). The rounded product p = fl(f * 10^6) of a
        // fraction f is within half its unit in the last place u of the
        // exact product P. Rounded to a whole number n (halfway cases to
        // even, by the conversion), p lies off n by a multiple of u (at most
        // 2^-33), as 1/2 is one; so where p - n is not +-1/2 it is within
        // 1/2 - u of n, P within 1/2 - u/2, and n = round(P). Where p - n is
        // +-1/2 in some lane, the group takes exactUnits.
        __m128i raw[4];
        std::memcpy(raw, bits, sizeof raw);
        const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
        __m128i wholes[4];
        __m128i units[4];
        __m128d offBy = _mm_setzero_pd();  // the largest |p - n|
        for (unsigned k = 0; k < 4; ++k) {
            const __m128d magnitude = _mm_and_pd(_mm_castsi128_pd(raw[k]), magnitudeBits);
            wholes[k] = _mm_cvttpd_epi32(magnitude);  // in the low half
            const __m128d fraction = _mm_sub_pd(magnitude, _mm_cvtepi32_pd(wholes[k]));
            const __m128d product = _mm_mul_pd(fraction, _mm_set1_pd(1e6));
            units[k] = _mm_cvtpd_epi32(product);
            const __m128d offset = _mm_sub_pd(product, _mm_cvtepi32_pd(units[k]));
            offBy = _mm_max_pd(offBy, _mm_and_pd(offset, magnitudeBits));
        }
        const auto signs = [](__m128i a, __m128i b) __attribute__((always_inline)) {
            return _mm_srai_epi32(
                _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0xdd)),
                31);
        };
        const __m128i negative[2] = {signs(raw[0], raw[1]), signs(raw[2], raw[3])};
        if (__builtin_expect(_mm_movemask_pd(_mm_cmpeq_pd(offBy, _mm_set1_pd(0.5))) != 0, 0)) {
            return rareDoubleParts<Avx2>(bits);
        }
        const __m128i whole[2] = {_mm_unpacklo_epi64(wholes[0], wholes[1]),
                                  _mm_unpacklo_epi64(wholes[2], wholes[3])};
        const __m128i fractionUnits[2] = {_mm_unpacklo_epi64(units[0], units[1]),
                                          _mm_unpacklo_epi64(units[2], units[3])};
        return partsOfHalves(whole, fractionUnits, negative);
    }
#endif
    return exactDoubleParts<Avx2>(bits);
}

// The digit steps work in 16-bit lanes, 16 numbers below 10^4 to a 32-byte
// vector, with the high half of a product of 16 bits: one instruction on
// x86 (pmulhuw), which the compilers do not find on their own. The numbers
// come from 32-bit lanes, whose products on x86 are of 16-bit halves
// (pmaddwd) or of every other lane into 64 bits (pmuludq): its product of
// 32-bit lanes (pmulld) takes twice as long.

// A register of 16-bit lanes, each B.
template <bool Avx2, std::uint16_t B>
inline constexpr auto kEach = [] {
    using Piece [[gnu::vector_size(kRegisterBytes<Avx2>)]] = std::uint16_t;
    return Piece{} + B;
}();

// (a * B) >> 16 in each 16-bit lane. B is a constant, which the compilers
// load whole; a vector of copies of a variable they build lane by lane.
template <bool Avx2, std::uint16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes highProducts(Lanes a) {
    return inRegisters<Avx2>(
        a, [](auto piece) __attribute__((always_inline)) {
            using Piece = decltype(piece);
#if TOVRAKEL_AVX2_STEPS
            if constexpr (Avx2) {
                return (Piece)_mm256_mulhi_epu16((__m256i)piece, (__m256i)kEach<Avx2, B>);
            }
#endif
#if TOVRAKEL_SSE2_STEPS
            if constexpr (!Avx2) {
                return (Piece)_mm_mulhi_epu16((__m128i)piece, (__m128i)kEach<Avx2, B>);
            }
#endif
            using U32Wide [[gnu::vector_size(2 * sizeof(Piece))]] = std::uint32_t;
            return __builtin_convertvector((__builtin_convertvector(piece, U32Wide) * B) >> 16,
                                           Piece);
        });
}

// a * B in each 16-bit lane. GCC makes a product by a constant into
// shifts and adds, up to five instructions for one; a factor that it cannot
// see stays a product. (Clang keeps the product, and checks the size of an
// asm operand before it knows that the function has AVX registers.)
template <bool Avx2, std::uint16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes lowProducts(Lanes a) {
    return inRegisters<Avx2>(
        a, [](auto piece) __attribute__((always_inline)) {
            auto factor = kEach<Avx2, B>;
#if !defined(__clang__) && TOVRAKEL_SSE2_STEPS
            __asm__("" : "+x"(factor));
#endif
            return piece * factor;
        });
}

// (x mod 2^16) * B in each 32-bit lane, for x mod 2^16 below 2^15 and B
// below 2^15: the bits of x above its low 16 go into no product.
template <bool Avx2, std::int16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes shortProducts(Lanes x) {
    return inRegisters<Avx2>(
        x, [](auto piece) __attribute__((always_inline)) {
            using Piece = decltype(piece);
            // Pairs of 16-bit lanes B and 0: the product of x's low half with B
            // plus that of its high half with 0.
            constexpr Piece factors = Piece{} + B;
#if TOVRAKEL_AVX2_STEPS
            if constexpr (Avx2) {
                return (Piece)_mm256_madd_epi16((__m256i)piece, (__m256i)factors);
            }
#endif
#if TOVRAKEL_SSE2_STEPS
            if constexpr (!Avx2) {
                return (Piece)_mm_madd_epi16((__m128i)piece, (__m128i)factors);
            }
#endif
            return (piece & 0xffff) * factors;
        });
}

// floor(w / 1000) in each lane, for every w below 2^32, as the high part of
// the product with kThousandth = ceil(2^38 / 1000) = (2^38 + 56) / 1000: for
// w = 1000 q + r, r <= 999, the product / 2^38 is w / 1000 + 56 w /
// (1000 * 2^38) = q + (r + 56 w / 2^38) / 1000, and 56 w < 2^38, so it lies
// in [q, q + 1). x86 multiplies the even 32-bit lanes into 64 bits (pmuludq),
// so the odd ones are shifted down to them first.
inline constexpr std::uint64_t kThousandth = 274877907;
static_assert(kThousandth * 1000 == (std::uint64_t{1} << 38) + 56 &&
              56 * (std::uint64_t{1} << 32) < (std::uint64_t{1} << 38));

template <bool Avx2, typename Lanes>
[[gnu::always_inline]] inline auto thousandths(Lanes w) {
    using Quotients = std::conditional_t<sizeof(Lanes) == sizeof(I32x8), I32x8, I32x4>;
#if TOVRAKEL_AVX2_STEPS
    if constexpr (Avx2) {
        const __m256i factor = (__m256i)(I64x4{} + kThousandth);
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32((__m256i)w, factor), 38);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64((__m256i)w, 32), factor);
        // The odd quotients from the top halves of their lanes' products.
        return (Quotients)_mm256_blend_epi32(even, _mm256_srli_epi64(odd, 6), 0xaa);
    }
#endif
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!Avx2) {
        using I64x2 [[gnu::vector_size(16)]] = std::int64_t;
        const __m128i factor = (__m128i)(I64x2{} + kThousandth);
        __m128i halves[sizeof w / sizeof(__m128i)];
        std::memcpy(halves, &w, sizeof halves);
        for (__m128i& half : halves) {
            const __m128i even = _mm_srli_epi64(_mm_mul_epu32(half, factor), 38);
            const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(half, 32), factor), 38);
            half = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
        }
        Quotients quotients;
        std::memcpy(&quotients, halves, sizeof quotients);
        return quotients;
    }
#endif
    using Products = std::conditional_t<sizeof(Lanes) == sizeof(I32x8), I64x8, I64x4>;
    const Products products =
        __builtin_convertvector(w, Products) * static_cast<std::int64_t>(kThousandth);
    return __builtin_convertvector(products >> 38, Quotients);
}

// Division by 100 and by 10 as the high half of a product and a shift: the
// reciprocals 2^19 / 100 and 2^16 / 10, rounded up.
inline constexpr std::uint16_t kHundredth = 5243;  // (x * it) >> 19 is x / 100 for x < 10^4
inline constexpr std::uint16_t kTenth = 6554;      // (x * it) >> 16 is x / 10 for x < 100

// Whether (x * reciprocal) >> shift is x / divisor for every x below `below`.
constexpr bool exactBelow(std::uint32_t reciprocal, unsigned shift, std::uint32_t divisor,
                          std::uint32_t below) {
    for (std::uint32_t x = 0; x < below; ++x) {
        if ((x * reciprocal) >> shift != x / divisor) {
            return false;
        }
    }
    return true;
}
static_assert(exactBelow(kHundredth, 19, 100, 10000) && exactBelow(kTenth, 16, 10, 100));

// The numbers below 2^15 of x and of y as 16-bit lanes, in the order of
// x86's pack (packssdw), which works on 16 bytes at a time: x0-x3, y0-y3,
// x4-x7, y4-y7.
template <bool Avx2>
[[gnu::always_inline]] inline U16x16 packLanes(I32x8 x, I32x8 y) {
#if TOVRAKEL_AVX2_STEPS
    if constexpr (Avx2) {
        return (U16x16)_mm256_packs_epi32((__m256i)x, (__m256i)y);
    }
#endif
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!Avx2) {
        return inHalves<U16x16>(
            x, y, [](__m128i a, __m128i b) __attribute__((always_inline)) {
                return _mm_packs_epi32(a, b);
            });
    }
#endif
    return shuffle<0, 2, 4, 6, 16, 18, 20, 22, 8, 10, 12, 14, 24, 26, 28, 30>((U16x16)x, (U16x16)y);
}

// 32-bit lanes a_i | b_i << 16 of 16-bit lanes in packLanes' order: the
// lanes that came from x, then those from y (x86's unpack, punpcklwd and
// punpckhwd, on 16 bytes at a time).
template <bool Avx2>
[[gnu::always_inline]] inline void unpackLanes(U16x16 a, U16x16 b, U32x8& x, U32x8& y) {
#if TOVRAKEL_AVX2_STEPS
    if constexpr (Avx2) {
        x = (U32x8)_mm256_unpacklo_epi16((__m256i)a, (__m256i)b);
        y = (U32x8)_mm256_unpackhi_epi16((__m256i)a, (__m256i)b);
        return;
    }
#endif
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!Avx2) {
        x = inHalves<U32x8>(
            a, b, [](__m128i p, __m128i q) __attribute__((always_inline)) {
                return _mm_unpacklo_epi16(p, q);
            });
        y = inHalves<U32x8>(
            a, b, [](__m128i p, __m128i q) __attribute__((always_inline)) {
                return _mm_unpackhi_epi16(p, q);
            });
        return;
    }
#endif
    x = (U32x8)shuffle<0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27>(a, b);
    y = (U32x8)shuffle<4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31>(a, b);
}

// Each 16-bit lane below 100 as its two decimal digits, the tens in the low
// byte: 256 p - 2559 t = t + 256 (p - 10 t) for p = 10 t + ones; not yet ASCII.
template <bool Avx2, typename Lanes>
[[gnu::always_inline]] inline Lanes digitPairs(Lanes p) {
    return (p << 8) - lowProducts<Avx2, 2559>(highProducts<Avx2, kTenth>(p));
}

// The numbers below 10^4 of x and of y as four digits each (0 to 9, not yet
// ASCII) in a 32-bit lane, the most significant in the lowest byte: their
// hundreds and the rest, below 100 each, then the digit pairs of those.
template <bool Avx2>
[[gnu::always_inline]] inline void fourDigits(I32x8 x, I32x8 y, U32x8& xDigits, U32x8& yDigits) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!Avx2) {
        // Each SSE register's worth on its own, packed and unpacked as
        // packLanes and unpackLanes do: GCC keeps a stack copy of each
        // 32-byte vector of the steps in between.
        __m128i xs[2];
        __m128i ys[2];
        std::memcpy(xs, &x, sizeof xs);
        std::memcpy(ys, &y, sizeof ys);
        __m128i xOut[2];
        __m128i yOut[2];
        for (unsigned h = 0; h < 2; ++h) {
            const U16x8 values = (U16x8)_mm_packs_epi32(xs[h], ys[h]);
            const U16x8 hundreds = highProducts<Avx2, kHundredth>(values) >> 3;
            const U16x8 rest = values - lowProducts<Avx2, 100>(hundreds);
            const __m128i high = (__m128i)digitPairs<Avx2>(hundreds);
            const __m128i low = (__m128i)digitPairs<Avx2>(rest);
            xOut[h] = _mm_unpacklo_epi16(high, low);
            yOut[h] = _mm_unpackhi_epi16(high, low);
        }
        std::memcpy(&xDigits, xOut, sizeof xDigits);
        std::memcpy(&yDigits, yOut, sizeof yDigits);
        return;
    }
#endif
    const U16x16 values = packLanes<Avx2>(x, y);
    const U16x16 hundreds = highProducts<Avx2, kHundredth>(values) >> 3;
    const U16x16 rest = values - lowProducts<Avx2, 100>(hundreds);
    unpackLanes<Avx2>(digitPairs<Avx2>(hundreds), digitPairs<Avx2>(rest), xDigits, yDigits);
}

// Rows of 32-bit words, row j holding word j of eight records, written
// out as the eight records; topTail holds rows 5 and 7 interleaved, lanes
// 0, 1, 4 and 5 of each in topTail[0], the others in topTail[1].
template <bool Avx2>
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
    const U32x8 numberEnds[2] = {shuffle<0, 8, 1, 9, 4, 12, 5, 13>(rows[4], rows[kHexLowWord]),
                                 shuffle<2, 10, 3, 11, 6, 14, 7, 15>(rows[4], rows[kHexLowWord])};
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
static_assert(kHexHighWord == 5 && kHexLowWord == 6 && kTailWord == 7);

// Rows 0 to 3 of words of eight records written out as their numbers'
// halves, rows 4 to 7 as their offsets' halves, at the places of halfPlace
// from `group` on.
template <bool Avx2>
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
static_assert(halfPlace(0) == 0 && halfPlace(4) == 1 && halfPlace(1) == 2 && halfPlace(7) == 7);

// Whether the lines go straight from the registers into the sink, as in the
// x86 copies; elsewhere through records that each line copies.
#if TOVRAKEL_SSE2_STEPS
inline constexpr bool kStraightLines = true;
#else
inline constexpr bool kStraightLines = false;
#endif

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
template <bool Avx2, bool Real>
[[gnu::always_inline]] inline void shareTop(SharedTop& shared, std::uint32_t offset) {
    shared.top = offset >> 16;
    shared.digits = hex_offset::fourDigitLanes<kRegisterBytes<Avx2>>(U32x8{} + shared.top);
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

// A group's lines worked out and waiting to be written, in the x86 copies.
#if TOVRAKEL_AVX2_STEPS
struct StraightGroup;
using PendingGroup = StraightGroup;
#elif TOVRAKEL_SSE2_STEPS
struct BaselineGroup;
using PendingGroup = BaselineGroup;
#else
struct PendingGroup {};
#endif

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
#if TOVRAKEL_AVX2_STEPS
// A line straight from registers, in pieces: the offset's hex digits, 8
// bytes with the printed ones first; at `digits` bytes from the line's start
// its number's piece, ": ", the sign, the integer part's digits and "\n" (or
// for a real, "."), in 16 bytes; and for a real the fraction's six digits
// and "\n", 8 bytes that end one byte past the line. Each piece runs past
// its end, the number's (four bytes at the least) up to 16 - 4 bytes past
// the line, into what the next piece or the next line writes, or the room
// for the lines.
//
// The number's piece is gathered by one byte shuffle from its half, rows 0
// to 2 of words and `last`: byte 0 `s`, where the digits start less one for
// a negative number, the ten digits at bytes 1 to 10 behind their leading
// zeros, "\n" or ".", ": -" at bytes 12 to 14 and byte 15 `t`, the byte that
// follows ": " (the sign's, or the first digit's). Its bytes are ": ", byte
// t, then bytes s + 1 on; a byte shuffle reads the low four bits of each
// index, so the bytes past the piece are others of the half.
//
// prepareStraightLines works the pieces out, putStraightLines writes them.
struct StraightGroup {
    __m256i pieces[4];  // the numbers' of lines k and k + 4
    __m256i hex[2];
    __m256i fractions[2];
    GroupLines lines;
};
template <bool Real>
[[gnu::always_inline]] inline void prepareStraightLines(StraightGroup& group, unsigned printed,
                                                        bool uniform, std::uint32_t digits,
                                                        I64x4 drop, I32x8 lineBase, U32x8 high,
                                                        U32x8 low, I32x8 start, I32x8 negative,
                                                        const U32x8 (&rows)[8]) {
    startGroupLines(group.lines, printed, uniform, digits);
    const I32x8 s = start + negative;
    // Byte 0 of row 0 is the "0" of an integer part below 10^10, and s < 16.
    const U32x8 first = rows[0] ^ (U32x8)(s + '0');
    const I32x8 t = (I32x8)_mm256_blendv_epi8((__m256i)start, (__m256i)(I32x8{} + kPieceSign),
                                              (__m256i)negative);
    const U32x8 last = ((U32x8)t << 24) | (':' | ' ' << 8 | '-' << 16);
    const I32x8 lengths = lineBase - s;
    // Halves of lines k and k + 4 in halves[k], as in storeHalves.
    const __m256i p01 = _mm256_unpacklo_epi32((__m256i)first, (__m256i)rows[1]);
    const __m256i q01 = _mm256_unpackhi_epi32((__m256i)first, (__m256i)rows[1]);
    const __m256i p23 = _mm256_unpacklo_epi32((__m256i)rows[2], (__m256i)last);
    const __m256i q23 = _mm256_unpackhi_epi32((__m256i)rows[2], (__m256i)last);
    const __m256i halves[4] = {_mm256_unpacklo_epi64(p01, p23), _mm256_unpackhi_epi64(p01, p23),
                               _mm256_unpacklo_epi64(q01, q23), _mm256_unpackhi_epi64(q01, q23)};
    // Each index byte: 12, 13, t, then s + 1 on.
    const __m256i spread = _mm256_setr_epi8(-128, -128, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            -128, -128, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i steps = _mm256_setr_epi8(12, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 12,
                                           13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);
    __m256i(&pieces)[4] = group.pieces;
    for (unsigned k = 0; k < 4; ++k) {
        const __m256i index = _mm256_add_epi8(_mm256_shuffle_epi8(halves[k], spread), steps);
        pieces[k] = _mm256_shuffle_epi8(halves[k], index);
    }
    // The offsets' eight hex digits, and the fractions' words 3 and 4, as
    // 64-bit lanes, lines 0, 1, 4, 5 and 2, 3, 6, 7.
    __m256i hex[2] = {_mm256_unpacklo_epi32((__m256i)high, (__m256i)low),
                      _mm256_unpackhi_epi32((__m256i)high, (__m256i)low)};
    __m256i(&fractions)[2] = group.fractions;
    if constexpr (Real) {
        fractions[0] = _mm256_unpacklo_epi32((__m256i)rows[3], (__m256i)rows[4]);
        fractions[1] = _mm256_unpackhi_epi32((__m256i)rows[3], (__m256i)rows[4]);
    }
    // 64 bits a line's length, each added to `at` from memory: GCC would
    // take each out of a register with an instruction of its own.
    std::uint64_t(&length)[8] = group.lines.length;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(length),
                        _mm256_cvtepu32_epi64(_mm256_castsi256_si128((__m256i)lengths)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(length + 4),
                        _mm256_cvtepu32_epi64(_mm256_extracti128_si256((__m256i)lengths, 1)));
    if (group.lines.uniform) {
        for (__m256i& h : hex) {
            h = _mm256_srlv_epi64(h, (__m256i)drop);
        }
    } else {
        std::memcpy(group.lines.bases, &lineBase, sizeof group.lines.bases);
    }
    std::memcpy(group.hex, hex, sizeof group.hex);
}
template <bool Real>
[[gnu::always_inline]] inline void putStraightLines(char*& at, const StraightGroup& group) {
    const auto& pieces = group.pieces;
    const auto& hex = group.hex;
    const auto& fractions = group.fractions;
    const auto& length = group.lines.length;
    const auto& bases = group.lines.bases;
    const unsigned printed = group.lines.printed;
    const std::uint32_t digits = group.lines.digits;
    // 8 bytes of line k's 64-bit lane of pairs.
    const auto putEight =
        [](char* to, const __m256i(&pairs)[2], unsigned k) __attribute__((always_inline)) {
        const __m256i& pair = pairs[k / 2 % 2];
        const __m128i text =
            k < 4 ? _mm256_castsi256_si128(pair) : _mm256_extracti128_si256(pair, 1);
        if (k % 2 == 0) {
            _mm_storeu_si64(to, text);
        } else {
            storeHigh(to, text);
        }
    };
    if (group.lines.uniform) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) {
            putEight(at, hex, k);
            const __m128i piece = k < 4 ? _mm256_castsi256_si128(pieces[k % 4])
                                        : _mm256_extracti128_si256(pieces[k % 4], 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + digits), piece);
            at += length[k];
            if constexpr (Real) {
                putEight(at - kFractionTail, fractions, k);
            }
        }
        return;
    }
    // Lines past the count, or offsets of two widths: one by one.
    std::uint64_t texts[2][8];
    std::memcpy(texts[0], hex, sizeof texts[0]);
    if constexpr (Real) {
        std::memcpy(texts[1], fractions, sizeof texts[1]);
    }
    char lines[4][32];
    std::memcpy(lines, pieces, sizeof lines);
    for (unsigned k = 0; k < printed; ++k) {
        const unsigned lane = (k & 1) + (k & 4) / 2 + (k & 2) * 2;
        const std::uint32_t count = bases[k] - kLineBase<Real>;
        const std::uint64_t text = texts[0][lane] >> (8 * (8 - count));
        std::memcpy(at, &text, sizeof text);
        std::memcpy(at + count, lines[k % 4] + 16 * (k / 4), 16);
        at += length[k];
        if constexpr (Real) {
            std::memcpy(at - kFractionTail, &texts[1][lane], sizeof texts[1][lane]);
        }
    }
}
#endif

#if TOVRAKEL_SSE2_STEPS
// The numbers' halves of putBaselineLines (bytes 1 to 10 the digits, "\n"
// or "." at byte 11, `start` at byte 12), and a real's fraction, six digits
// and "\n", 8 bytes a line. The copy of a number from its half spans two of
// the halves' stores and waits until both have reached the cache: by the
// time that a group's lines are written, they have.
struct BaselineHalves {
    char halves[8 + 1][16];  // and a spare for the copies past the last
    std::uint64_t fractions[8];
};
template <bool Real>
[[gnu::always_inline]] inline void storeBaselineHalves(const U32x8 (&rows)[8], I32x8 start,
                                                       BaselineHalves& out) {
    auto& halves = out.halves;
    __m128i r[5][2];
    std::memcpy(r, rows, sizeof r);
    if constexpr (Real) {
        for (unsigned h = 0; h < 2; ++h) {
            const __m128i fractions[2] = {_mm_unpacklo_epi32(r[3][h], r[4][h]),
                                          _mm_unpackhi_epi32(r[3][h], r[4][h])};
            std::memcpy(out.fractions + 4 * h, fractions, sizeof fractions);
        }
    }
    std::memcpy(r[3], &start, sizeof r[3]);  // the fraction's row 3 is taken
    for (unsigned h = 0; h < 2; ++h) {       // lines 4h to 4h + 3
        const __m128i p01 = _mm_unpacklo_epi32(r[0][h], r[1][h]);
        const __m128i q01 = _mm_unpackhi_epi32(r[0][h], r[1][h]);
        const __m128i p23 = _mm_unpacklo_epi32(r[2][h], r[3][h]);
        const __m128i q23 = _mm_unpackhi_epi32(r[2][h], r[3][h]);
        const __m128i words[4] = {_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23),
                                  _mm_unpacklo_epi64(q01, q23), _mm_unpackhi_epi64(q01, q23)};
        std::memcpy(halves[4 * h], words, sizeof words);
    }
    std::memset(halves[8], 0, sizeof halves[8]);
}

// The lines in SSE registers, which have no byte shuffle: each number's
// piece is copied from its half in memory, from `start` on, after ": -" (of
// which the first digit overwrites the "-" of a number that is not negative).
// The copies run past the pieces, the number's (the units digit and "\n" at
// the least) up to 16 - 2 bytes past the line. The pieces are worked out by
// storeBaselineHalves and prepareBaselineLines, as in StraightGroup.
struct BaselineGroup {
    BaselineHalves pieces;
    __m128i hex[2][2];  // lines 4h and 4h + 1, 4h + 2 and 4h + 3
    GroupLines lines;
};
template <bool Real>
[[gnu::always_inline]] inline void prepareBaselineLines(BaselineGroup& group, unsigned printed,
                                                        bool uniform, std::uint32_t digits,
                                                        I64x4 drop, I32x8 lineBase, U32x8 high,
                                                        U32x8 low, I32x8 start, I32x8 negative) {
    startGroupLines(group.lines, printed, uniform, digits);
    struct Registers {
        __m128i half[2];
        __m128i operator[](unsigned h) const { return half[h]; }
    };
    const auto registers = [](auto x) __attribute__((always_inline)) {
        Registers pair;
        std::memcpy(pair.half, &x, sizeof pair.half);
        return pair;
    };
    const auto highs = registers(high);
    const auto lows = registers(low);
    const auto lengths = registers(lineBase - start - negative);
    auto& length = group.lines.length;
    __m128i hex[2][2];
    for (unsigned h = 0; h < 2; ++h) {  // lines 4h to 4h + 3
        const __m128i wide[2] = {_mm_unpacklo_epi32(lengths[h], __m128i{}),
                                 _mm_unpackhi_epi32(lengths[h], __m128i{})};
        std::memcpy(length + 4 * h, wide, sizeof wide);
        hex[h][0] = _mm_unpacklo_epi32(highs[h], lows[h]);
        hex[h][1] = _mm_unpackhi_epi32(highs[h], lows[h]);
    }
    if (group.lines.uniform) {
        for (auto& pairs : hex) {
            for (__m128i& pair : pairs) {
                pair = _mm_srl_epi64(pair, _mm_cvtsi32_si128(static_cast<int>(drop[0])));
            }
        }
    } else {
        std::memcpy(group.lines.bases, &lineBase, sizeof group.lines.bases);
    }
    std::memcpy(group.hex, hex, sizeof group.hex);
}
template <bool Real>
[[gnu::always_inline]] inline void putBaselineLines(char*& at, const BaselineGroup& group) {
    // Where a number's piece ends in its line (and the fraction's begins).
    constexpr std::size_t pieceEnd = kIntegerEnd + (Real ? kFractionTail : 0);
    constexpr std::uint32_t colon = ':' | ' ' << 8 | '-' << 16;
    const auto& pieces = group.pieces;
    const auto& halves = pieces.halves;
    const auto& hex = group.hex;
    const auto& length = group.lines.length;
    const auto& bases = group.lines.bases;
    const unsigned printed = group.lines.printed;
    const std::uint32_t digits = group.lines.digits;
    // 8 bytes of line k's 64-bit lane of pairs.
    const auto putEight =
        [](char* to, const __m128i(&pairs)[2][2], unsigned k) __attribute__((always_inline)) {
        const __m128i text = pairs[k / 4][k / 2 % 2];
        if (k % 2 == 0) {
            _mm_storeu_si64(to, text);
        } else {
            storeHigh(to, text);
        }
    };
    // The rest of line k from its number's piece on.
    const auto putNumber = [&](unsigned k, std::size_t count) __attribute__((always_inline)) {
        std::memcpy(at + count, &colon, sizeof colon);
        at += length[k];
        const std::size_t from = static_cast<std::uint8_t>(halves[k][12]);
        std::memcpy(at - pieceEnd + from, halves[k] + from, 16);
        if constexpr (Real) {
            std::memcpy(at - kFractionTail, &pieces.fractions[k], sizeof pieces.fractions[k]);
        }
    };
    if (group.lines.uniform) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) {
            putEight(at, hex, k);
            putNumber(k, digits);
        }
        return;
    }
    // Lines past the count, or offsets of two widths: one by one.
    std::uint64_t texts[8];
    std::memcpy(texts, hex, sizeof texts);
    for (unsigned k = 0; k < printed; ++k) {
        const std::uint32_t count = bases[k] - kLineBase<Real>;
        const std::uint64_t text = texts[k] >> (8 * (8 - count));
        std::memcpy(at, &text, sizeof text);
        putNumber(k, count);
    }
}
#endif

// Two empty groups for LineOut's `pending`: one with no printed line writes nothing.
inline void clearPending([[maybe_unused]] PendingGroup (&pending)[2]) {
#if TOVRAKEL_SSE2_STEPS
    for (PendingGroup& group : pending) {
        startGroupLines(group.lines, 0, false, 0);
    }
#endif
}

// The lines of the pending group at `next`.
template <bool Real>
[[gnu::always_inline]] inline void putPending([[maybe_unused]] LineOut& out) {
#if TOVRAKEL_AVX2_STEPS
    putStraightLines<Real>(out.at, out.pending[out.next]);
#elif TOVRAKEL_SSE2_STEPS
    putBaselineLines<Real>(out.at, out.pending[out.next]);
#endif
}

// The hex digits of the offsets, ": -", where the offset's text starts, and
// byte 0, the length of the line through its units digit: the offset's
// piece, with the sign of a negative number, and the integer part's digits;
// and byte 19, where the number starts. Then the records, or for integers
// (not Real) their halves, or the lines (kStraightLines). The first
// `printed` lines of the group are printed.
template <bool Avx2, bool Real>
[[gnu::always_inline]] inline void putRecords(const std::uint32_t* offsets, unsigned printed,
                                              SharedTop& shared, I32x8 start, I32x8 negative,
                                              U32x8 (&rows)[8], LineOut& out) {
    constexpr unsigned piece = kRegisterBytes<Avx2>;
#if TOVRAKEL_SSE2_STEPS && !TOVRAKEL_AVX2_STEPS
    BaselineGroup& group = out.pending[out.next ^ 1];
    storeBaselineHalves<Real>(rows, start, group.pieces);
#endif
    U32x8 offset;
    std::memcpy(&offset, offsets, sizeof offset);
    const U32x8 lowDigits = hex_offset::fourDigitLanes<piece>(offset);
    const std::uint32_t top = offsets[0] >> 16;
    const bool sharesTop = shared.wholeBatch || top == offsets[std::max(printed, 1u) - 1] >> 16;
    if (sharesTop && !shared.wholeBatch && top != shared.top) {
        shareTop<Avx2, Real>(shared, offsets[0]);
    }
    if constexpr (kStraightLines) {
#if TOVRAKEL_SSE2_STEPS
        // This group is worked out into the other slot, then the one before it written.
        const auto put = [&](auto... arguments) __attribute__((always_inline)) {
#if TOVRAKEL_AVX2_STEPS
            prepareStraightLines<Real>(out.pending[out.next ^ 1], printed, arguments..., start,
                                       negative, rows);
#else
            prepareBaselineLines<Real>(group, printed, arguments..., start, negative);
#endif
            putPending<Real>(out);
            out.next ^= 1;
        };
        if (sharesTop) {
            put(true, shared.hexDigits, shared.hexDrop, shared.lineBase, shared.digits, lowDigits);
        } else {
            put(false, 0u, I64x4{},
                hex_offset::digitCountLanes(offset) + static_cast<std::int32_t>(kLineBase<Real>),
                hex_offset::fourDigitLanes<piece>(offset >> 16), lowDigits);
        }
#endif
    } else {
        U32x8 highDigits;
        I32x8 lengthBase;
        U32x8 tail;
        U32x8 topTail[2];
        if (sharesTop) {
            highDigits = shared.digits;
            lengthBase = shared.lengthBase;
            tail = shared.tail;
            topTail[0] = shared.topTail;
            topTail[1] = shared.topTail;
        } else {
            highDigits = hex_offset::fourDigitLanes<piece>(offset >> 16);
            topTail[0] = recordPieces<Real>(
                highDigits, kHexEnd - hex_offset::digitCountLanes(offset), lengthBase, tail);
            topTail[1] = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(highDigits, tail);
        }
        const I32x8 unitsLength = lengthBase - negative - start;
        if constexpr (Real) {
            rows[0] = (rows[0] & ~0xffu) | (U32x8)unitsLength;
            rows[4] |= (U32x8)start << 24;
            rows[kHexHighWord] = highDigits;
            rows[kHexLowWord] = lowDigits;
            rows[kTailWord] = tail;
            storeRecords<Avx2>(rows, topTail, out.texts);
        } else {
            rows[3] = (U32x8)(unitsLength + (start << 8));
            rows[4] = highDigits;
            rows[5] = lowDigits;
            rows[6] = tail;
            rows[7] = tail;
            storeHalves<Avx2>(rows, reinterpret_cast<char*>(out.texts));
        }
        out.texts += 8;
    }
}
static_assert(kHalfUnitsLength == 12 && kHalfStart == 13 && kHalfHexStart == 14);

// How many of group g's lines are printed, of the count lines from the first group's on.
inline unsigned printedLines(unsigned g, unsigned count) {
    return count > 8 * g ? std::min(8u, count - 8 * g) : 0;
}

// Eight signed 32-bit lanes as 16-bit lanes, each saturated to 2^15 - 1;
// none is below -2^15.
using I16x8 [[gnu::vector_size(16)]] = std::int16_t;
[[gnu::always_inline]] inline I16x8 saturatedHalves(I32x8 x) {
#if TOVRAKEL_SSE2_STEPS
    __m128i halves[2];
    std::memcpy(halves, &x, sizeof halves);
    return (I16x8)_mm_packs_epi32(halves[0], halves[1]);
#else
    const I32x8 above = x > 32767;
    return __builtin_convertvector((x & ~above) | (above & 32767), I16x8);
#endif
}

// Where the text of numbers starts, in 16-bit lanes, from low = w - Less
// (Less 1 or 0), thousands = w / 1000 and top = w / 10^7, each saturated to
// 2^15 - 1: a compare takes a register's worth of numbers. w >= 10^k for k
// up to 4 is low >= 10^k - Less, up to 7 thousands >= 10^(k-3), and then
// top >= 10^(k-7); the saturated lanes are above every bound that they are
// compared with.
template <bool EightDigits, int Less, typename Halves>
[[gnu::always_inline]] inline Halves startHalves(Halves low, Halves thousands, Halves top) {
    using Lane = std::remove_cvref_t<decltype(low[0])>;
    const auto above = [](Halves x, int bound) __attribute__((always_inline)) {
        return (Halves)(x >= static_cast<Lane>(bound));
    };
    // Summed as a tree, not in a chain: the count is on the path of every line.
    const Halves lows = (above(low, 10 - Less) + above(low, 100 - Less)) +
                        (above(low, 1000 - Less) + above(low, 10000 - Less));
    Halves highs = (above(thousands, 100) + above(thousands, 1000)) + above(thousands, 10000);
    if constexpr (!EightDigits) {
        highs += above(top, 10) + above(top, 100);
    }
    return (Halves{} + kUnitsDigit) + (lows + highs);
}

// `start` of numberRows for the integer parts `whole`, whose thousands and
// top (w / 10^7) are worked out. The integer part of a real may be 2^31,
// which compares as a signed number once less 1 (and is 0 only alone); an
// integer's is below 2^31. Two groups share their registers of 16-bit
// lanes in the AVX2 copy, and one group fills them in the others.
template <bool Avx2, bool EightDigits, bool Real, unsigned G>
[[gnu::always_inline]] inline void startLanes(const U32x8 (&whole)[G], const I32x8 (&thousands)[G],
                                              const I32x8 (&top)[G], I32x8 (&start)[G]) {
    constexpr int less = Real ? 1 : 0;
#if TOVRAKEL_AVX2_STEPS
    if constexpr (Avx2 && G == 2) {
        using I16x16 [[gnu::vector_size(32)]] = std::int16_t;
        const auto saturated = [](I32x8 x, I32x8 y) __attribute__((always_inline)) {
            return (I16x16)_mm256_packs_epi32((__m256i)x, (__m256i)y);
        };
        const I16x16 starts = startHalves<EightDigits, less>(
            saturated((I32x8)(whole[0] - less), (I32x8)(whole[1] - less)),
            saturated(thousands[0], thousands[1]), saturated(top[0], top[1]));
        start[0] = (I32x8)_mm256_unpacklo_epi16((__m256i)starts, __m256i{});
        start[1] = (I32x8)_mm256_unpackhi_epi16((__m256i)starts, __m256i{});
        return;
    }
#endif
    for (unsigned g = 0; g < G; ++g) {
        const I16x8 starts =
            startHalves<EightDigits, less>(saturatedHalves((I32x8)(whole[g] - less)),
                                           saturatedHalves(thousands[g]), saturatedHalves(top[g]));
#if TOVRAKEL_SSE2_STEPS
        const __m128i halves[2] = {_mm_unpacklo_epi16((__m128i)starts, __m128i{}),
                                   _mm_unpackhi_epi16((__m128i)starts, __m128i{})};
        std::memcpy(&start[g], halves, sizeof start[g]);
#else
        start[g] = __builtin_convertvector(starts, I32x8);
#endif
    }
}

// ASCII digits from the digits of fourDigits, with `last` in place of the
// fourth when that is 0.
inline constexpr std::uint32_t kZeros = 0x30303030;
inline constexpr std::uint32_t zerosThen(char last) {
    return (kZeros & 0xffffff) | static_cast<std::uint32_t>(last) << 24;
}

// Word 4 of the records of G groups: the fraction's last two digits, then
// "\n", for the first group in row and the other in partnerRow.
template <bool Avx2, unsigned G>
[[gnu::always_inline]] inline void lastTwoRows(const I32x8 (&lastTwo)[G], U32x8& row,
                                               U32x8& partnerRow) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (G == 1 && !Avx2) {
        // The eight numbers of one group fill one SSE register.
        __m128i lastTwos[2];
        std::memcpy(lastTwos, &lastTwo[0], sizeof lastTwos);
        const __m128i pairs =
            (__m128i)(digitPairs<Avx2>((U16x8)_mm_packs_epi32(lastTwos[0], lastTwos[1])) + 0x3030);
        const __m128i newlines = _mm_set1_epi16('\n');
        const __m128i words[2] = {_mm_unpacklo_epi16(pairs, newlines),
                                  _mm_unpackhi_epi16(pairs, newlines)};
        std::memcpy(&row, words, sizeof words);
        return;
    }
#endif
    const U16x16 pairs =
        digitPairs<Avx2>(packLanes<Avx2>(lastTwo[0], G == 2 ? lastTwo[G - 1] : I32x8{})) + 0x3030;
    unpackLanes<Avx2>(pairs, U16x16{} + '\n', row, partnerRow);
}

// The integer parts w = whole - carry of N vectors of lanes, and their
// thousands (w / 1000), top (w / 10^7), middle ((w / 1000) mod 10^4) and
// lastThree (ten times w mod 1000), each step for all N in turn.
template <bool Avx2, typename Lanes, typename Signed, unsigned N>
[[gnu::always_inline]] inline void splitWhole(Lanes (&whole)[N], const Lanes (&carry)[N],
                                              Signed (&thousands)[N], Signed (&top)[N],
                                              Signed (&middle)[N], Signed (&lastThree)[N]) {
    using Halves = std::conditional_t<sizeof(Lanes) == sizeof(U16x16), U16x16, U16x8>;
    for (unsigned n = 0; n < N; ++n) {
        whole[n] -= carry[n];
        thousands[n] = thousandths<Avx2>(whole[n]);
    }
    for (unsigned n = 0; n < N; ++n) {
        top[n] = floorQuotients<10000, 2147484>(thousands[n]);  // w <= 2^31
        middle[n] = thousands[n] - shortProducts<Avx2, 10000>(top[n]);
    }
    // w mod 1000 in the low 16 bits of each lane, worked out modulo 2^16.
    for (unsigned n = 0; n < N; ++n) {
        const Halves rest = (Halves)whole[n] - lowProducts<Avx2, 1000>((Halves)thousands[n]);
        lastThree[n] = shortProducts<Avx2, 10>((Signed)rest);
    }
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
template <bool Avx2, bool EightDigits, bool Real, unsigned G, typename Finish>
[[gnu::always_inline]] inline void numberRows(const Parts (&parts)[G], Finish finish) {
    static_assert(G == 1 || G == 2);
    U32x8 rows[G][8] = {};
    U32x8 whole[G];
    I32x8 thousands[G];
    I32x8 top[G];
    I32x8 middle[G];     // (w / 1000) mod 10^4
    I32x8 lastThree[G];  // ten times w mod 1000
    I32x8 start[G];
    if constexpr (kRegisterBytes<Avx2> < sizeof(U32x8)) {
        // A register's worth at a time: GCC keeps a stack copy of each
        // 32-byte vector in between in the baseline copy.
        for (unsigned g = 0; g < G; ++g) {
            U32x4 w[2];
            U32x4 carry[2];
            I32x4 pieces[4][2];
            std::memcpy(w, &parts[g].whole, sizeof w);
            std::memcpy(carry, &parts[g].carry, sizeof carry);
            splitWhole<Avx2>(w, carry, pieces[0], pieces[1], pieces[2], pieces[3]);
            std::memcpy(&whole[g], w, sizeof whole[g]);
            std::memcpy(&thousands[g], pieces[0], sizeof thousands[g]);
            std::memcpy(&top[g], pieces[1], sizeof top[g]);
            std::memcpy(&middle[g], pieces[2], sizeof middle[g]);
            std::memcpy(&lastThree[g], pieces[3], sizeof lastThree[g]);
        }
    } else {
        U32x8 carry[G];
        for (unsigned g = 0; g < G; ++g) {
            whole[g] = (U32x8)parts[g].whole;
            carry[g] = (U32x8)parts[g].carry;
        }
        splitWhole<Avx2>(whole, carry, thousands, top, middle, lastThree);
    }
    startLanes<Avx2, EightDigits, Real>(whole, thousands, top, start);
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
            lastTwo[g] = parts[g].fraction - shortProducts<Avx2, 100>(front[g]);
        }
        if constexpr (EightDigits && G == 1) {
            // The last two as the first two of four digits, then "\n".
            fourDigits<Avx2>(front[0], shortProducts<Avx2, 100>(lastTwo[0]), rows[0][3],
                             rows[0][4]);
            rows[0][3] += kZeros;
            rows[0][4] += 0x3030 | '\n' << 16;
        } else {
            if constexpr (EightDigits) {
                fourDigits<Avx2>(front[0], front[1], rows[0][3], rows[1][3]);
                for (unsigned g = 0; g < G; ++g) {
                    rows[g][3] += kZeros;
                }
            }
            lastTwoRows<Avx2>(lastTwo, rows[0][4], partnerRow);
        }
    } else if constexpr (!EightDigits) {
        fourDigits<Avx2>(lastThree[0], partner(lastThree), rows[0][2],
                         G == 2 ? rows[G - 1][2] : unused);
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
            fourDigits<Avx2>(middle[g], lastThree[g], rows[g][1], rows[g][2]);
            rows[g][1] += kZeros;
            rows[g][2] += afterUnits;
        } else {
            fourDigits<Avx2>(top[g], middle[g], rows[g][0], rows[g][1]);
            rows[g][0] += kZeros;
            rows[g][1] += kZeros;
            if constexpr (Real) {
                fourDigits<Avx2>(lastThree[g], front[g], rows[g][2], rows[g][3]);
                rows[g][2] += afterUnits;
                rows[g][3] += kZeros;
            }
        }
        finish(g, rows[g], start[g]);
    }
}

// The records of the lines of G groups of eight numbers, of which the
// first count are printed.
template <bool Avx2, bool EightDigits, bool Real, unsigned G>
[[gnu::always_inline]] inline void numberLines(const Parts (&parts)[G],
                                               const std::uint32_t* offsets, unsigned count,
                                               SharedTop& shared, LineOut& out) {
    numberRows<Avx2, EightDigits, Real, G>(
        parts, [&](unsigned g, U32x8(&rows)[8], I32x8 start) __attribute__((always_inline)) {
            putRecords<Avx2, Real>(offsets + 8 * g, printedLines(g, count), shared, start,
                                   parts[g].negative, rows, out);
        });
}

// Those of integers, and of reals.
template <bool Avx2, bool EightDigits, unsigned G>
[[gnu::always_inline]] inline void integerLines(const Parts (&parts)[G],
                                                const std::uint32_t* offsets, unsigned count,
                                                SharedTop& shared, LineOut& out) {
    numberLines<Avx2, EightDigits, false, G>(parts, offsets, count, shared, out);
}

template <bool Avx2, bool EightDigits, unsigned G>
[[gnu::always_inline]] inline void realLines(const Parts (&parts)[G], const std::uint32_t* offsets,
                                             unsigned count, SharedTop& shared, LineOut& out) {
    numberLines<Avx2, EightDigits, true, G>(parts, offsets, count, shared, out);
}

}  // namespace TOVRAKEL_COPY::number_text
