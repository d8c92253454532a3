// Decimal digits in vector lanes: products and quotients of 16-bit lanes,
// four digits of a number below 10^4 at once, where a number's text starts,
// and the split of an integer part into the chunks that its digits come from.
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

// The digit steps work in 16-bit lanes, 16 numbers below 10^4 to a 32-byte
// vector, with the high half of a product of 16 bits: one instruction on
// x86 (pmulhuw), which the compilers do not find on their own. The numbers
// come from 32-bit lanes, whose products on x86 are of 16-bit halves
// (pmaddwd) or of every other lane into 64 bits (pmuludq): its product of
// 32-bit lanes (pmulld) takes twice as long.

// A register of 16-bit lanes, each B.
template <std::uint16_t B>
inline constexpr auto kEach = [] {
    using Piece [[gnu::vector_size(kRegisterBytes)]] = std::uint16_t;
    return Piece{} + B;
}();

// (a * B) >> 16 in each 16-bit lane. B is a constant, which the compilers
// load whole; a vector of copies of a variable they build lane by lane.
template <std::uint16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes highProducts(Lanes a) {
    return inRegisters(
        a, [](auto piece) __attribute__((always_inline)) {
            using Piece = decltype(piece);
#if TOVRAKEL_AVX2_STEPS
            if constexpr (kAvx2) {
                return (Piece)_mm256_mulhi_epu16((__m256i)piece, (__m256i)kEach<B>);
            }
#endif
#if TOVRAKEL_SSE2_STEPS
            if constexpr (!kAvx2) {
                return (Piece)_mm_mulhi_epu16((__m128i)piece, (__m128i)kEach<B>);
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
template <std::uint16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes lowProducts(Lanes a) {
    return inRegisters(
        a, [](auto piece) __attribute__((always_inline)) {
            auto factor = kEach<B>;
#if !defined(__clang__) && TOVRAKEL_SSE2_STEPS
            __asm__("" : "+x"(factor));
#endif
            return piece * factor;
        });
}

// (x mod 2^16) * B in each 32-bit lane, for x mod 2^16 below 2^15 and B
// below 2^15: the bits of x above its low 16 go into no product.
template <std::int16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes shortProducts(Lanes x) {
    return inRegisters(
        x, [](auto piece) __attribute__((always_inline)) {
            using Piece = decltype(piece);
            // Pairs of 16-bit lanes B and 0: the product of x's low half with B
            // plus that of its high half with 0.
            constexpr Piece factors = Piece{} + B;
#if TOVRAKEL_AVX2_STEPS
            if constexpr (kAvx2) {
                return (Piece)_mm256_madd_epi16((__m256i)piece, (__m256i)factors);
            }
#endif
#if TOVRAKEL_SSE2_STEPS
            if constexpr (!kAvx2) {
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

template <typename Lanes>
[[gnu::always_inline]] inline auto thousandths(Lanes w) {
    using Quotients = std::conditional_t<sizeof(Lanes) == sizeof(I32x8), I32x8, I32x4>;
#if TOVRAKEL_AVX2_STEPS
    if constexpr (kAvx2) {
        const __m256i factor = (__m256i)(I64x4{} + kThousandth);
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32((__m256i)w, factor), 38);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64((__m256i)w, 32), factor);
        // The odd quotients from the top halves of their lanes' products.
        return (Quotients)_mm256_blend_epi32(even, _mm256_srli_epi64(odd, 6), 0xaa);
    }
#endif
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!kAvx2) {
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
[[gnu::always_inline]] inline U16x16 packLanes(I32x8 x, I32x8 y) {
#if TOVRAKEL_AVX2_STEPS
    if constexpr (kAvx2) {
        return (U16x16)_mm256_packs_epi32((__m256i)x, (__m256i)y);
    }
#endif
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!kAvx2) {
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
[[gnu::always_inline]] inline void unpackLanes(U16x16 a, U16x16 b, U32x8& x, U32x8& y) {
#if TOVRAKEL_AVX2_STEPS
    if constexpr (kAvx2) {
        x = (U32x8)_mm256_unpacklo_epi16((__m256i)a, (__m256i)b);
        y = (U32x8)_mm256_unpackhi_epi16((__m256i)a, (__m256i)b);
        return;
    }
#endif
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!kAvx2) {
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
template <typename Lanes>
[[gnu::always_inline]] inline Lanes digitPairs(Lanes p) {
    return (p << 8) - lowProducts<2559>(highProducts<kTenth>(p));
}

// The numbers below 10^4 of x and of y as four digits each (0 to 9, not yet
// ASCII) in a 32-bit lane, the most significant in the lowest byte: their
// hundreds and the rest, below 100 each, then the digit pairs of those.
[[gnu::always_inline]] inline void fourDigits(I32x8 x, I32x8 y, U32x8& xDigits, U32x8& yDigits) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (!kAvx2) {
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
            const U16x8 hundreds = highProducts<kHundredth>(values) >> 3;
            const U16x8 rest = values - lowProducts<100>(hundreds);
            const __m128i high = (__m128i)digitPairs(hundreds);
            const __m128i low = (__m128i)digitPairs(rest);
            xOut[h] = _mm_unpacklo_epi16(high, low);
            yOut[h] = _mm_unpackhi_epi16(high, low);
        }
        std::memcpy(&xDigits, xOut, sizeof xDigits);
        std::memcpy(&yDigits, yOut, sizeof yDigits);
        return;
    }
#endif
    const U16x16 values = packLanes(x, y);
    const U16x16 hundreds = highProducts<kHundredth>(values) >> 3;
    const U16x16 rest = values - lowProducts<100>(hundreds);
    unpackLanes(digitPairs(hundreds), digitPairs(rest), xDigits, yDigits);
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
template <bool EightDigits, bool Real, unsigned G>
[[gnu::always_inline]] inline void startLanes(const U32x8 (&whole)[G], const I32x8 (&thousands)[G],
                                              const I32x8 (&top)[G], I32x8 (&start)[G]) {
    constexpr int less = Real ? 1 : 0;
#if TOVRAKEL_AVX2_STEPS
    if constexpr (kAvx2 && G == 2) {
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
template <unsigned G>
[[gnu::always_inline]] inline void lastTwoRows(const I32x8 (&lastTwo)[G], U32x8& row,
                                               U32x8& partnerRow) {
#if TOVRAKEL_SSE2_STEPS
    if constexpr (G == 1 && !kAvx2) {
        // The eight numbers of one group fill one SSE register.
        __m128i lastTwos[2];
        std::memcpy(lastTwos, &lastTwo[0], sizeof lastTwos);
        const __m128i pairs =
            (__m128i)(digitPairs((U16x8)_mm_packs_epi32(lastTwos[0], lastTwos[1])) + 0x3030);
        const __m128i newlines = _mm_set1_epi16('\n');
        const __m128i words[2] = {_mm_unpacklo_epi16(pairs, newlines),
                                  _mm_unpackhi_epi16(pairs, newlines)};
        std::memcpy(&row, words, sizeof words);
        return;
    }
#endif
    const U16x16 pairs =
        digitPairs(packLanes(lastTwo[0], G == 2 ? lastTwo[G - 1] : I32x8{})) + 0x3030;
    unpackLanes(pairs, U16x16{} + '\n', row, partnerRow);
}

// The integer parts w = whole - carry of N vectors of lanes, and their
// thousands (w / 1000), top (w / 10^7), middle ((w / 1000) mod 10^4) and
// lastThree (ten times w mod 1000), each step for all N in turn.
template <typename Lanes, typename Signed, unsigned N>
[[gnu::always_inline]] inline void splitWhole(Lanes (&whole)[N], const Lanes (&carry)[N],
                                              Signed (&thousands)[N], Signed (&top)[N],
                                              Signed (&middle)[N], Signed (&lastThree)[N]) {
    using Halves = std::conditional_t<sizeof(Lanes) == sizeof(U16x16), U16x16, U16x8>;
    for (unsigned n = 0; n < N; ++n) {
        whole[n] -= carry[n];
        thousands[n] = thousandths(whole[n]);
    }
    for (unsigned n = 0; n < N; ++n) {
        top[n] = floorQuotients<10000, 2147484>(thousands[n]);  // w <= 2^31
        middle[n] = thousands[n] - shortProducts<10000>(top[n]);
    }
    // w mod 1000 in the low 16 bits of each lane, worked out modulo 2^16.
    for (unsigned n = 0; n < N; ++n) {
        const Halves rest = (Halves)whole[n] - lowProducts<1000>((Halves)thousands[n]);
        lastThree[n] = shortProducts<10>((Signed)rest);
    }
}

}  // namespace TOVRAKEL_COPY::number_text
