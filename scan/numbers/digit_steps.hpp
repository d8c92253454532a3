// Decimal digits in vector lanes, over the copy's steps (copy_steps.hpp):
// products and quotients of 16-bit lanes, four digits of a number below 10^4
// at once, where a number's text starts, and the split of an integer part
// into the chunks that its digits come from. Each step takes a register of
// lanes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/copy_steps.hpp"
#include "scan/numbers/lane_steps.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

// The digit steps work in 16-bit lanes, 16 numbers below 10^4 to a 32-byte
// vector, with the high half of a product of 16 bits: one instruction on
// x86 (pmulhuw), which the compilers do not find on their own. The numbers
// come from 32-bit lanes, whose products on x86 are of 16-bit halves
// (pmaddwd) or of every other lane into 64 bits (pmuludq): its product of
// 32-bit lanes (pmulld) takes twice as long.

// (a * B) >> 16 in each 16-bit lane. B is a constant, which the compilers
// load whole; a vector of copies of a variable they build lane by lane.
template <std::uint16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes highProducts(Lanes a) {
    return inRegisters(
        a, [](HalfRegister piece) __attribute__((always_inline)) { return highProduct<B>(piece); });
}

// a * B in each 16-bit lane, the factor hidden where the copy's compiler
// would make the product into shifts and adds.
template <std::uint16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes lowProducts(Lanes a) {
    return inRegisters(
        a, [](HalfRegister piece) __attribute__((always_inline)) {
            HalfRegister factor = kEach<B>;
            hideFactor(factor);
            return piece * factor;
        });
}

// (x mod 2^16) * B in each 32-bit lane, for x mod 2^16 below 2^15 and B
// below 2^15: the bits of x above its low 16 go into no product.
template <std::int16_t B, typename Lanes>
[[gnu::always_inline]] inline Lanes shortProducts(Lanes x) {
    return inRegisters(
        x, [](auto piece) __attribute__((always_inline)) { return shortProduct<B>(piece); });
}

// Division by 100 and by 10 as the high half of a product and a shift: the
// reciprocals 2^19 / 100 and 2^16 / 10, rounded up.
inline constexpr std::uint16_t kHundredth = 5243;  // (x * it) >> 19 is x / 100 for x < 10^4
inline constexpr std::uint16_t kTenth = 6554;      // (x * it) >> 16 is x / 10 for x < 100

// Whether (x * reciprocal) >> shift is x / divisor for every x below `below`.
constexpr bool exactBelow(std::uint32_t reciprocal, unsigned shift, std::uint32_t divisor,
                          std::uint32_t below) {
    for (std::uint32_t x = 0; x < below; ++x) {
        if ((x * reciprocal) >> shift != x / divisor) {
            return false;
        }
    }
    return true;
}
static_assert(exactBelow(kHundredth, 19, 100, 10000) && exactBelow(kTenth, 16, 10, 100));

// Each 16-bit lane below 100 as its two decimal digits, the tens in the low
// byte: 256 p - 2559 t = t + 256 (p - 10 t) for p = 10 t + ones; not yet ASCII.
template <typename Lanes>
[[gnu::always_inline]] inline Lanes digitPairs(Lanes p) {
    return (p << 8) - lowProducts<2559>(highProducts<kTenth>(p));
}

// The numbers below 10^4 of x and of y as four digits each (0 to 9, not yet
// ASCII) in a 32-bit lane, the most significant in the lowest byte: their
// hundreds and the rest, below 100 each, then the digit pairs of those,
// each register's worth on its own.
[[gnu::always_inline]] inline void fourDigits(I32x8 x, I32x8 y, U32x8& xDigits, U32x8& yDigits) {
    IntRegister xs[kGroupRegisters];
    IntRegister ys[kGroupRegisters];
    std::memcpy(xs, &x, sizeof xs);
    std::memcpy(ys, &y, sizeof ys);
    UIntRegister xOut[kGroupRegisters];
    UIntRegister yOut[kGroupRegisters];
    for (unsigned h = 0; h < kGroupRegisters; ++h) {
        const HalfRegister values = packLanes(xs[h], ys[h]);
        const HalfRegister hundreds = highProducts<kHundredth>(values) >> 3;
        const HalfRegister rest = values - lowProducts<100>(hundreds);
        const HalfRegister high = digitPairs(hundreds);
        const HalfRegister low = digitPairs(rest);
        xOut[h] = unpackLow(high, low);
        yOut[h] = unpackHigh(high, low);
    }
    std::memcpy(&xDigits, xOut, sizeof xDigits);
    std::memcpy(&yDigits, yOut, sizeof yDigits);
}

