// The baseline x86 copy's numeric steps, on 16-byte registers with SSE2's
// instructions (copy_steps.hpp): the halves of 64-bit lanes, magnitudes, the
// rounded units of fractions, the parts of doubles, quotients by 1000 and
// the hex digits of offsets; those that both x86 copies take alike are in
// x86_steps.hpp.
// Its steps stay in SSE registers: GCC keeps a copy of each vector wider
// than them on the stack.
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

static_assert(kRegisterBytes == 16);

// The low (or High) 32 bits of eight 64-bit lanes, in two shuffles of SSE
// registers: GCC makes this shuffle of 32-byte vectors into moves through
// memory, a lane at a time.
template <bool High = false>
[[gnu::always_inline]] inline I32x8 halves(I64x8 x) {
    constexpr int pick = High ? 0xdd : 0x88;  // lanes 1 and 3 of each operand, or 0 and 2
    __m128 quarters[4];
    std::memcpy(quarters, &x, sizeof quarters);
    const __m128 picked[2] = {_mm_shuffle_ps(quarters[0], quarters[1], pick),
                              _mm_shuffle_ps(quarters[2], quarters[3], pick)};
    I32x8 lanes;
    std::memcpy(&lanes, picked, sizeof lanes);
    return lanes;
}

// |values| of integers other than -2^31, negative = values >> 31.
[[gnu::always_inline]] inline I32x8 magnitudes(I32x8 values, I32x8 negative) {
    return (values ^ negative) - negative;
}

// round(f * 10^6) of fractions 0 <= f < 1 of floats: the product is exact in
// doubles (24 significant bits times the 14 of 15625), and the conversion
// rounds it, halfway cases to even. Each conversion fills the low half of a
// register.
[[gnu::always_inline]] inline I32x8 floatUnits(F32x8 fraction) {
    const __m128d million = _mm_set1_pd(1e6);
    __m128 fs[2];
    std::memcpy(fs, &fraction, sizeof fs);
    __m128i units[2];
    for (unsigned h = 0; h < 2; ++h) {
        const __m128i low = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(fs[h]), million));
        const __m128i high =
            _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(fs[h], fs[h])), million));
        units[h] = _mm_unpacklo_epi64(low, high);
    }
    I32x8 lanes;
    std::memcpy(&lanes, units, sizeof lanes);
    return lanes;
}

// The parts of eight doubles of magnitude below 2^31 from rounded products,
// unless a product lies halfway between two whole numbers: false then. The
// rounded product p = fl(f * 10^6) of a fraction f is within half its unit
// in the last place u of the exact product P. Rounded to a whole number n
// (halfway cases to even, by the conversion), p lies off n by a multiple of
// u (at most 2^-33), as 1/2 is one; so where p - n is not +-1/2 it is
// within 1/2 - u of n, P within 1/2 - u/2, and n = round(P).
[[gnu::always_inline]] inline bool quickDoubleParts(const std::uint64_t* bits, Parts& parts) {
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
        return (IntRegister)_mm_srai_epi32(
            _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0xdd)), 31);
    };
    const IntRegister negative[2] = {signs(raw[0], raw[1]), signs(raw[2], raw[3])};
    if (__builtin_expect(_mm_movemask_pd(_mm_cmpeq_pd(offBy, _mm_set1_pd(0.5))) != 0, 0)) {
        return false;
    }
    const IntRegister whole[2] = {(IntRegister)_mm_unpacklo_epi64(wholes[0], wholes[1]),
                                  (IntRegister)_mm_unpacklo_epi64(wholes[2], wholes[3])};
    const IntRegister fractionUnits[2] = {(IntRegister)_mm_unpacklo_epi64(units[0], units[1]),
                                          (IntRegister)_mm_unpacklo_epi64(units[2], units[3])};
    parts = registerParts(whole, fractionUnits, negative);
    return true;
}

// floor(w / 1000) in each lane (kThousandth): x86 multiplies the even 32-bit
// lanes into 64 bits (pmuludq), so the odd ones are shifted down to them
// first.
[[gnu::always_inline]] inline IntRegister thousandths(UIntRegister w) {
    using I64x2 [[gnu::vector_size(16)]] = std::int64_t;
    const __m128i factor = (__m128i)(I64x2{} + kThousandth);
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32((__m128i)w, factor), 38);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64((__m128i)w, 32), factor), 38);
    return (IntRegister)_mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// The four hex digits of the low 16 bits of each lane as ASCII, the most
// significant in the lowest byte, all eight lanes in one register.
[[gnu::always_inline]] inline U32x8 fourDigitLanes(U32x8 x) {
    // The eight low halves in one register (sign-extended, so that the
    // saturating pack keeps them), their bytes swapped, the nibbles
    // spread by interleaving the high ones with the low ones.
    __m128i halves[2];
    std::memcpy(halves, &x, sizeof halves);
    const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(halves[0], 16), 16),
                                           _mm_srai_epi32(_mm_slli_epi32(halves[1], 16), 16));
    const __m128i swapped = _mm_or_si128(_mm_slli_epi16(packed, 8), _mm_srli_epi16(packed, 8));
    const __m128i low = _mm_set1_epi8(0x0f);
    const __m128i highNibbles = _mm_and_si128(_mm_srli_epi16(swapped, 4), low);
    const __m128i lowNibbles = _mm_and_si128(swapped, low);
    __m128i digits[2] = {_mm_unpacklo_epi8(highNibbles, lowNibbles),
                         _mm_unpackhi_epi8(highNibbles, lowNibbles)};
    for (__m128i& d : digits) {
        const __m128i letters =
            _mm_and_si128(_mm_cmpgt_epi8(d, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
        d = _mm_add_epi8(_mm_add_epi8(d, _mm_set1_epi8('0')), letters);
    }
    U32x8 text;
    std::memcpy(&text, digits, sizeof text);
    return text;
}

}  // namespace TOVRAKEL_COPY::number_text
