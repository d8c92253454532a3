// The baseline x86 copy's steps of the string scan (string_steps.hpp): the
// mask of the printable bytes among 32 in two compares of 16, and the lowest
// set bit of a mask.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"

namespace TOVRAKEL_COPY {

// Bit i set when byte i of the 16 at `at` is printable. Adding 0x60 moves
// 0x20 to 0x7e, and those bytes alone, to the signed bytes -128 to -34: one
// compare tests both bounds.
[[gnu::always_inline]] inline std::uint32_t printableMask16(const unsigned char* at) {
    __m128i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const __m128i printable =
        _mm_cmpgt_epi8(_mm_set1_epi8(-33), _mm_add_epi8(bytes, _mm_set1_epi8(0x60)));
    return static_cast<std::uint16_t>(_mm_movemask_epi8(printable));
}

// The same for the 32 at `at`.
[[gnu::always_inline]] inline std::uint32_t printableMask32(const unsigned char* at) {
    return printableMask16(at) | printableMask16(at + 16) << 16;
}

namespace string_runs_detail {

// The lowest set bit of a mask, any bit position when it is 0. Without BMI
// the processor's count leaves a zero mask undefined, and ruling it out
// costs less than the test for it.
[[gnu::always_inline]] inline std::uint32_t lowest(std::uint64_t mask) {
    return static_cast<std::uint32_t>(std::countr_zero(mask | std::uint64_t{1} << 63));
}

}  // namespace string_runs_detail

}  // namespace TOVRAKEL_COPY
