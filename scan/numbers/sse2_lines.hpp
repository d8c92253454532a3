// The baseline x86 copy's steps of the lines of a group, written from SSE2
// registers and the numbers' halves (group_lines.hpp).
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/numbers/x86_steps.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

namespace TOVRAKEL_COPY::number_text {

// The numbers' halves of the lines (bytes 1 to 10 the digits, "\n"
// or "." at byte 11, `start` at byte 12), and a real's fraction, six digits
// and "\n", 8 bytes a line. The copy of a number from its half spans two of
// the halves' stores and waits until both have reached the cache: by the
// time that a group's lines are written, they have.
// Where a half holds its number's `start`: in the word of the fraction's
// first digits, which a half has no room for.
inline constexpr std::size_t kHalfBaselineStart = 4 * kFractionWord;
struct BaselineHalves {
    char halves[8 + 1][16];  // and a spare for the copies past the last
    std::uint64_t fractions[8];
};
template <bool Real>
[[gnu::always_inline]] inline void storeBaselineHalves(const U32x8 (&rows)[8], I32x8 start,
                                                       BaselineHalves& out) {
    auto& halves = out.halves;
    __m128i r[5][2];
    std::memcpy(r, rows, sizeof r);
    if constexpr (Real) {
        for (unsigned h = 0; h < 2; ++h) {
            const __m128i fractions[2] = {
                _mm_unpacklo_epi32(r[kFractionWord][h], r[kFractionEndWord][h]),
                _mm_unpackhi_epi32(r[kFractionWord][h], r[kFractionEndWord][h])};
            std::memcpy(out.fractions + 4 * h, fractions, sizeof fractions);
        }
    }
    std::memcpy(r[kFractionWord], &start, sizeof r[kFractionWord]);
    for (unsigned h = 0; h < 2; ++h) {  // lines 4h to 4h + 3
        const __m128i p01 = _mm_unpacklo_epi32(r[0][h], r[1][h]);
        const __m128i q01 = _mm_unpackhi_epi32(r[0][h], r[1][h]);
        const __m128i p23 = _mm_unpacklo_epi32(r[2][h], r[kFractionWord][h]);
        const __m128i q23 = _mm_unpackhi_epi32(r[2][h], r[kFractionWord][h]);
        const __m128i words[4] = {_mm_unpacklo_epi64(p01, p23), _mm_unpackhi_epi64(p01, p23),
                                  _mm_unpacklo_epi64(q01, q23), _mm_unpackhi_epi64(q01, q23)};
        std::memcpy(halves[4 * h], words, sizeof words);
    }
    std::memset(halves[8], 0, sizeof halves[8]);
}

// The lines in SSE registers, which have no byte shuffle: each number's
// piece is copied from its half in memory, from `start` on, after ": -" (of
// which the first digit overwrites the "-" of a number that is not negative).
// The copies run past the pieces, the number's (the units digit and "\n" at
// the least) up to 16 - 2 bytes past the line. The steps of group_lines.hpp for it follow.
struct PendingGroup {
    BaselineHalves pieces;
    __m128i hex[2][2];  // lines 4h and 4h + 1, 4h + 2 and 4h + 3
    GroupLines lines;
};

template <bool Real>
[[gnu::always_inline]] inline void storeNumberPieces(PendingGroup& group,
                                                     const NumberRows& number) {
    storeBaselineHalves<Real>(number.rows, number.start, group.pieces);
}

// The pair of SSE registers of eight lanes.
struct Registers {
    __m128i half[2];
};
template <typename Lanes>
[[gnu::always_inline]] inline Registers registersOf(Lanes x) {
    Registers pair;
    std::memcpy(pair.half, &x, sizeof pair.half);
    return pair;
}

[[gnu::always_inline]] inline void storeLengths(std::uint64_t (&length)[8], I32x8 lengths) {
    const Registers halves = registersOf(lengths);
    for (unsigned h = 0; h < 2; ++h) {  // lines 4h to 4h + 3
        const __m128i wide[2] = {_mm_unpacklo_epi32(halves.half[h], __m128i{}),
                                 _mm_unpackhi_epi32(halves.half[h], __m128i{})};
        std::memcpy(length + 4 * h, wide, sizeof wide);
    }
}

[[gnu::always_inline]] inline void storeHex(PendingGroup& group, const GroupOffsets& offsets,
                                            bool uniform) {
    const Registers highs = registersOf(offsets.high);
    const Registers lows = registersOf(offsets.low);
    __m128i hex[2][2];
    for (unsigned h = 0; h < 2; ++h) {
        hex[h][0] = _mm_unpacklo_epi32(highs.half[h], lows.half[h]);
        hex[h][1] = _mm_unpackhi_epi32(highs.half[h], lows.half[h]);
    }
    if (uniform) {
        for (auto& pairs : hex) {
            for (__m128i& pair : pairs) {
                pair = _mm_srl_epi64(pair, _mm_cvtsi32_si128(static_cast<int>(offsets.drop[0])));
            }
        }
    }
    std::memcpy(group.hex, hex, sizeof group.hex);
}

// 8 bytes of line k's 64-bit lane.
[[gnu::always_inline]] inline void putHex(char* at, const PendingGroup& group, unsigned k) {
    const __m128i text = group.hex[k / 4][k / 2 % 2];
    if (k % 2 == 0) {
        _mm_storeu_si64(at, text);
    } else {
        storeHigh(at, text);
    }
}

[[gnu::always_inline]] inline void hexTexts(const PendingGroup& group, std::uint64_t (&texts)[8]) {
    std::memcpy(texts, group.hex, sizeof texts);
}

template <bool Real>
[[gnu::always_inline]] inline char* putNumber(char* at, const PendingGroup& group, unsigned k,
                                              std::size_t count) {
    // Where a number's piece ends in its line (and the fraction's begins).
    constexpr std::size_t pieceEnd = kIntegerEnd + (Real ? kFractionTail : 0);
    constexpr std::uint32_t colon = ':' | ' ' << 8 | '-' << 16;
    const auto& halves = group.pieces.halves;
    std::memcpy(at + count, &colon, sizeof colon);
    at += group.lines.length[k];
    const std::size_t from = static_cast<std::uint8_t>(halves[k][kHalfBaselineStart]);
    std::memcpy(at - pieceEnd + from, halves[k] + from, 16);
    if constexpr (Real) {
        std::memcpy(at - kFractionTail, &group.pieces.fractions[k],
                    sizeof group.pieces.fractions[k]);
    }
    return at;
}

}  // namespace TOVRAKEL_COPY::number_text
