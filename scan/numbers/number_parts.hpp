// The parts of a number's text (Parts): the integer part, the carry of the
// fraction and its six digits, and the sign, worked out exactly for eight
// integers, floats or doubles at a time, over the copy's steps
// (copy_steps.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/copy_steps.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

// N signed 32-bit integers other than -2^31.
[[gnu::always_inline]] inline Parts integerParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    Parts parts;
    parts.negative = values >> 31;
    parts.whole = magnitudes(values, parts.negative);
    parts.carry = I32x8{};
    parts.fraction = I32x8{};
    return parts;
}

// N floats of magnitude below 2^31: the integer part truncated, and the
// fraction's units, round((|v| - w) * 10^6), halfway cases to even, as the
// C library's %f rounds (floatUnits).
[[gnu::always_inline]] inline Parts floatParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    const F32x8 magnitude = (F32x8)(values & 0x7fffffff);
    const I32x8 whole = __builtin_convertvector(magnitude, I32x8);
    const F32x8 fraction = magnitude - __builtin_convertvector(whole, F32x8);
    return realParts(whole, floatUnits(fraction), values >> 31);
}

// round(v * 10^6) of four doubles 0 <= v < 1 exactly, halfway cases to
// even, as the C library's %f rounds, in the low 32 bits of each lane.
//
// v = high + low: adding and subtracting 1.5 * 2^13 rounds v to the
// multiple of 2^-39 high (at most 1), so that |low| <= 2^-40, and both are
// exact. big = high * 10^6 is exact (at most 2^39 times 15625, below 2^53,
// then 2^6): a multiple of 2^-33. The product p = big + small, small =
// low * 10^6, so |small| < 2^-20; small is exact when v >= 2^-26 (low is
// then a multiple of 2^-78, 39 bits at most). units, the whole number
// nearest to big, is within 1 of round(p), which is units + 1 when
// p - units = offset + small > 1/2, units - 1 when it is below -1/2 and
// units otherwise: offset = big - units and offset -/+ 1/2 are exact
// (multiples of 2^-33 at most 1 in magnitude) and compared exactly with
// -small where it matters (p near a half has v >= 2^-26; below, p < 2^-6,
// and units = 0 with neither comparison true). A p exactly halfway,
// (2n + 1) / 2, has v = (2n + 1) / (2^7 5^6), a double only where 5^6
// divides 2n + 1: a multiple of 2^-7, so low = 0 and big = p, whose nearest
// whole number, halfway to even, units is.
[[gnu::always_inline]] inline I64x4 exactUnits(F64x4 v) {
    constexpr double toSteps = 12288.0;  // 1.5 * 2^13: its unit in the last place is 2^-39
    static_assert(toSteps == 1.5 * 8192);
    const F64x4 high = (v + toSteps) - toSteps;
    const F64x4 big = high * 1e6;
    const F64x4 lessSmall = (v - high) * -1e6;  // -small
    // The bits of shifted hold units in their low 51; the masks are -1 where true.
    const F64x4 shifted = big + kRoundingShifter;
    const F64x4 offset = big - (shifted - kRoundingShifter);
    const I64x4 up = aboveLanes(offset - 0.5, lessSmall);
    const I64x4 down = aboveLanes(lessSmall, offset + 0.5);
    return (I64x4)shifted - up + down;
}

// N doubles of magnitude below 2^31, exactly: for a group in which a
// product lies halfway between two whole numbers (quickDoubleParts), out of
// line, as random data almost never has one.
[[gnu::noinline]] inline Parts exactDoubleParts(const std::uint64_t* bits) {
    I64x8 raw;
    std::memcpy(&raw, bits, sizeof raw);
    const F64x8 magnitude = (F64x8)(raw & 0x7fffffffffffffff);
    const I32x8 whole = __builtin_convertvector(magnitude, I32x8);
    const I32x8 negative = halves<true>(raw) >> 31;
    const F64x8 fraction = magnitude - __builtin_convertvector(whole, F64x8);
    F64x4 fours[2];
    std::memcpy(fours, &fraction, sizeof fours);
    I64x4 units[2];
    for (unsigned k = 0; k < 2; ++k) {
        units[k] = exactUnits(fours[k]);
    }
    I64x8 unitBits;
    std::memcpy(&unitBits, units, sizeof unitBits);
    return realParts(whole, halves(unitBits), negative);
}

// N doubles of magnitude below 2^31: the copy's quick way where it gives
// the parts, else the exact one.
[[gnu::always_inline]] inline Parts doubleParts(const std::uint64_t* bits) {
    Parts parts;
    if (__builtin_expect(quickDoubleParts(bits, parts), 1)) {
        return parts;
    }
    return exactDoubleParts(bits);
}

}  // namespace TOVRAKEL_COPY::number_text
