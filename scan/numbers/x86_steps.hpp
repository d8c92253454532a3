// The numeric steps that both x86 copies take alike, in SSE2 instructions
// (avx2_steps.hpp and sse2_steps.hpp include this).
#pragma once

#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/lane_steps.hpp"

namespace TOVRAKEL_COPY::number_text {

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

}  // namespace TOVRAKEL_COPY::number_text
