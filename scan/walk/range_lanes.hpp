// The bounds of a numeric section as vector lanes that a block of 32-bit
// lanes is compared with, and the folds that make the test of two ranges one.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/bit_ranges.hpp"

namespace TOVRAKEL_COPY::numeric_walk_detail {

// A block's 32-bit lanes, and the same compared as signed numbers.
using Lanes = U32x8;
using SignedLanes = I32x8;

// The ranges of the top 32 bits of the patterns in `ranges`. A 64-bit pattern
// in a range has its top half in the matching one, so testing top halves
// finds every match and few others.
inline BitRanges<std::uint32_t> topHalves(const BitRanges<std::uint64_t>& ranges) {
    BitRanges<std::uint32_t> top;
    top.empty = ranges.empty;
    for (int i = 0; i < 2; ++i) {
        const auto first = static_cast<std::uint32_t>(ranges.first[i] >> 32);
        const auto last = static_cast<std::uint32_t>((ranges.first[i] + ranges.span[i]) >> 32);
        top.first[i] = first;
        top.span[i] = last - first;
    }
    return top;
}

// The two ranges of 32-bit patterns as lanes to compare with. (x - first) <=
// span, unsigned, is (x - first) < span + 1, as a range holds values of one
// sign (span < 2^31), and that is (x - first) ^ 2^31 < (span + 1) ^ 2^31,
// signed: the one kind of compare that the vector unit has. The flip of the
// top bit folds into the subtraction. A match is then a compare's outcome,
// not its NOT (which the vector unit lacks too, and clang would apply to
// each compare).
struct RangeLanes {
    Lanes first0;
    Lanes first1;
    SignedLanes bound0;
    SignedLanes bound1;
};

inline RangeLanes rangeLanes(const BitRanges<std::uint32_t>& ranges) {
    constexpr std::uint32_t top = 0x80000000;
    RangeLanes lanes;
    lanes.first0 = Lanes{} + (ranges.first[0] ^ top);
    lanes.first1 = Lanes{} + (ranges.first[1] ^ top);
    lanes.bound0 = SignedLanes{} + static_cast<std::int32_t>((ranges.span[0] + 1) ^ top);
    lanes.bound1 = SignedLanes{} + static_cast<std::int32_t>((ranges.span[1] + 1) ^ top);
    return lanes;
}

// How a test of the two ranges can be one test of a folded pattern: when
// the ranges are the same (one range was empty, or the bounds let through one
// sign alone), the folded pattern is the pattern itself; when they differ in
// the sign bit alone (bounds of equal magnitude, for reals), it is the
// pattern without its sign bit; when one holds the negations of the other
// (such bounds, for integers), its magnitude. Each range holds patterns of
// one sign, so the ranges of a fold are [first, first + span] with the sign
// bit clear: a folded negative pattern lies there when its unfolded one lies
// in the other range, and -2^31, whose magnitude is itself, never does.
enum class Fold { kNone, kMask, kMagnitude };

template <typename Word>
struct FoldedRange {
    Fold fold = Fold::kNone;
    Word mask = 0;  // for kMask
    Word first = 0;
    Word span = 0;
};

template <typename Word>
FoldedRange<Word> foldedRange(const Word (&first)[2], const Word (&span)[2]) {
    constexpr Word sign = static_cast<Word>(Word{1} << (8 * sizeof(Word) - 1));
    FoldedRange<Word> folded;
    if (span[0] != span[1]) {
        return folded;
    }
    folded.span = span[0];
    folded.first = static_cast<Word>(first[0] & ~sign);
    if (first[0] == first[1]) {
        folded.fold = Fold::kMask;
        folded.mask = static_cast<Word>(~Word{0});
        folded.first = first[0];
    } else if (static_cast<Word>(first[0] ^ first[1]) == sign) {
        folded.fold = Fold::kMask;
        folded.mask = static_cast<Word>(~sign);
    } else {
        for (int i = 0; i < 2; ++i) {
            const Word negated = static_cast<Word>(Word{0} - (first[i] + span[i]));
            if ((first[i] & sign) == 0 && first[1 - i] == negated) {
                folded.fold = Fold::kMagnitude;
                folded.first = first[i];
            }
        }
    }
    return folded;
}

}  // namespace TOVRAKEL_COPY::numeric_walk_detail
