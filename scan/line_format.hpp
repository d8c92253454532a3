// Writers of the pieces of a report line into a character buffer. Each
// returns the end of what it wrote; some scribble up to 8 bytes past it,
// which the caller's reserve covers.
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

inline constexpr auto kDecimalPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 256; ++i) {
        pairs[2 * i] = digits[i >> 4];
        pairs[2 * i + 1] = digits[i & 15];
    }
    return pairs;
}();

__extension__ using Wide = unsigned __int128;

inline void putPair(char* at, const std::array<char, 200>& pairs, unsigned index) {
    std::memcpy(at, pairs.data() + 2 * index, 2);
}

// The hex digits of every offset that shares all but its lowest byte with
// `offset`: all of them but the last two, placed as they are printed, and
// their count ("%04x": at least four). Offsets come in ascending order, so
// one is computed for each 256 offsets and reused.
struct HexBlock {
    std::uint32_t block = ~std::uint32_t{0};  // offset >> 8; none yet
    std::uint64_t leading = 0;
    int digits = 0;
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
    hex.digits = std::max(4, static_cast<int>(std::bit_width(offset) + 3) / 4);
    // Most significant digit first, without the leading zeros beyond the
    // width; the last two digits are left to each offset.
    x = __builtin_bswap64(x) >> (8 * (8 - hex.digits));
    hex.leading = x & ~(std::uint64_t{0xffff} << (8 * (hex.digits - 2)));
    return hex;
}

// "%04x: "
inline char* putOffset(char* at, HexBlock& hex, std::uint32_t offset) {
    if ((offset >> 8) != hex.block) {
        hex = hexBlock(offset);
    }
    std::uint16_t last;
    std::memcpy(&last, kHexPairs.data() + 2 * (offset & 0xff), 2);
    const std::uint64_t x = hex.leading | (std::uint64_t{last} << (8 * (hex.digits - 2)));
    std::memcpy(at, &x, 8);
    std::memcpy(at + hex.digits, ": ", 2);
    return at + hex.digits + 2;
}

// The eight decimal digits of a value below 10^8, leading zeros included, as
// ASCII bytes in memory order (the most significant digit first), formed in
// one register: the value is split into halves, quarters and single digits,
// all lanes at once.
inline std::uint64_t eightDigits(std::uint32_t value) {
    std::uint64_t v = value / 10000 | (std::uint64_t{value % 10000} << 32);
    const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007f0000007f;
    v = hundreds | ((v - hundreds * 100) << 16);
    const std::uint64_t tens = ((v * 103) >> 10) & 0x000f000f000f000f;
    v = tens | ((v - tens * 10) << 8);
    return v + 0x3030303030303030;
}

// 1 + floor(log10(value)), and 1 for 0.
inline int decimalDigits(std::uint32_t value) {
    static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                                100000, 1000000, 10000000, 100000000, 1000000000};
    const int approximate = static_cast<int>((std::bit_width(value | 1u) * 1233) >> 12);
    // One more when value >= 10^approximate, in arithmetic: a branch here would
    // be mispredicted on every few lines.
    const auto above = static_cast<int>((std::uint64_t{kPowers[approximate]} - 1 - value) >> 63);
    return std::max(approximate + above, 1);
}

// The decimal digits of value, without leading zeros.
inline char* putUnsigned(char* at, std::uint32_t value) {
    if (value >= 100000000) {
        const std::uint32_t high = value / 100000000;
        if (high >= 10) {
            putPair(at, kDecimalPairs, high);
            at += 2;
        } else {
            *at++ = static_cast<char>('0' + high);
        }
        const std::uint64_t low = eightDigits(value % 100000000);
        std::memcpy(at, &low, 8);
        return at + 8;
    }
    const int digits = decimalDigits(value);
    const std::uint64_t all = eightDigits(value) >> (8 * (8 - digits));
    std::memcpy(at, &all, 8);
    return at + digits;
}

