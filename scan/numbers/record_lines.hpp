// The records of eight lines stored from the rows of their words, for the
// plain copy, whose lines copy their pieces from these records
// (number_lines.hpp).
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

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace TOVRAKEL_COPY::number_text {

// Rows of 32-bit words, row j holding word j of eight records, written
// out as the eight records; topTail holds rows 5 and 7 interleaved, lanes
// 0, 1, 4 and 5 of each in topTail[0], the others in topTail[1].
[[gnu::always_inline]] inline void storeRecords(const U32x8 (&rows)[8], const U32x8 (&topTail)[2],
                                                LineText* texts) {
    // Words 0 to 3 of records k and k + 4 in quads[k], words 4 to 7 in
    // quads[k + 4]: those as [word 4, low hex digits] interleaved with
    // [high hex digits, tail], pairs that `topTail` holds already where they
    // are the same in every lane.
    U32x8 pairs[4];
    for (unsigned j = 0; j < 4; j += 2) {
        pairs[j] = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(rows[j], rows[j + 1]);
        pairs[j + 1] = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(rows[j], rows[j + 1]);
    }
    U32x8 quads[8];
    for (unsigned h = 0; h < 2; ++h) {
        quads[2 * h] = shuffle<0, 1, 8, 9, 4, 5, 12, 13>(pairs[h], pairs[h + 2]);
        quads[2 * h + 1] = shuffle<2, 3, 10, 11, 6, 7, 14, 15>(pairs[h], pairs[h + 2]);
    }
    const U32x8 numberEnds[2] = {
        shuffle<0, 8, 1, 9, 4, 12, 5, 13>(rows[kFractionEndWord], rows[kHexLowWord]),
        shuffle<2, 10, 3, 11, 6, 14, 7, 15>(rows[kFractionEndWord], rows[kHexLowWord])};
    for (unsigned h = 0; h < 2; ++h) {
        quads[4 + 2 * h] = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(numberEnds[h], topTail[h]);
        quads[5 + 2 * h] = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(numberEnds[h], topTail[h]);
    }
    for (unsigned k = 0; k < 4; ++k) {
        const U32x8 low = shuffle<0, 1, 2, 3, 8, 9, 10, 11>(quads[k], quads[k + 4]);
        const U32x8 high = shuffle<4, 5, 6, 7, 12, 13, 14, 15>(quads[k], quads[k + 4]);
        std::memcpy(&texts[k], &low, sizeof low);
        std::memcpy(&texts[k + 4], &high, sizeof high);
    }
}

// Rows 0 to 3 of words of eight records written out as their numbers'
// halves, rows 4 to 7 as their offsets' halves, at the places of halfPlace
// from `group` on.
[[gnu::always_inline]] inline void storeHalves(const U32x8 (&rows)[8], char* group) {
    const auto store =
        [](U32x8 r0, U32x8 r1, U32x8 r2, U32x8 r3, char* to) __attribute__((always_inline)) {
        const U32x8 p01 = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(r0, r1);
        const U32x8 q01 = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(r0, r1);
        const U32x8 p23 = shuffle<0, 8, 1, 9, 4, 12, 5, 13>(r2, r3);
        const U32x8 q23 = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(r2, r3);
        // Records k and k + 4 of each, in places 2k and 2k + 1.
        const U32x8 pairs[4] = {shuffle<0, 1, 8, 9, 4, 5, 12, 13>(p01, p23),
                                shuffle<2, 3, 10, 11, 6, 7, 14, 15>(p01, p23),
                                shuffle<0, 1, 8, 9, 4, 5, 12, 13>(q01, q23),
                                shuffle<2, 3, 10, 11, 6, 7, 14, 15>(q01, q23)};
        std::memcpy(to, pairs, sizeof pairs);
    };
    store(rows[0], rows[1], rows[2], rows[3], group);
    store(rows[4], rows[5], rows[6], rows[7], group + kOffsetHalves);
}

}  // namespace TOVRAKEL_COPY::number_text
