// The mask of the printable bytes (0x20 to 0x7e) among 64, which the STRINGS
// scan finds its runs in, and among 32, which it finds a run's start in: the
// SSE2 kernels, and their plain twins, which targets without SSE2 use and
// which the tests hold the kernels to.
#pragma once

#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"

#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
#include <immintrin.h>
#elif TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2
#include <emmintrin.h>
#endif

namespace TOVRAKEL_COPY {

[[gnu::always_inline]] inline bool isPrintable(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7e;
}

// Bit i set when byte i of the 32 at `at` is printable.
[[gnu::always_inline]] inline std::uint32_t printableMask32Plain(const unsigned char* at) {
    std::uint32_t mask = 0;
    for (int i = 0; i < 32; ++i) {
        mask |= std::uint32_t{isPrintable(at[i])} << i;
    }
    return mask;
}

// The same for the 64 at `at`, from its two halves.
[[gnu::always_inline]] inline std::uint64_t printableMaskPlain(const unsigned char* at) {
    return printableMask32Plain(at) | std::uint64_t{printableMask32Plain(at + 32)} << 32;
}

#if TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2
// Bit i set when byte i of the 16 at `at` is printable. Adding 0x60 moves 0x20 to 0x7e, and those
// bytes alone, to the signed bytes -128 to -34: one compare tests both bounds.
[[gnu::always_inline]] inline std::uint32_t printableMask16Sse2(const unsigned char* at) {
    __m128i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const __m128i printable =
        _mm_cmpgt_epi8(_mm_set1_epi8(-33), _mm_add_epi8(bytes, _mm_set1_epi8(0x60)));
    return static_cast<std::uint16_t>(_mm_movemask_epi8(printable));
}

[[gnu::always_inline]] inline std::uint32_t printableMask32Sse2(const unsigned char* at) {
    return printableMask16Sse2(at) | printableMask16Sse2(at + 16) << 16;
}
#endif

#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
// The same test 32 bytes at a time, in the copy built for AVX2.
[[gnu::always_inline]] inline std::uint32_t printableMask32Avx2(const unsigned char* at) {
    __m256i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const __m256i printable =
        _mm256_cmpgt_epi8(_mm256_set1_epi8(-33), _mm256_add_epi8(bytes, _mm256_set1_epi8(0x60)));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(printable));
}
#endif

[[gnu::always_inline]] inline std::uint32_t printableMask32(const unsigned char* at) {
#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
    return printableMask32Avx2(at);
#elif TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2
    return printableMask32Sse2(at);
#else
    return printableMask32Plain(at);
#endif
}

// Bit i set when byte i of the 64 at `at` is printable.
[[gnu::always_inline]] inline std::uint64_t printableMask(const unsigned char* at) {
    return printableMask32(at) | std::uint64_t{printableMask32(at + 32)} << 32;
}

}  // namespace TOVRAKEL_COPY
