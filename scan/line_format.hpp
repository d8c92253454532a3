// The offset at the start of a report line. putOffset returns the end of
// what it wrote and scribbles up to 8 bytes past it, which the caller's
// reserve covers.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

// The digits are assembled in 64-bit registers and stored whole, in the
// byte order of a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace line_format {

inline constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 256; ++i) {
        pairs[2 * i] = digits[i >> 4];
        pairs[2 * i + 1] = digits[i & 15];
    }
    return pairs;
}();

// The hex digits of every offset that shares all but its lowest byte with
// `offset`: all of them but the last two, placed as they are printed, and
// their count ("%04x": at least four). Offsets come in ascending order, so
// one is computed for each 256 offsets and reused.
struct HexBlock {
    std::uint32_t block = ~std::uint32_t{0};  // offset >> 8; none yet
    std::uint64_t leading = 0;
    unsigned lastShift = 0;  // where the last two digits go, in bits
    std::size_t digits = 0;
};

inline HexBlock hexBlock(std::uint32_t offset) {
    HexBlock hex;
    hex.block = offset >> 8;
    // One nibble a byte, least significant first, then to ASCII digits all at once.
    std::uint64_t x = offset;
    x = ((x & 0xffff0000) << 16) | (x & 0xffff);
    x = ((x & 0x0000ff000000ff00) << 8) | (x & 0x000000ff000000ff);
    x = ((x & 0x00f000f000f000f0) << 4) | (x & 0x000f000f000f000f);
    const std::uint64_t aboveNine = ((x + 0x0606060606060606) >> 4) & 0x0101010101010101;
    x += 0x3030303030303030 + aboveNine * ('a' - '0' - 10);
    const unsigned digits = std::max(4u, (std::bit_width(offset) + 3) / 4);
    hex.digits = digits;
    hex.lastShift = 8 * (digits - 2);
    // Most significant digit first, without the leading zeros beyond the
    // width; the last two digits are left to each offset.
    x = __builtin_bswap64(x) >> (8 * (8 - digits));
    hex.leading = x & ~(std::uint64_t{0xffff} << hex.lastShift);
    return hex;
}

// "%04x: "
inline char* putOffset(char* at, HexBlock& hex, std::uint32_t offset) {
    if ((offset >> 8) != hex.block) {
        hex = hexBlock(offset);
    }
    std::uint16_t last;
    std::memcpy(&last, kHexPairs.data() + 2 * (offset & 0xff), 2);
    const std::uint64_t x = hex.leading | (std::uint64_t{last} << hex.lastShift);
    std::memcpy(at, &x, 8);
    std::memcpy(at + hex.digits, ": ", 2);
    return at + hex.digits + 2;
}

}  // namespace line_format
