// The mask of the printable bytes (0x20 to 0x7e) among 64, which the STRINGS
// scan finds its runs in: the SSE2 kernel, and its plain twin, which targets
// without SSE2 use and which the tests hold the kernel to.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scan/copy_namespace.hpp"

namespace TOVRAKEL_COPY {

// Bit i set when byte i of the 64 at `at` is printable.
[[gnu::always_inline]] inline std::uint64_t printableMaskPlain(const unsigned char* at) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        mask |= std::uint64_t{at[i] >= 0x20 && at[i] <= 0x7e} << i;
    }
    return mask;
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline std::uint64_t printableMaskSse2(const unsigned char* at) {
    std::uint64_t mask = 0;
    // Adding 0x60 moves 0x20 to 0x7e, and those bytes alone, to the signed
    // bytes -128 to -34: one compare tests both bounds.
    const __m128i shift = _mm_set1_epi8(0x60);
    const __m128i aboveTilde = _mm_set1_epi8(-33);
    for (int i = 0; i < 4; ++i) {
        __m128i bytes;
        std::memcpy(&bytes, at + 16 * i, sizeof bytes);
        const __m128i printable = _mm_cmpgt_epi8(aboveTilde, _mm_add_epi8(bytes, shift));
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(printable))} << (16 * i);
    }
    return mask;
}
#endif

#if defined(__AVX2__)
// The same test 32 bytes at a time, in the copy built for AVX2.
[[gnu::always_inline]] inline std::uint64_t printableMaskAvx2(const unsigned char* at) {
    std::uint64_t mask = 0;
    const __m256i shift = _mm256_set1_epi8(0x60);
    const __m256i aboveTilde = _mm256_set1_epi8(-33);
    for (int i = 0; i < 2; ++i) {
        __m256i bytes;
        std::memcpy(&bytes, at + 32 * i, sizeof bytes);
        const __m256i printable = _mm256_cmpgt_epi8(aboveTilde, _mm256_add_epi8(bytes, shift));
        mask |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(printable))}
                << (32 * i);
    }
    return mask;
}
#endif

[[gnu::always_inline]] inline std::uint64_t printableMask(const unsigned char* at) {
#if defined(__AVX2__)
    return printableMaskAvx2(at);
#elif defined(__SSE2__)
    return printableMaskSse2(at);
#else
    return printableMaskPlain(at);
#endif
}

}  // namespace TOVRAKEL_COPY
