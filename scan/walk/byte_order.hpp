// Byte order: the value copy of a numeric scan, one value at a time or eight
// 4-byte values in vector lanes, reversed when the data is big-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

// Values are read, and the report's text is assembled in wide registers and
// stored whole, in the byte order of a little-endian machine; the build
// refuses big-endian targets.
static_assert(std::endian::native == std::endian::little);

namespace TOVRAKEL_COPY {

[[gnu::always_inline]] inline void reverse4(unsigned char* group) {
    std::swap(group[0], group[3]);
    std::swap(group[1], group[2]);
}

[[gnu::always_inline]] inline void reverse8(unsigned char* group) {
    std::swap(group[0], group[7]);
    std::swap(group[1], group[6]);
    std::swap(group[2], group[5]);
    std::swap(group[3], group[4]);
}

// The value copy at `at`: copied out of the data, reversed when Swap is set.
template <typename Bits, bool Swap>
[[gnu::always_inline]] inline Bits valueCopy(const unsigned char* at) {
    unsigned char copy[sizeof(Bits)];
    std::memcpy(copy, at, sizeof copy);
    if constexpr (Swap) {
        if constexpr (sizeof(Bits) == 4) {
            reverse4(copy);
        } else {
            reverse8(copy);
        }
    }
    Bits bits;
    std::memcpy(&bits, copy, sizeof bits);
    return bits;
}

}  // namespace TOVRAKEL_COPY