// Where the text of numbers starts, in 16-bit lanes, from low = w - Less
// (Less 1 or 0), thousands = w / 1000 and top = w / 10^7, each saturated to
// 2^15 - 1: a compare takes a register's worth of numbers. w >= 10^k for k
// up to 4 is low >= 10^k - Less, up to 7 thousands >= 10^(k-3), and then
// top >= 10^(k-7); the saturated lanes are above every bound that they are
// compared with.
template <bool EightDigits, int Less, typename Halves>
[[gnu::always_inline]] inline Halves startHalves(Halves low, Halves thousands, Halves top) {
    using Lane = std::remove_cvref_t<decltype(low[0])>;
    const auto above = [](Halves x, int bound) __attribute__((always_inline)) {
        return (Halves)(x >= static_cast<Lane>(bound));
    };
    // Summed as a tree, not in a chain: the count is on the path of every line.
    const Halves lows = (above(low, 10 - Less) + above(low, 100 - Less)) +
                        (above(low, 1000 - Less) + above(low, 10000 - Less));
    Halves highs = (above(thousands, 100) + above(thousands, 1000)) + above(thousands, 10000);
    if constexpr (!EightDigits) {
        highs += above(top, 10) + above(top, 100);
    }
    return (Halves{} + kUnitsDigit) + (lows + highs);
}

// The integer parts w = whole - carry of G groups, and their chunks, in
// the registers of the groups' lanes, the first group's first: two
// registers in every copy, of two groups or of one (static_assert).
template <unsigned G>
struct WholeSplit {
    static constexpr unsigned kRegisters = G * kGroupRegisters;
    UIntRegister whole[kRegisters];
    IntRegister thousands[kRegisters];  // w / 1000
    IntRegister top[kRegisters];        // w / 10^7
    IntRegister middle[kRegisters];     // (w / 1000) mod 10^4
    IntRegister lastThree[kRegisters];  // ten times w mod 1000
};

// The integer parts of `split`, whose `whole` holds the integer parts
// before their carry, and their chunks, each step for every register in
// turn.
template <unsigned G>
[[gnu::always_inline]] inline void splitWhole(WholeSplit<G>& split,
                                              const UIntRegister (&carry)[G * kGroupRegisters]) {
    constexpr unsigned n = WholeSplit<G>::kRegisters;
    for (unsigned k = 0; k < n; ++k) {
        split.whole[k] -= carry[k];
        split.thousands[k] = thousandths(split.whole[k]);
    }
    for (unsigned k = 0; k < n; ++k) {
        split.top[k] = floorQuotients<10000, 2147484>(split.thousands[k]);  // w <= 2^31
        split.middle[k] = split.thousands[k] - shortProducts<10000>(split.top[k]);
    }
    // w mod 1000 in the low 16 bits of each lane, worked out modulo 2^16.
    for (unsigned k = 0; k < n; ++k) {
        const HalfRegister rest =
            (HalfRegister)split.whole[k] - lowProducts<1000>((HalfRegister)split.thousands[k]);
        split.lastThree[k] = shortProducts<10>((IntRegister)rest);
    }
}

// `start` of numberRows for the integer parts of `split`, whose thousands
// and top (w / 10^7) are worked out. The integer part of a real may be 2^31,
// which compares as a signed number once less 1 (and is 0 only alone); an
// integer's is below 2^31. The two registers of the groups' lanes fill one
// of 16-bit lanes.
template <bool EightDigits, bool Real, unsigned G>
[[gnu::always_inline]] inline void startLanes(const WholeSplit<G>& split, I32x8 (&start)[G]) {
    static_assert(WholeSplit<G>::kRegisters == 2);
    constexpr int less = Real ? 1 : 0;
    const auto saturated = [](const auto(&x)[2]) __attribute__((always_inline)) {
        return packSaturated((IntRegister)x[0], (IntRegister)x[1]);
    };
    const UIntRegister low[2] = {split.whole[0] - less, split.whole[1] - less};
    const HalfRegister starts = (HalfRegister)startHalves<EightDigits, less>(
        saturated(low), saturated(split.thousands), saturated(split.top));
    const UIntRegister lanes[2] = {unpackLow(starts, HalfRegister{}),
                                   unpackHigh(starts, HalfRegister{})};
    std::memcpy(start, lanes, sizeof start);
}

// ASCII digits from the digits of fourDigits, with `last` in place of the
// fourth when that is 0.
inline constexpr std::uint32_t kZeros = 0x30303030;
inline constexpr std::uint32_t zerosThen(char last) {
    return (kZeros & 0xffffff) | static_cast<std::uint32_t>(last) << 24;
}

// Word 4 of the records of G groups: the fraction's last two digits, then
// "\n", for the first group in row and the other in partnerRow. The two
// registers of the groups' lanes fill one of 16-bit lanes.
template <unsigned G>
[[gnu::always_inline]] inline void lastTwoRows(const I32x8 (&lastTwo)[G], U32x8& row,
                                               U32x8& partnerRow) {
    IntRegister twos[2];
    static_assert(sizeof twos == sizeof lastTwo);
    std::memcpy(twos, lastTwo, sizeof twos);
    const HalfRegister pairs = digitPairs(packLanes(twos[0], twos[1])) + 0x3030;
    const HalfRegister newlines = HalfRegister{} + '\n';
    const UIntRegister words[2] = {unpackLow(pairs, newlines), unpackHigh(pairs, newlines)};
    if constexpr (G == 2) {
        std::memcpy(&row, &words[0], sizeof row);
        std::memcpy(&partnerRow, &words[1], sizeof partnerRow);
    } else {
        std::memcpy(&row, words, sizeof row);
    }
}

}  // namespace TOVRAKEL_COPY::number_text
