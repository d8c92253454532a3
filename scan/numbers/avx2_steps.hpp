// The AVX2 copy's numeric steps, on 32-byte registers with AVX2's and FMA's
// instructions (copy_steps.hpp): the halves of 64-bit lanes, magnitudes, the
// rounded units of fractions, the parts of doubles, quotients by 1000 and
// the hex digits of offsets; those that both x86 copies take alike are in
// x86_steps.hpp.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/numbers/x86_steps.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

static_assert(kRegisterBytes == 32);

// The low (or High) 32 bits of eight 64-bit lanes: halves of records 0, 1,
// 4, 5 | 2, 3, 6, 7, put in order by 64-bit lanes.
template <bool High = false>
[[gnu::always_inline]] inline I32x8 halves(I64x8 x) {
    __m256 quarters[2];
    std::memcpy(quarters, &x, sizeof quarters);
    const __m256 picked = _mm256_shuffle_ps(quarters[0], quarters[1], High ? 0xdd : 0x88);
    return (I32x8)_mm256_permute4x64_epi64((__m256i)picked, 0xd8);
}

// |values| of integers other than -2^31, negative = values >> 31.
[[gnu::always_inline]] inline I32x8 magnitudes(I32x8 values, I32x8) {
    return (I32x8)_mm256_abs_epi32((__m256i)values);
}

// round(f * 10^6) of fractions 0 <= f < 1 of floats. The fused f * 10^6 +
// 1.5 * 2^23 is rounded once, from its exact value, to a whole number (its
// unit in the last place is 1 from 2^23 to 2^24, and f * 10^6 < 2^20),
// halfway cases to even as the addend is even: the float's low 22 bits hold
// round(f * 10^6).
[[gnu::always_inline]] inline I32x8 floatUnits(F32x8 fraction) {
    constexpr float shifter = 0x1.8p23f;
    static_assert(shifter >= 0x1p23f && shifter + 0x1p20f < 0x1p24f);
    const __m256 sum =
        _mm256_fmadd_ps((__m256)fraction, _mm256_set1_ps(1e6f), _mm256_set1_ps(shifter));
    return (I32x8)sum & 0x3fffff;
}

// The parts of eight doubles of magnitude below 2^31, in one rounding. The
// fused |v| * 10^6 + 1.5 * 2^52 is rounded once, from its exact value, to a
// whole number (its unit in the last place is 1 from 2^52 to 2^53: |v| *
// 10^6 < 2^31 * 10^6 < 2^51), halfway cases to even; as the addend is even,
// its bits hold N = round(|v| * 10^6), halfway cases to even, in their low
// 51. N - w * 10^6 = round((|v| - w) * 10^6) (w * 10^6 is even, so ties go
// the same way), at most 10^6, worked out modulo 2^32. True: every group
// takes this way.
[[gnu::always_inline]] inline bool quickDoubleParts(const std::uint64_t* bits, Parts& parts) {
    I64x8 raw;
    std::memcpy(&raw, bits, sizeof raw);
    const F64x8 magnitude = (F64x8)(raw & 0x7fffffffffffffff);
    const I32x8 whole = __builtin_convertvector(magnitude, I32x8);
    __m256d fours[2];
    std::memcpy(fours, &magnitude, sizeof fours);
    __m256d sums[2];
    for (unsigned k = 0; k < 2; ++k) {
        sums[k] = _mm256_fmadd_pd(fours[k], _mm256_set1_pd(1e6), _mm256_set1_pd(kRoundingShifter));
    }
    I64x8 sumBits;
    std::memcpy(&sumBits, sums, sizeof sumBits);
    const I32x8 units = (I32x8)((U32x8)halves(sumBits) - (U32x8)whole * 1000000u);
    parts = realParts(whole, units, halves<true>(raw) >> 31);
    return true;
}

// floor(w / 1000) in each lane (kThousandth): x86 multiplies the even 32-bit
// lanes into 64 bits (pmuludq), so the odd ones are shifted down to them
// first, and their quotients come from the top halves of their products.
[[gnu::always_inline]] inline IntRegister thousandths(UIntRegister w) {
    const __m256i factor = (__m256i)(I64x4{} + kThousandth);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32((__m256i)w, factor), 38);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64((__m256i)w, 32), factor);
    return (IntRegister)_mm256_blend_epi32(even, _mm256_srli_epi64(odd, 6), 0xaa);
}

// The four hex digits of the low 16 bits of each lane as ASCII, the most
// significant in the lowest byte: two byte shuffles, one spreads each lane's two
// bytes to the bytes of their digits, one looks the digits up.
[[gnu::always_inline]] inline U32x8 fourDigitLanes(U32x8 x) {
    const __m256i spread = _mm256_shuffle_epi8(
        (__m256i)x, _mm256_setr_epi8(1, 1, 0, 0, 5, 5, 4, 4, 9, 9, 8, 8, 13, 13, 12, 12, 1, 1, 0, 0,
                                     5, 5, 4, 4, 9, 9, 8, 8, 13, 13, 12, 12));
    const U32x8 bytes = (U32x8)spread;
    const U32x8 nibbles = ((bytes >> 4) & 0x000f000f) | (bytes & 0x0f000f00);
    return (U32x8)_mm256_shuffle_epi8(
        _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e',
                         'f', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd',
                         'e', 'f'),
        (__m256i)nibbles);
}

}  // namespace TOVRAKEL_COPY::number_text
