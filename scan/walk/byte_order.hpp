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

// The value copies of the eight 4-byte values at at, at + 4, ..., at + 28.
template <bool Swap, typename Lanes>
[[gnu::always_inline]] inline void loadLanes(const unsigned char* at, Lanes& lanes) {
    static_assert(sizeof(Lanes) == 32 && sizeof(lanes[0]) == 4);
    std::memcpy(&lanes, at, sizeof lanes);
    if constexpr (Swap) {
#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
        U8x32 bytes;
        std::memcpy(&bytes, &lanes, sizeof bytes);
        bytes = shuffle<3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19, 18, 17, 16, 23,
                        22, 21, 20, 27, 26, 25, 24, 31, 30, 29, 28>(bytes, bytes);
        std::memcpy(&lanes, &bytes, sizeof lanes);
#else
        // By shifts: SSE2 has no byte shuffle, and GCC would move the bytes one by one.
        lanes = (lanes << 24) | ((lanes & 0xff00) << 8) | ((lanes >> 8) & 0xff00) | (lanes >> 24);
#endif
    }
}

}  // namespace TOVRAKEL_COPY
