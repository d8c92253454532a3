// Byte-order operations on a numeric scan's value copy.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

inline void reverse4(unsigned char* group) {
    std::swap(group[0], group[3]);
    std::swap(group[1], group[2]);
}

inline void reverse8(unsigned char* group) {
    std::swap(group[0], group[7]);
    std::swap(group[1], group[6]);
    std::swap(group[2], group[5]);
    std::swap(group[3], group[4]);
}

// The bytes taken as a little-endian number, whatever the host's byte order.
template <typename Unsigned>
Unsigned readLittle(const unsigned char* bytes) {
    Unsigned value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        Unsigned swapped = 0;
        for (unsigned i = 0; i < sizeof value; ++i) {
            swapped = static_cast<Unsigned>(swapped << 8) | ((value >> (8 * i)) & 0xff);
        }
        value = swapped;
    }
    return value;
}
