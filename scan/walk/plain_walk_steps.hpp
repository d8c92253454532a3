// The numeric walk's steps of the plain copy and of the baseline on x86
// (copy_walk.hpp), in plain vector code, which GCC makes into SSE2's
// instructions there: the byte swap of 4-byte lanes by shifts, the test of a
// block's lanes against the ranges in 16-byte halves, and the matches of a
// block copied into the batch a set bit at a time (SSE2 has neither a byte
// shuffle nor a permutation of lanes by variable indices); and no walk at
// every offset but the block walk of step 1.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/vector/vector_types.hpp"
#include "scan/walk/byte_order.hpp"
#include "scan/walk/range_lanes.hpp"

namespace TOVRAKEL_COPY::numeric_walk_detail {

// The bytes of each 4-byte lane reversed, by shifts: GCC would move the
// bytes of a shuffle one by one.
[[gnu::always_inline]] inline void reverseLanes(Lanes& lanes) {
    lanes = (lanes << 24) | ((lanes & 0xff00) << 8) | ((lanes >> 8) & 0xff00) | (lanes >> 24);
}

// All ones in the lanes whose pattern lies in one of the ranges, in halves
// of the vector unit's width: GCC makes a compare of wider vectors into one
// compare and branchless select per lane.
[[gnu::always_inline]] inline SignedLanes inRangeLanes(Lanes x, const RangeLanes& ranges) {
    using Half [[gnu::vector_size(16)]] = std::uint32_t;
    using SignedHalf [[gnu::vector_size(16)]] = std::int32_t;
    const auto half = [](const auto& lanes, unsigned k) {
        Half h;
        std::memcpy(&h, reinterpret_cast<const char*>(&lanes) + sizeof h * k, sizeof h);
        return h;
    };
    SignedHalf hits[2];
    for (unsigned k = 0; k < 2; ++k) {
        hits[k] = ((SignedHalf)(half(x, k) - half(ranges.first0, k)) <
                   (SignedHalf)half(ranges.bound0, k)) |
                  ((SignedHalf)(half(x, k) - half(ranges.first1, k)) <
                   (SignedHalf)half(ranges.bound1, k));
    }
    SignedLanes result;
    std::memcpy(&result, hits, sizeof result);
    return result;
}

// Appends the value copies of a block's 4-byte values whose offsets' bits
// are set in `mask`, a set bit at a time.
template <bool Swap, unsigned Step>
[[gnu::always_inline]] inline void appendMatches(const unsigned char* bytes,
                                                 const Lanes (&)[4 / Step], std::uint32_t mask,
                                                 std::int64_t p, Matches<std::uint32_t>& matches) {
    // The count is kept here, as in confirmWhole.
    unsigned count = matches.count;
    for (auto rest = mask; rest != 0; rest &= rest - 1) {
        const std::int64_t at = p + std::int64_t{Step} * std::countr_zero(rest);
        matches.offsets[count] = static_cast<std::uint32_t>(at);
        matches.bits[count] = valueCopy<std::uint32_t, Swap>(bytes + at);
        ++count;
    }
    matches.count = count;
}

// This copy has no walk at every offset of its own: it takes the block walk
// of step 1 there. Declared alone, for the branch of the walk that this copy
// drops.
constexpr bool kEveryOffsetWalk = false;
template <bool Swap, typename... Arguments>
bool walkEveryOffset(Arguments&&...) = delete;

}  // namespace TOVRAKEL_COPY::numeric_walk_detail
