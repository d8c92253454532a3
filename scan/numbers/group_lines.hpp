// The lines of a group of eight in the x86 copies, written straight into the
// sink from the pieces that the group keeps: once for both copies, over the
// steps that each copy's own file gives (avx2_lines.hpp, sse2_lines.hpp):
//   storeNumberPieces  the numbers' pieces of the group, from their rows
//   storeLengths       each line's length, 64 bits each
//   storeHex           the offsets' eight hex digits, 64 bits a line
//   putHex, hexTexts   a line's hex digits, stored or read out
//   putNumber          a line from its number's piece on
// A group's lines are prepared once its numbers' rows are done, and written
// once the next group's are (LineOut).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_layout.hpp"

#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
#include "scan/numbers/avx2_lines.hpp"
#elif TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2
#include "scan/numbers/sse2_lines.hpp"
#endif

namespace TOVRAKEL_COPY::number_text {

#if TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2
template <bool Real>
[[gnu::always_inline]] inline void prepareGroupLines(PendingGroup& group,
                                                     const GroupOffsets& offsets,
                                                     const NumberRows& number) {
    startGroupLines(group.lines, offsets.printed, offsets.uniform, offsets.digits);
    storeLengths(group.lines.length, offsets.lineBase - number.start - number.negative);
    storeHex(group, offsets, group.lines.uniform);
    if (!group.lines.uniform) {
        std::memcpy(group.lines.bases, &offsets.lineBase, sizeof group.lines.bases);
    }
}

// The first two groups are empty (clearPending) and write nothing; GCC
// does not see that the loop over their lines does not run.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <bool Real>
[[gnu::always_inline]] inline void putGroupLines(char*& at, const PendingGroup& group) {
    const GroupLines& lines = group.lines;
    if (lines.uniform) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) {
            putHex(at, group, k);
            at = putNumber<Real>(at, group, k, lines.digits);
        }
        return;
    }
    // Lines past the count, or offsets of two widths: one by one.
    std::uint64_t texts[8];
    hexTexts(group, texts);
    for (unsigned k = 0; k < lines.printed; ++k) {
        const std::uint32_t count = lines.bases[k] - kLineBase<Real>;
        const std::uint64_t text = texts[k] >> (8 * (8 - count));
        std::memcpy(at, &text, sizeof text);
        at = putNumber<Real>(at, group, k, count);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
// The plain copy writes its lines from records (number_lines.hpp).
struct PendingGroup {};
#endif

// Two empty groups for LineOut's `pending`: one with no printed line writes nothing.
inline void clearPending([[maybe_unused]] PendingGroup (&pending)[2]) {
#if TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2
    for (PendingGroup& group : pending) {
        startGroupLines(group.lines, 0, false, 0);
    }
#endif
}

}  // namespace TOVRAKEL_COPY::number_text
