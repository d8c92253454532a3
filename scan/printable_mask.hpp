// The mask of the printable bytes (0x20 to 0x7e) among 64, which the STRINGS
// scan finds its runs in: the SSE2 kernel, and its plain twin, which targets
// without SSE2 use and which the tests hold the kernel to.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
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
    const __m128i belowSpace = _mm_set1_epi8(0x1f);
    const __m128i delete_ = _mm_set1_epi8(0x7f);
    for (int i = 0; i < 4; ++i) {
        __m128i bytes;
        std::memcpy(&bytes, at + 16 * i, sizeof bytes);
        // As signed bytes, 0x80 to 0xff are negative and fail the lower bound.
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_));
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(printable))} << (16 * i);
    }
    return mask;
}
#endif

[[gnu::always_inline]] inline std::uint64_t printableMask(const unsigned char* at) {
#if defined(__SSE2__)
    return printableMaskSse2(at);
#else
    return printableMaskPlain(at);
#endif
}

}  // namespace TOVRAKEL_COPY
