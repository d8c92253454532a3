// The plain copy's steps of the string scan (string_steps.hpp): the mask of
// the printable bytes among 32 a byte at a time, and the lowest set bit of a
// mask.
#pragma once

#include <bit>
#include <cstdint>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/strings/printable_plain.hpp"

namespace TOVRAKEL_COPY {

// Bit i set when byte i of the 32 at `at` is printable.
[[gnu::always_inline]] inline std::uint32_t printableMask32(const unsigned char* at) {
    return printableMask32Plain(at);
}

namespace string_runs_detail {

// The lowest set bit of a mask, any bit position when it is 0. A count of
// trailing zeros may leave a zero mask undefined, and ruling it out costs
// less than the test for it.
[[gnu::always_inline]] inline std::uint32_t lowest(std::uint64_t mask) {
    return static_cast<std::uint32_t>(std::countr_zero(mask | std::uint64_t{1} << 63));
}

}  // namespace string_runs_detail

}  // namespace TOVRAKEL_COPY
