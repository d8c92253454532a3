// Steps on vector lanes that the number formatting takes in every copy,
// written once in plain vector code: the registers of a copy, quotients by
// constants in single precision, a step per register, lane-wise equality
// and comparison, and the parts of a number from its integer part and the
// units of its fraction. The steps that differ between the copies are in
// each copy's own file (copy_steps.hpp).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

// The float just above 1 / d.
constexpr float reciprocalAbove(std::uint32_t d) {
    float r = 1.0f / static_cast<float>(d);
    while (static_cast<double>(r) * d <= 1.0) {
        r = std::bit_cast<float>(std::bit_cast<std::uint32_t>(r) + 1);
    }
    return r;
}

// floor(x / D) for 0 <= x < Below (exact as floats, below 2^24), in single
// precision, eight lanes to an AVX register: the product with r =
// reciprocalAbove(D) = (1 + e) / D, e > 0, is at least x / D, and for
// x < (k + 1) D it is below k + 1 - 1/D + (k + 1) e, to which its rounding
// adds less than 2^-24 (k + 1). With (k + 1)(e + 2^-24) < 1/D for the
// largest quotient k, as checked, both stay in [k, k + 1).
template <std::uint32_t D, std::uint32_t Below, typename Lanes>
[[gnu::always_inline]] inline Lanes floorQuotients(Lanes x) {
    using Floats = std::conditional_t<sizeof(Lanes) == sizeof(F32x8), F32x8, F32x4>;
    constexpr float r = reciprocalAbove(D);
    constexpr double e = static_cast<double>(r) * D - 1;  // exact: 24 bits times 14 at most
    static_assert(Below <= (1u << 24) && D < (1u << 14) &&
                  ((Below - 1) / D + 1) * (e + 0x1p-24) * D < 1);
    return __builtin_convertvector(__builtin_convertvector(x, Floats) * r, Lanes);
}

// A register's worth of lanes of each kind (kRegisterBytes): the steps of
// each copy take and give these.
using IntRegister [[gnu::vector_size(kRegisterBytes)]] = std::int32_t;
using UIntRegister [[gnu::vector_size(kRegisterBytes)]] = std::uint32_t;
using FloatRegister [[gnu::vector_size(kRegisterBytes)]] = float;
using HalfRegister [[gnu::vector_size(kRegisterBytes)]] = std::uint16_t;
using ShortRegister [[gnu::vector_size(kRegisterBytes)]] = std::int16_t;
// The registers that eight 32-bit lanes fill.
inline constexpr unsigned kGroupRegisters = sizeof(I32x8) / kRegisterBytes;

// A 32-byte vector with step applied to each register's worth of its
// lanes (and of b's), for the steps that GCC does not split into registers
// itself (it makes a comparison of wider vectors into one per lane) or that
// are instructions of one width.
template <typename Vector, typename Step>
[[gnu::always_inline]] inline Vector inRegisters(Vector x, Step step) {
    using Piece [[gnu::vector_size(kRegisterBytes)]] = std::remove_cvref_t<decltype(x[0])>;
    Piece pieces[sizeof x / sizeof(Piece)];
    std::memcpy(pieces, &x, sizeof pieces);
    for (Piece& piece : pieces) {
        piece = step(piece);
    }
    std::memcpy(&x, pieces, sizeof x);
    return x;
}

// All ones in the lanes where x == c.
[[gnu::always_inline]] inline I32x8 equalLanes(I32x8 x, std::int32_t c) {
    return inRegisters(
        x, [c](auto piece) __attribute__((always_inline)) { return decltype(piece)(piece == c); });
}

