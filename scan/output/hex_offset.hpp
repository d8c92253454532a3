// The offset at the start of every report line, "%04x: ": the rule for its
// count of digits, its encoder one offset at a time for the lines of text
// runs, and the count of digits of eight offsets in vector lanes for the
// numeric lines (whose hex digits are a step of each copy's own,
// fourDigitLanes in scan/numbers/).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/byte_order.hpp"

namespace TOVRAKEL_COPY::hex_offset {

// "%04x": the offset's significant hex digits, never fewer than four.
inline constexpr unsigned digitCount(std::uint32_t offset) {
    return std::max(4u, (static_cast<unsigned>(std::bit_width(offset)) + 3) / 4);
}

// One offset at a time.

inline constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 256; ++i) {
        pairs[2 * i] = digits[i >> 4];
        pairs[2 * i + 1] = digits[i & 15];
    }
    return pairs;
}();

// The hex digits of the offsets that share all but their lowest byte with
// `offset`, placed as they are printed, and their count; the last two are
// each offset's own. Offsets come in ascending order, so one is computed for
// each 256 offsets and reused.
struct HexBlock {
    std::uint32_t block = ~std::uint32_t{0};  // offset >> 8; none yet
    std::uint64_t text = 0;                   // the digits, most significant in the lowest byte
    std::size_t digits = 0;
};

// The eight hex digits of `offset`, leading zeros too, the most significant
// in the lowest byte: one nibble a byte, least significant first, then to
// ASCII digits all at once.
[[gnu::always_inline]] inline std::uint64_t eightDigits(std::uint32_t offset) {
    std::uint64_t x = offset;
    x = ((x & 0xffff0000) << 16) | (x & 0xffff);
    x = ((x & 0x0000ff000000ff00) << 8) | (x & 0x000000ff000000ff);
    x = ((x & 0x00f000f000f000f0) << 4) | (x & 0x000f000f000f000f);
    const std::uint64_t aboveNine = ((x + 0x0606060606060606) >> 4) & 0x0101010101010101;
    x += 0x3030303030303030 + aboveNine * ('a' - '0' - 10);
    return __builtin_bswap64(x);
}

[[gnu::always_inline]] inline HexBlock hexBlock(std::uint32_t offset) {
    HexBlock hex;
    hex.block = offset >> 8;
    hex.digits = digitCount(offset);
    // Without the leading zeros beyond the width.
    hex.text = eightDigits(offset) >> (8 * (8 - hex.digits));
    return hex;
}

// Offsets past 2^32, whose "%04x" is the hex digits of their top half, then
// the eight of their low half.

// The digits of a top half (not 0) at `at`, and their count.
inline std::size_t putHighDigits(char* at, std::uint32_t high) {
    const unsigned count = (static_cast<unsigned>(std::bit_width(high)) + 3) / 4;
    for (unsigned i = 0; i < count; ++i) {
        at[i] = "0123456789abcdef"[(high >> (4 * (count - 1 - i))) & 15];
    }
    return count;
}

// "%04x: " of the offset whose halves are high (not 0) and low at `at`, in
// as many bytes as it takes; returns the end of what it wrote.
inline char* putWideOffset(char* at, std::uint32_t high, std::uint32_t low) {
    at += putHighDigits(at, high);
    const std::uint64_t digits = eightDigits(low);
    std::memcpy(at, &digits, 8);
    std::memcpy(at + 8, ": ", 2);
    return at + 10;
}

// "%04x: " at `at`; returns the end of what it wrote. The digits are stored
// as one 8-byte word, so with four or five digits the last 2 or 1 bytes of
// that word lie past the end, which the caller's room for a line covers.
[[gnu::always_inline]] inline char* putOffset(char* at, HexBlock& hex, std::uint32_t offset) {
    if ((offset >> 8) != hex.block) {
        hex = hexBlock(offset);
    }
    std::memcpy(at, &hex.text, 8);
    std::memcpy(at + hex.digits - 2, kHexPairs.data() + 2 * (offset & 0xff), 2);
    std::memcpy(at + hex.digits, ": ", 2);
    return at + hex.digits + 2;
}

// Eight offsets at a time, one a lane.

// digitCount of each lane. The count is that of the significant digits of
// offset | 0x8000, whose bit width is never below 16, so (bit width + 3) / 4
// with no floor of four. As a float (exact below 2^24), (offset >> 15) | 1
// has the exponent field 126 + that bit width - 15.
[[gnu::always_inline]] inline I32x8 digitCountLanes(U32x8 offset) {
    const F32x8 high = __builtin_convertvector((I32x8)((offset >> 15) | 1), F32x8);
    const I32x8 exponent = (I32x8)((U32x8)high >> 23);
    return (exponent - 126 + 15 + 3) >> 2;
}

}  // namespace TOVRAKEL_COPY::hex_offset
