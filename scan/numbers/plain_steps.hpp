// The plain copy's numeric steps, in plain vector code alone on 16-byte
// registers (copy_steps.hpp): the halves of 64-bit lanes, magnitudes, the
// rounded units of fractions, products and quotients of lanes, the packs
// of 32-bit lanes into 16-bit ones and back in the order of the x86 copies',
// and the hex digits of offsets.
// It is the baseline where the processor has no other, and a copy of its own
// on x86, which the tests run.
#pragma once

#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

static_assert(kRegisterBytes == 16);

// The low (or High) 32 bits of eight 64-bit lanes.
template <bool High = false>
[[gnu::always_inline]] inline I32x8 halves(I64x8 x) {
    I32x8 parts[2];
    std::memcpy(parts, &x, sizeof parts);
    if constexpr (High) {
        return shuffle<1, 3, 5, 7, 9, 11, 13, 15>(parts[0], parts[1]);
    }
    return shuffle<0, 2, 4, 6, 8, 10, 12, 14>(parts[0], parts[1]);
}

// |values| of integers other than -2^31, negative = values >> 31.
[[gnu::always_inline]] inline I32x8 magnitudes(I32x8 values, I32x8 negative) {
    return (values ^ negative) - negative;
}

// round(f * 10^6) of fractions 0 <= f < 1 of floats: the product is exact in
// doubles (24 significant bits times the 14 of 15625), and the sum with
// kRoundingShifter rounds it, halfway cases to even.
[[gnu::always_inline]] inline I32x8 floatUnits(F32x8 fraction) {
    const F64x8 scaled = __builtin_convertvector(fraction, F64x8) * 1e6;
    return halves((I64x8)(scaled + kRoundingShifter));
}

// No way of its own for doubles: each group takes the exact one.
[[gnu::always_inline]] inline bool quickDoubleParts(const std::uint64_t*, Parts&) {
    return false;
}

// (a * B) >> 16 in each 16-bit lane.
template <std::uint16_t B>
[[gnu::always_inline]] inline HalfRegister highProduct(HalfRegister a) {
    using Wide [[gnu::vector_size(2 * kRegisterBytes)]] = std::uint32_t;
    return __builtin_convertvector((__builtin_convertvector(a, Wide) * B) >> 16, HalfRegister);
}

// A factor of a product of 16-bit lanes, which stays as it is.
[[gnu::always_inline]] inline void hideFactor(HalfRegister&) {}

// (x mod 2^16) * B in each 32-bit lane, for x mod 2^16 and B below 2^15.
template <std::int16_t B, typename Piece>
[[gnu::always_inline]] inline Piece shortProduct(Piece x) {
    return (x & 0xffff) * B;
}

// floor(w / 1000) in each lane (kThousandth).
[[gnu::always_inline]] inline IntRegister thousandths(UIntRegister w) {
    using Products [[gnu::vector_size(2 * kRegisterBytes)]] = std::int64_t;
    const Products products =
        __builtin_convertvector(w, Products) * static_cast<std::int64_t>(kThousandth);
    return __builtin_convertvector(products >> 38, IntRegister);
}

// The 32-bit lanes of x and y below 2^15 as 16-bit lanes, x0-x3, y0-y3.
[[gnu::always_inline]] inline HalfRegister packLanes(IntRegister x, IntRegister y) {
    return shuffle<0, 2, 4, 6, 8, 10, 12, 14>((HalfRegister)x, (HalfRegister)y);
}
// The same, each saturated to 2^15 - 1; none is below -2^15.
[[gnu::always_inline]] inline ShortRegister packSaturated(IntRegister x, IntRegister y) {
    const auto saturated = [](IntRegister v) __attribute__((always_inline)) {
        const IntRegister above = v > 32767;
        return (v & ~above) | (above & 32767);
    };
    return (ShortRegister)packLanes(saturated(x), saturated(y));
}

// 32-bit lanes a_i | b_i << 16 of 16-bit lanes in packLanes' order: those
// that came from x, or from y.
[[gnu::always_inline]] inline UIntRegister unpackLow(HalfRegister a, HalfRegister b) {
    return (UIntRegister)shuffle<0, 8, 1, 9, 2, 10, 3, 11>(a, b);
}
[[gnu::always_inline]] inline UIntRegister unpackHigh(HalfRegister a, HalfRegister b) {
    return (UIntRegister)shuffle<4, 12, 5, 13, 6, 14, 7, 15>(a, b);
}

// The four hex digits of the low 16 bits of each lane as ASCII, the most
// significant in the lowest byte. The bytes are compared a register at a time:
// GCC makes a comparison of wider vectors into one per byte.
[[gnu::always_inline]] inline U32x8 fourDigitLanes(U32x8 x) {
    x &= 0xffff;
    const U32x8 bytes = (x >> 8) | ((x & 0xff) << 16);
    const U32x8 nibbles = ((bytes >> 4) & 0x000f000f) | ((bytes & 0x000f000f) << 8);
    using Bytes [[gnu::vector_size(kRegisterBytes)]] = signed char;
    Bytes aboveNine[32 / kRegisterBytes];  // all ones in the bytes of a to f
    std::memcpy(aboveNine, &nibbles, sizeof aboveNine);
    for (Bytes& piece : aboveNine) {
        piece = piece > 9;
    }
    U32x8 letters;
    std::memcpy(&letters, aboveNine, sizeof letters);
    return nibbles + 0x30303030 + (letters & 0x27272727);
}
static_assert('a' - '0' - 10 == 0x27);

}  // namespace TOVRAKEL_COPY::number_text
