// Which bytes are printable (0x20 to 0x7e), one at a time and as the plain
// masks of 32 and 64 bytes: the plain copy's steps, and the twins that the
// tests hold every copy's kernels to.
#pragma once

#include <cstdint>

#include "scan/dispatch/copy_namespace.hpp"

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

}  // namespace TOVRAKEL_COPY
