// The lines of the INT, FLOAT and DOUBLE sections, "%04x: %d\n" and
// "%04x: %f\n", written a batch of matches at a time: the lines' pieces are
// worked out eight at once, then each line is a few copies of fixed size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(TOVRAKEL_CHECK_LANES)
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#endif

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/dispatch/scan.hpp"
#include "scan/numbers/number_text.hpp"
#include "scan/output/sink.hpp"

// Values of one section that passed its filter, in offset order, waiting to
// be printed. The writers work the values out in groups of 8 or 16, so the last
// group takes the bits past the count too: whoever hands a batch over zeroes
// them first (clearUnusedLanes), and each lane then holds a value that every
// conversion of the writers is defined for.
template <typename Bits>
struct Matches {
    static constexpr unsigned kCapacity = TOVRAKEL_COPY::number_text::kBatchLines;
    static_assert(kCapacity % TOVRAKEL_COPY::number_text::kGroup == 0);
    unsigned count = 0;
    std::uint32_t offsets[kCapacity] = {};
    Bits bits[kCapacity] = {};
};

namespace TOVRAKEL_COPY {

namespace number_lines_detail {

// Builds with TOVRAKEL_CHECK_LANES (the sanitizer build) stop at a group
// with a lane outside the writers' domain: -2^31 for an integer, which has
// no magnitude in 32 bits; a NaN, an infinity or a magnitude of 2^31 or more
// for a real, which has no 32-bit integer part. The sanitizers instrument no
// vector conversion, so this is the check that the lanes past the count were
// cleared.
template <bool Real, unsigned Lanes, typename Bits>
[[gnu::always_inline]] inline void checkLanes([[maybe_unused]] const Bits* bits) {
#if defined(TOVRAKEL_CHECK_LANES)
    for (unsigned lane = 0; lane < Lanes; ++lane) {
        bool defined = bits[lane] != 0x80000000u;
        if constexpr (Real) {
            using Value = std::conditional_t<sizeof(Bits) == 4, float, double>;
            Value value;
            std::memcpy(&value, &bits[lane], sizeof value);
            defined = value > -2147483648.0 && value < 2147483648.0;
        }
        if (!defined) {
            std::fprintf(stderr, "a writer was given lane %u outside its domain: %#llx\n", lane,
                         static_cast<unsigned long long>(bits[lane]));
            std::abort();
        }
    }
#endif
}

}  // namespace number_lines_detail

// Zeroes the bits from the count to the end of its group of 16: a value
// that each writer takes, whatever the walk left there.
template <typename Bits>
inline void clearUnusedLanes(Matches<Bits>& matches) {
    const unsigned end = number_text::groupsEnd<number_text::kGroup>(matches.count);
    for (unsigned k = matches.count; k < end; ++k) {
        matches.bits[k] = 0;
    }
}

// Whether every number strictly between the bounds, rounded to six decimals
// or not, has at most eight digits before the point: then the lines may be
// written with EightDigits set.
inline bool eightDigitsAtMost(std::int32_t min, std::int32_t max) {
    constexpr std::int32_t bound = 99999999;
    return min >= -bound && max <= bound;
}

// A batch's lines, "%04x: %d\n" for integers or "%04x: %f\n" for (Real)
// floats (Bits of 32) and doubles (64). An integer must not be -2^31, a real
// must be finite with a magnitude below 2^31, and so must every lane of its
// group (see Matches). False once the sink is no longer open.
template <bool EightDigits, typename Bits, bool Real>
inline bool putNumberLines(Sink& out, const Matches<Bits>& matches) {
    using namespace number_lines_detail;
    constexpr unsigned lanes = number_text::kGroupLanes;
    constexpr unsigned groups = number_text::kGroups;
    number_text::SharedTop shared;
    // Offsets ascend: where the first and the last share their top half,
    // every group of the batch does.
    if (matches.count > 0 && matches.offsets[0] >> 16 == matches.offsets[matches.count - 1] >> 16) {
        number_text::shareTop<Real>(shared, matches.offsets[0]);
        shared.wholeBatch = true;
    }
    const auto putGroups = [&](number_text::LineOut & to) __attribute__((always_inline)) {
        for (unsigned k = 0; k < matches.count; k += lanes) {
            checkLanes<Real, lanes>(matches.bits + k);
            number_text::Parts parts[groups];
            for (unsigned g = 0; g < groups; ++g) {
                const Bits* const bits = matches.bits + k + 8 * g;
                if constexpr (!Real) {
                    parts[g] = number_text::integerParts(bits);
                } else if constexpr (sizeof(Bits) == 4) {
                    parts[g] = number_text::floatParts(bits);
                } else {
                    parts[g] = number_text::doubleParts(bits);
                }
            }
            if constexpr (Real) {
                number_text::realLines<EightDigits, groups>(parts, matches.offsets + k,
                                                            matches.count - k, shared, to);
            } else {
                number_text::integerLines<EightDigits, groups>(parts, matches.offsets + k,
                                                               matches.count - k, shared, to);
            }
        }
    };
    return number_text::putBatchLines<EightDigits, Real>(out, matches.count, putGroups);
}

// The same as a function of its own with everything that it calls inlined,
// called once a batch from the walk: a call per batch costs nothing
// measurable, and inlined into every variant of the walk the formatting would
// be compiled dozens of times. Its pointers are the copy's writers (ScanCopy).
template <bool EightDigits, typename Bits, bool Real>
[[gnu::noinline, gnu::flatten]] bool putBatch(Sink& out, const Matches<Bits>& matches) {
    return putNumberLines<EightDigits, Bits, Real>(out, matches);
}

}  // namespace TOVRAKEL_COPY
