// The numeric steps that both x86 copies take alike, each in the
// instruction of its copy's width: that of AVX2's 32-byte registers or of
// SSE2's 16-byte ones (avx2_steps.hpp and sse2_steps.hpp include this).
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/lane_steps.hpp"

// The x86 instruction `name` at the copy's width (_mm256_name or _mm_name),
// on its integer registers.
#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
#define TOVRAKEL_X86_STEP(name) _mm256_##name
#else
#define TOVRAKEL_X86_STEP(name) _mm_##name
#endif

namespace TOVRAKEL_COPY::number_text {

// An integer register as the instructions take it (__m256i or __m128i).
using X86Register [[gnu::vector_size(kRegisterBytes), gnu::may_alias]] = long long;

// The high 8 bytes of v at `to`, which need not be aligned: one movhpd.
[[gnu::always_inline]] inline void storeHigh(char* to, __m128i v) {
    const double high = _mm_castsi128_pd(v)[1];
    std::memcpy(to, &high, sizeof high);
}

// A factor of a product of 16-bit lanes hidden from GCC, which makes a
// product by a constant into shifts and adds, up to five instructions for
// one. (Clang keeps the product, and checks the size of an asm operand
// before it knows that the function has AVX registers.)
[[gnu::always_inline]] inline void hideFactor([[maybe_unused]] HalfRegister& factor) {
#if !defined(__clang__)
    __asm__("" : "+x"(factor));
#endif
}

// (a * B) >> 16 in each 16-bit lane: pmulhuw, which the compilers do not
// find on their own.
template <std::uint16_t B>
[[gnu::always_inline]] inline HalfRegister highProduct(HalfRegister a) {
    return (HalfRegister)TOVRAKEL_X86_STEP(mulhi_epu16)((X86Register)a, (X86Register)kEach<B>);
}

// (x mod 2^16) * B in each 32-bit lane, for x mod 2^16 and B below 2^15:
// pairs of 16-bit lanes B and 0, the product of x's low half with B plus
// that of its high half with 0 (pmaddwd).
template <std::int16_t B, typename Piece>
[[gnu::always_inline]] inline Piece shortProduct(Piece x) {
    constexpr Piece factors = Piece{} + B;
    return (Piece)TOVRAKEL_X86_STEP(madd_epi16)((X86Register)x, (X86Register)factors);
}

// The 32-bit lanes of x and y as 16-bit lanes, each saturated (packssdw),
// on 16 bytes at a time: x0-x3, y0-y3, then x4-x7, y4-y7 with AVX2.
[[gnu::always_inline]] inline ShortRegister packSaturated(IntRegister x, IntRegister y) {
    return (ShortRegister)TOVRAKEL_X86_STEP(packs_epi32)((X86Register)x, (X86Register)y);
}
// The same for lanes below 2^15.
[[gnu::always_inline]] inline HalfRegister packLanes(IntRegister x, IntRegister y) {
    return (HalfRegister)packSaturated(x, y);
}

// 32-bit lanes a_i | b_i << 16 of 16-bit lanes in packLanes' order: those
// that came from x (punpcklwd), or from y (punpckhwd).
[[gnu::always_inline]] inline UIntRegister unpackLow(HalfRegister a, HalfRegister b) {
    return (UIntRegister)TOVRAKEL_X86_STEP(unpacklo_epi16)((X86Register)a, (X86Register)b);
}
[[gnu::always_inline]] inline UIntRegister unpackHigh(HalfRegister a, HalfRegister b) {
    return (UIntRegister)TOVRAKEL_X86_STEP(unpackhi_epi16)((X86Register)a, (X86Register)b);
}

}  // namespace TOVRAKEL_COPY::number_text
