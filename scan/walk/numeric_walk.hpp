// The walk shared by the three numeric scans: every offset of the position
// walk whose value copy falls in the section's bit ranges is gathered, in
// ascending order, into batches that a callback prints.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/dispatch/scan.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "scan/walk/copy_walk.hpp"

namespace TOVRAKEL_COPY {

namespace numeric_walk_detail {

template <typename Bits, bool Swap, typename Flush>
[[gnu::always_inline]] inline bool walk(const InputData& input, const PositionWalk& positions,
                                        const BitRanges<Bits>& given, Matches<Bits>& matches,
                                        Flush& flush) {
    // A copy of its own, which the stores of the matches' bits cannot change:
    // it stays in registers.
    const BitRanges<Bits> ranges = given;
    switch (positions.step) {
        case 1:
            if constexpr (kEveryOffsetWalk) {
                return walkEveryOffset<Swap>(input.bytes, positions.end, ranges, matches, flush);
            } else {
                return walkBlocks<Bits, Swap, 1>(input.bytes, positions.end, ranges, matches,
                                                 flush);
            }
        case 2:
            return walkBlocks<Bits, Swap, 2>(input.bytes, positions.end, ranges, matches, flush);
        case 4:
            return walkBlocks<Bits, Swap, 4>(input.bytes, positions.end, ranges, matches, flush);
        default:
            return walkOneByOne<Bits, Swap>(input.bytes, 0, positions.end, positions.step, ranges,
                                            matches, flush);
    }
}

}  // namespace numeric_walk_detail

// flush(matches) prints a batch of the values that passed; it returns false
// to end the walk early (the output went away).
template <typename Bits, typename Flush>
[[gnu::always_inline]] inline void forEachBatch(const InputData& input,
                                                const ScanSettings& settings,
                                                const BitRanges<Bits>& ranges, Flush flush) {
    if (ranges.empty) {
        return;
    }
    const PositionWalk positions = positionWalk(input.n, sizeof(Bits), settings.align);
    Matches<Bits> matches;
    const bool more =
        settings.swap
            ? numeric_walk_detail::walk<Bits, true>(input, positions, ranges, matches, flush)
            : numeric_walk_detail::walk<Bits, false>(input, positions, ranges, matches, flush);
    if (more && matches.count > 0) {
        numeric_walk_detail::flushBatch(matches, flush);
    }
}

// A numeric section: its header, then a line for each value that the
// section's ranges pass, written by the section's writers (index 1 where the
// bounds keep every number to eight digits before the point). The entry
// point of a scan of the copy, with everything that it calls inlined but the
// writers.
template <typename Bits, BitRanges<Bits> (*Ranges)(const ScanSettings&)>
[[gnu::flatten]] void numericSection(const InputData& input, const ScanSettings& settings,
                                     std::string_view header, const BatchWriter<Bits> (&writers)[2],
                                     Sink& out) {
    writeText(out, header);
    const BatchWriter<Bits> put = writers[eightDigitsAtMost(settings.min, settings.max)];
    forEachBatch<Bits>(
        input, settings,
        Ranges(settings), [&](const Matches<Bits>& matches) __attribute__((always_inline)) {
            return put(out, matches);
        });
}

}  // namespace TOVRAKEL_COPY
