// Steps on vector lanes that the number formatting takes in each copy:
// quotients by constants in single precision, the halves of 64-bit lanes, a
// step per register, lane-wise equality and comparison.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace TOVRAKEL_COPY::number_text {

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
inline constexpr unsigned kRegisterBytes = kAvx2 ? 32 : 16;

// A 32-byte vector with step applied to each register's worth of its
// lanes, for the steps that GCC does not split into registers itself (it
// makes a comparison of wider vectors into one per lane) or that are
// instructions of one width.
template <typename Vector, typename Step>
[[gnu::always_inline]] inline Vector inRegisters(Vector x, Step step) {
    using Piece [[gnu::vector_size(kRegisterBytes)]] = std::remove_cvref_t<decltype(x[0])>;
    Piece pieces[sizeof x / sizeof(Piece)];
    std::memcpy(pieces, &x, sizeof pieces);
    for (Piece& piece : pieces) {
        piece = step(piece);
    }
    std::memcpy(&x, pieces, sizeof x);
    return x;
}

// All ones in the lanes where x == c.
[[gnu::always_inline]] inline I32x8 equalLanes(I32x8 x, std::int32_t c) {
    return inRegisters(
        x, [c](auto piece) __attribute__((always_inline)) { return decltype(piece)(piece == c); });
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

}  // namespace TOVRAKEL_COPY::number_text
