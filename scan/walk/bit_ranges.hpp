// The values that a numeric section reports, as ranges of bit patterns.
//
// Whatever the settings, the integers or reals that pass a section's filter
// form at most two ranges of bit patterns (one of non-negative values, one of
// negative ones), so testing a value is two unsigned comparisons on its bits.
#pragma once

#include <cstdint>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/interface/scan_settings.hpp"

template <typename Bits>
struct BitRanges {
    // A pattern passes when (bits - first[i]) <= span[i] for i = 0 or 1.
    Bits first[2] = {0, 0};
    Bits span[2] = {0, 0};
    bool empty = true;
};

namespace TOVRAKEL_COPY {

// Both comparisons are made, so that the outcome costs no branch.
template <typename Bits>
[[gnu::always_inline]] inline bool inRanges(Bits bits, const BitRanges<Bits>& ranges) {
    return (static_cast<Bits>(bits - ranges.first[0]) <= ranges.span[0]) |
           (static_cast<Bits>(bits - ranges.first[1]) <= ranges.span[1]);
}

}  // namespace TOVRAKEL_COPY

// Not zero and strictly between min and max.
BitRanges<std::uint32_t> intRanges(const ScanSettings& settings);
// Magnitude above smallfloat and strictly between min and max, compared exactly.
BitRanges<std::uint32_t> floatRanges(const ScanSettings& settings);
BitRanges<std::uint64_t> doubleRanges(const ScanSettings& settings);