// scaled / 2^shift rounded to the nearest integer, halfway cases to even, for
// 0 <= shift < the width of Unsigned; no branch on the data.
template <typename Unsigned>
inline std::uint64_t roundedShift(Unsigned scaled, int shift) {
    const auto units = static_cast<std::uint64_t>(scaled >> shift);
    const Unsigned twiceRest = static_cast<Unsigned>((scaled & ((Unsigned{1} << shift) - 1)) << 1);
    const Unsigned unit = Unsigned{1} << shift;
    return units + ((twiceRest > unit) | ((twiceRest == unit) & (units & 1)));
}

// round(|value| * 10^6) exactly, halfway cases to even, as the C library's %f
// does in the default rounding mode. value = m * 2^e with m below 2^53.
inline std::uint64_t microUnits(std::uint64_t bits) {
    const auto exponentField = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    std::uint64_t m = exponentField == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    if (m == 0) {
        return 0;
    }
    // Without its trailing zeros m is short for every float and for many
    // doubles, and 64-bit arithmetic is enough.
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    // |value| * 10^6 = m * 15625 * 2^-shift
    const int shift = (exponentField == 0 ? 1074 : 1075 - exponentField) - zeros - 6;
    if (shift <= 0) {
        return (m * 15625) << -shift;
    }
    if (m < (std::uint64_t{1} << 49)) {
        // m * 15625 is below 2^63; from a shift of 64 on it is below half a unit.
        return shift >= 64 ? 0 : roundedShift(m * 15625, shift);
    }
    // m * 15625 is below 2^67.
    return shift >= 68 ? 0 : roundedShift(static_cast<Wide>(m) * 15625, shift);
}

// The four decimal digits of a value below 10^4, as in eightDigits.
inline std::uint32_t fourDigits(std::uint32_t value) {
    const std::uint32_t hundreds = (value * 5243) >> 19;
    std::uint32_t v = hundreds | ((value - hundreds * 100) << 16);
    const std::uint32_t tens = ((v * 103) >> 10) & 0x000f000f;
    v = tens | ((v - tens * 10) << 8);
    return v + 0x30303030;
}

// "%f" from the sign and round(|value| * 10^6), for values below 2^32.
// Writes up to 8 bytes past its result; the callers reserve room for that.
inline char* putMicroUnits(char* at, bool negative, std::uint64_t units) {
    // The sign is written always and kept only when set, which costs no branch.
    *at = '-';
    at += negative;
    at = putUnsigned(at, static_cast<std::uint32_t>(units / 1000000));
    const auto fraction = static_cast<std::uint32_t>(units % 1000000);
    std::uint16_t first;
    std::memcpy(&first, kDecimalPairs.data() + 2 * (fraction / 10000), 2);
    const std::uint64_t decimals =
        '.' | (std::uint64_t{first} << 8) | (std::uint64_t{fourDigits(fraction % 10000)} << 24);
    std::memcpy(at, &decimals, 8);
    return at + 7;
}

inline char* putReal(char* at, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return putMicroUnits(at, (bits >> 63) != 0, microUnits(bits));
}

// The same for a float, read from its own 32 bits: its 24-bit significand
// times 10^6 fits in 64 bits, and every step is free of branches.
inline char* putReal(char* at, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto exponentField = static_cast<int>((bits >> 23) & 0xff);
    const std::uint64_t m = (bits & 0x7fffff) | (exponentField == 0 ? 0 : 0x800000);
    // |value| * 10^6 = m * 15625 * 2^-shift, and m * 15625 is below 2^38.
    const int shift = (exponentField == 0 ? 149 : 150 - exponentField) - 6;
    const std::uint64_t scaled = (m * 15625) << std::max(-shift, 0);
    // From a shift of 40 on the value is below half a unit; 63 gives the same.
    return putMicroUnits(at, (bits >> 31) != 0, roundedShift(scaled, std::clamp(shift, 0, 63)));
}

}  // namespace line_format
