// The parts of a number's text (Parts): the integer part, the carry of the
// fraction and its six digits, and the sign, worked out exactly for eight
// integers, floats or doubles at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace TOVRAKEL_COPY::number_text {

// Adding 1.5 * 2^52 to a double below 2^51 in magnitude leaves no bits
// below the units, so the addition rounds it to a whole number, halfway
// cases to even; subtracting it again gives that whole number exactly. Its
// bit pattern then holds that number in its low 51 bits.
inline constexpr double kRoundingShifter = 0x1.8p52;
// Every sum from 2^52 to 2^53 has units as its last place: 1 moves it, a
// half rounds to even, at both ends of the sums.
static_assert(kRoundingShifter - 0x1p51 + 1 != kRoundingShifter - 0x1p51 &&
              kRoundingShifter - 0x1p51 + 0.5 == kRoundingShifter - 0x1p51 &&
              kRoundingShifter + 0x1p51 - 1 + 0.5 == kRoundingShifter + 0x1p51 - 2 + 2);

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
[[gnu::always_inline]] inline Parts realParts(I32x8 whole, I32x8 units, I32x8 negative) {
    Parts parts;
    parts.whole = whole;
    parts.carry = equalLanes(units, 1000000);
    parts.fraction = units & ~parts.carry;
    parts.negative = negative;
    return parts;
}

// The whole numbers nearest to eight doubles 0 <= x < 2^31, halfway cases
// to even: in the AVX2 copy by the conversion that rounds (in the default
// rounding, as the addition of kRoundingShifter does), elsewhere from the
// bits of that sum.
[[gnu::always_inline]] inline I32x8 nearestLanes(F64x8 x) {
#if TOVRAKEL_AVX2_STEPS
    if constexpr (kAvx2) {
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
[[gnu::always_inline]] inline Parts floatParts(const std::uint32_t* bits) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!kAvx2) {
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
    if constexpr (kAvx2) {
        // The fused f * 10^6 + 1.5 * 2^23 is rounded once, from its exact
        // value, to a whole number (its unit in the last place is 1 from 2^23
        // to 2^24, and f * 10^6 < 2^20), halfway cases to even as the addend
        // is even: the float's low 22 bits hold round(f * 10^6).
        constexpr float shifter = 12582912.0f;
        static_assert(shifter == 1.5f * 8388608.0f);
        const __m256 sum =
            _mm256_fmadd_ps((__m256)fraction, _mm256_set1_ps(1e6f), _mm256_set1_ps(shifter));
        return realParts(whole, (I32x8)sum & 0x3fffff, values >> 31);
    }
#endif
    const F64x8 scaled = __builtin_convertvector(fraction, F64x8) * 1e6;
    return realParts(whole, nearestLanes(scaled), values >> 31);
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
[[gnu::always_inline]] inline Parts exactDoubleParts(const std::uint64_t* bits) {
    I64x8 raw;
    std::memcpy(&raw, bits, sizeof raw);
    const F64x8 magnitude = (F64x8)(raw & 0x7fffffffffffffff);
    const I32x8 whole = __builtin_convertvector(magnitude, I32x8);
    const I32x8 negative = halves<true>(raw) >> 31;
#if TOVRAKEL_AVX2_STEPS
    if constexpr (kAvx2) {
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
        return realParts(whole, units, negative);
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
    return realParts(whole, halves(unitBits), negative);
}

#if TOVRAKEL_SSE2_STEPS
// The same, for a group in which a product lies halfway between two whole
// numbers: out of line, as random data almost never has one.
[[gnu::noinline]] inline Parts rareDoubleParts(const std::uint64_t* bits) {
    return exactDoubleParts(bits);
}
#endif

[[gnu::always_inline]] inline Parts doubleParts(const std::uint64_t* bits) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!kAvx2) {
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
            return rareDoubleParts(bits);
        }
        const __m128i whole[2] = {_mm_unpacklo_epi64(wholes[0], wholes[1]),
                                  _mm_unpacklo_epi64(wholes[2], wholes[3])};
        const __m128i fractionUnits[2] = {_mm_unpacklo_epi64(units[0], units[1]),
                                          _mm_unpacklo_epi64(units[2], units[3])};
        return partsOfHalves(whole, fractionUnits, negative);
    }
#endif
    return exactDoubleParts(bits);
}

}  // namespace TOVRAKEL_COPY::number_text