// All ones in the lanes where a > b, a register at a time: GCC compares
// vectors of doubles wider than the registers lane by lane, with a branch
// each.
[[gnu::always_inline]] inline I64x4 aboveLanes(F64x4 a, F64x4 b) {
    using Piece [[gnu::vector_size(kRegisterBytes)]] = double;
    using Mask [[gnu::vector_size(kRegisterBytes)]] = std::int64_t;
    Piece as[sizeof a / sizeof(Piece)];
    Piece bs[sizeof b / sizeof(Piece)];
    std::memcpy(as, &a, sizeof as);
    std::memcpy(bs, &b, sizeof bs);
    Mask masks[sizeof a / sizeof(Piece)];
    for (unsigned k = 0; k < sizeof a / sizeof(Piece); ++k) {
        masks[k] = as[k] > bs[k];
    }
    I64x4 above;
    std::memcpy(&above, masks, sizeof above);
    return above;
}

// A register of 16-bit lanes, each B.
template <std::uint16_t B>
inline constexpr HalfRegister kEach = HalfRegister{} + B;

// Adding 1.5 * 2^52 to a double below 2^51 in magnitude leaves no bits
// below the units, so the addition rounds it to a whole number, halfway
// cases to even; subtracting it again gives that whole number exactly. Its
// bit pattern then holds that number in its low 51 bits.
inline constexpr double kRoundingShifter = 0x1.8p52;
// Every sum from 2^52 to 2^53 has units as its last place: 1 moves it, a
// half rounds to even, at both ends of the sums.
static_assert(kRoundingShifter - 0x1p51 + 1 != kRoundingShifter - 0x1p51 &&
              kRoundingShifter - 0x1p51 + 0.5 == kRoundingShifter - 0x1p51 &&
              kRoundingShifter + 0x1p51 - 1 + 0.5 == kRoundingShifter + 0x1p51 - 2 + 2);

// floor(w / 1000) for every w below 2^32 is the high part of the product
// with kThousandth = ceil(2^38 / 1000) = (2^38 + 56) / 1000: for w = 1000 q
// + r, r <= 999, the product / 2^38 is w / 1000 + 56 w / (1000 * 2^38) = q
// + (r + 56 w / 2^38) / 1000, and 56 w < 2^38, so it lies in [q, q + 1).
inline constexpr std::uint64_t kThousandth = 274877907;
static_assert(kThousandth * 1000 == (std::uint64_t{1} << 38) + 56 &&
              56 * (std::uint64_t{1} << 32) < (std::uint64_t{1} << 38));

// The parts of reals from the integer part w = trunc(|v|) as an integer and
// the fraction's units round((|v| - w) * 10^6), which may be 10^6 and then
// carries into w. |v| - w is exact: below 2^23 (floats) or 2^52 (doubles)
// w shares its last place with |v| or a larger one, and above there is no
// fraction. w * 10^6 is even, so rounding the whole |v| * 10^6 to even gives
// the same units.
[[gnu::always_inline]] inline Parts realParts(I32x8 whole, I32x8 units, I32x8 negative) {
    Parts parts;
    parts.whole = whole;
    parts.carry = equalLanes(units, 1000000);
    parts.fraction = units & ~parts.carry;
    parts.negative = negative;
    return parts;
}

// The same from the registers of eight lanes each, which stay in registers:
// GCC keeps a copy of each vector wider than them on the stack.
[[gnu::always_inline]] inline Parts registerParts(const IntRegister (&whole)[kGroupRegisters],
                                                  const IntRegister (&units)[kGroupRegisters],
                                                  const IntRegister (&negative)[kGroupRegisters]) {
    IntRegister carry[kGroupRegisters];
    IntRegister fraction[kGroupRegisters];
    for (unsigned h = 0; h < kGroupRegisters; ++h) {
        carry[h] = (IntRegister)(units[h] == 1000000);
        fraction[h] = units[h] & ~carry[h];
    }
    Parts parts;
    std::memcpy(&parts.whole, whole, sizeof parts.whole);
    std::memcpy(&parts.carry, carry, sizeof parts.carry);
    std::memcpy(&parts.fraction, fraction, sizeof parts.fraction);
    std::memcpy(&parts.negative, negative, sizeof parts.negative);
    return parts;
}

}  // namespace TOVRAKEL_COPY::number_text
