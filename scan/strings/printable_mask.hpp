// The mask of the printable bytes (0x20 to 0x7e) among 64, which the STRINGS
// scan finds its runs in, and among 32 (the copy's printableMask32,
// string_steps.hpp), which it finds a run's start in; and their plain twins,
// which the tests hold the copies' kernels to.
#pragma once

#include <cstdint>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/strings/printable_plain.hpp"
#include "scan/strings/string_steps.hpp"

namespace TOVRAKEL_COPY {

// Bit i set when byte i of the 64 at `at` is printable.
[[gnu::always_inline]] inline std::uint64_t printableMask(const unsigned char* at) {
    return printableMask32(at) | std::uint64_t{printableMask32(at + 32)} << 32;
}

}  // namespace TOVRAKEL_COPY
