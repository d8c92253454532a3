#include "scan/walk/bit_ranges.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

// The bounds below are converted and compared as the values their types hold.
// Evaluated in a wider precision (x87's), a conversion may be left unrounded
// where it is compared, and a bound would let through or keep out a value next
// to it; 32-bit x86 builds use SSE2 arithmetic for this.
static_assert(FLT_EVAL_METHOD == 0, "float and double arithmetic must round to its own type");

namespace {

template <typename Bits>
struct Interval {
    Bits first = 1;
    Bits last = 0;  // empty while last < first
};

template <typename Bits>
BitRanges<Bits> combine(Interval<Bits> a, Interval<Bits> b) {
    BitRanges<Bits> ranges;
    if (a.last < a.first) {
        a = b;
    } else if (b.last < b.first) {
        b = a;
    }
    if (a.last < a.first) {
        return ranges;
    }
    ranges.empty = false;
    ranges.first[0] = a.first;
    ranges.span[0] = static_cast<Bits>(a.last - a.first);
    ranges.first[1] = b.first;
    ranges.span[1] = static_cast<Bits>(b.last - b.first);
    return ranges;
}

// The next value of Real above v >= 0 (either zero) and the next below v > 0:
// one step of the bit pattern, as the patterns of non-negative values follow
// their order.
template <typename Real, typename Bits>
Real nextUp(Real v) {
    constexpr Bits sign = Bits{1} << (8 * sizeof(Bits) - 1);
    return std::bit_cast<Real>(static_cast<Bits>((std::bit_cast<Bits>(v) & ~sign) + 1));
}

template <typename Real, typename Bits>
Real nextDown(Real v) {
    return std::bit_cast<Real>(static_cast<Bits>(std::bit_cast<Bits>(v) - 1));
}

// The patterns of the non-negative (sign bit clear) values v of Real with
// lo < v < hi; lo and hi are compared as the exact values they hold.
template <typename Real, typename Bits>
Interval<Bits> nonNegative(double lo, double hi) {
    constexpr double largest = std::numeric_limits<Real>::max();
    Interval<Bits> interval;
    if (!(lo < hi) || !(hi > 0) || lo >= largest) {
        return interval;  // also when either is a NaN
    }
    // The smallest value above lo; +0 when lo is negative.
    Real low = 0;
    if (lo >= 0) {
        low = static_cast<Real>(lo);
        if (static_cast<double>(low) <= lo) {
            low = nextUp<Real, Bits>(low);
        }
    }
    // The largest value below hi.
    Real high = std::numeric_limits<Real>::max();
    if (hi <= largest) {
        high = static_cast<Real>(hi);
        if (static_cast<double>(high) >= hi) {
            high = nextDown<Real, Bits>(high);
        }
    }
    interval.first = std::bit_cast<Bits>(low);
    interval.last = std::bit_cast<Bits>(high);
    return interval;
}

template <typename Real, typename Bits>
BitRanges<Bits> realRanges(const ScanSettings& settings) {
    const double s = settings.smallfloat;
    const double min = settings.min;
    const double max = settings.max;
    if (std::isnan(s)) {
        return {};
    }
    // v >= 0 passes when max(min, s) < v < max; v <= 0 when min < v < min(max, -s),
    // that is when its magnitude lies between -min(max, -s) and -min.
    const Interval<Bits> positive = nonNegative<Real, Bits>(std::max(min, s), max);
    Interval<Bits> negative = nonNegative<Real, Bits>(-std::min(max, -s), -min);
    constexpr Bits sign = Bits{1} << (8 * sizeof(Bits) - 1);
    negative.first |= sign;
    negative.last |= sign;
    return combine(positive, negative);
}

}  // namespace

BitRanges<std::uint32_t> intRanges(const ScanSettings& settings) {
    const std::int64_t lo = std::int64_t{settings.min} + 1;
    const std::int64_t hi = std::int64_t{settings.max} - 1;
    Interval<std::uint32_t> negative;
    Interval<std::uint32_t> positive;
    const auto toInterval = [](std::int64_t first, std::int64_t last) {
        Interval<std::uint32_t> interval;
        if (first <= last) {
            // Offset so that the order of the patterns follows the order of the values.
            interval.first = static_cast<std::uint32_t>(first + 0x80000000LL);
            interval.last = static_cast<std::uint32_t>(last + 0x80000000LL);
        }
        return interval;
    };
    negative = toInterval(lo, std::min<std::int64_t>(hi, -1));
    positive = toInterval(std::max<std::int64_t>(lo, 1), hi);
    BitRanges<std::uint32_t> ranges = combine(negative, positive);
    for (std::uint32_t& first : ranges.first) {
        first ^= 0x80000000u;  // back to plain two's-complement patterns
    }
    return ranges;
}

BitRanges<std::uint32_t> floatRanges(const ScanSettings& settings) {
    return realRanges<float, std::uint32_t>(settings);
}

BitRanges<std::uint64_t> doubleRanges(const ScanSettings& settings) {
    return realRanges<double, std::uint64_t>(settings);
}
