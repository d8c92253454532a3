// The AVX2 copy's steps of the string scan (string_steps.hpp): the mask of
// the printable bytes among 32 in one compare, and the lowest set bit of a
// mask by BMI's count.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"

namespace TOVRAKEL_COPY {

// Bit i set when byte i of the 32 at `at` is printable: the baseline's
// test of 16 bytes (sse2_string_steps.hpp) on all 32 at once.
[[gnu::always_inline]] inline std::uint32_t printableMask32(const unsigned char* at) {
    __m256i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const __m256i printable =
        _mm256_cmpgt_epi8(_mm256_set1_epi8(-33), _mm256_add_epi8(bytes, _mm256_set1_epi8(0x60)));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(printable));
}

namespace string_runs_detail {

// The lowest set bit of a mask, any bit position when it is 0: BMI's count
// gives 64 for it.
[[gnu::always_inline]] inline std::uint32_t lowest(std::uint64_t mask) {
    return static_cast<std::uint32_t>(std::countr_zero(mask));
}

}  // namespace string_runs_detail

}  // namespace TOVRAKEL_COPY
