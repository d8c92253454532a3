// The baseline x86 copy's lines, written from the registers of SSE2 and
// the numbers' halves.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/numbers/number_layout.hpp"
#include "scan/numbers/number_parts.hpp"
#include "scan/vector/vector_shuffle.hpp"
#include "scan/vector/vector_types.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace TOVRAKEL_COPY::number_text {

#if TOVRAKEL_SSE2_STEPS
// The numbers' halves of putBaselineLines (bytes 1 to 10 the digits, "\n"
// or "." at byte 11, `start` at byte 12), and a real's fraction, six digits
// and "\n", 8 bytes a line. The copy of a number from its half spans two of
// the halves' stores and waits until both have reached the cache: by the
// time that a group's lines are written, they have.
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
            const __m128i fractions[2] = {_mm_unpacklo_epi32(r[3][h], r[4][h]),
                                          _mm_unpackhi_epi32(r[3][h], r[4][h])};
            std::memcpy(out.fractions + 4 * h, fractions, sizeof fractions);
        }
    }
    std::memcpy(r[3], &start, sizeof r[3]);  // the fraction's row 3 is taken
    for (unsigned h = 0; h < 2; ++h) {       // lines 4h to 4h + 3
        const __m128i p01 = _mm_unpacklo_epi32(r[0][h], r[1][h]);
        const __m128i q01 = _mm_unpackhi_epi32(r[0][h], r[1][h]);
        const __m128i p23 = _mm_unpacklo_epi32(r[2][h], r[3][h]);
        const __m128i q23 = _mm_unpackhi_epi32(r[2][h], r[3][h]);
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
// the least) up to 16 - 2 bytes past the line. The pieces are worked out by
// storeBaselineHalves and prepareBaselineLines, as in StraightGroup.
struct BaselineGroup {
    BaselineHalves pieces;
    __m128i hex[2][2];  // lines 4h and 4h + 1, 4h + 2 and 4h + 3
    GroupLines lines;
};
template <bool Real>
[[gnu::always_inline]] inline void prepareBaselineLines(BaselineGroup& group, unsigned printed,
                                                        bool uniform, std::uint32_t digits,
                                                        I64x4 drop, I32x8 lineBase, U32x8 high,
                                                        U32x8 low, I32x8 start, I32x8 negative) {
    startGroupLines(group.lines, printed, uniform, digits);
    struct Registers {
        __m128i half[2];
        __m128i operator[](unsigned h) const { return half[h]; }
    };
    const auto registers = [](auto x) __attribute__((always_inline)) {
        Registers pair;
        std::memcpy(pair.half, &x, sizeof pair.half);
        return pair;
    };
    const auto highs = registers(high);
    const auto lows = registers(low);
    const auto lengths = registers(lineBase - start - negative);
    auto& length = group.lines.length;
    __m128i hex[2][2];
    for (unsigned h = 0; h < 2; ++h) {  // lines 4h to 4h + 3
        const __m128i wide[2] = {_mm_unpacklo_epi32(lengths[h], __m128i{}),
                                 _mm_unpackhi_epi32(lengths[h], __m128i{})};
        std::memcpy(length + 4 * h, wide, sizeof wide);
        hex[h][0] = _mm_unpacklo_epi32(highs[h], lows[h]);
        hex[h][1] = _mm_unpackhi_epi32(highs[h], lows[h]);
    }
    if (group.lines.uniform) {
        for (auto& pairs : hex) {
            for (__m128i& pair : pairs) {
                pair = _mm_srl_epi64(pair, _mm_cvtsi32_si128(static_cast<int>(drop[0])));
            }
        }
    } else {
        std::memcpy(group.lines.bases, &lineBase, sizeof group.lines.bases);
    }
    std::memcpy(group.hex, hex, sizeof group.hex);
}
template <bool Real>
[[gnu::always_inline]] inline void putBaselineLines(char*& at, const BaselineGroup& group) {
    // Where a number's piece ends in its line (and the fraction's begins).
    constexpr std::size_t pieceEnd = kIntegerEnd + (Real ? kFractionTail : 0);
    constexpr std::uint32_t colon = ':' | ' ' << 8 | '-' << 16;
    const auto& pieces = group.pieces;
    const auto& halves = pieces.halves;
    const auto& hex = group.hex;
    const auto& length = group.lines.length;
    const auto& bases = group.lines.bases;
    const unsigned printed = group.lines.printed;
    const std::uint32_t digits = group.lines.digits;
    // 8 bytes of line k's 64-bit lane of pairs.
    const auto putEight =
        [](char* to, const __m128i(&pairs)[2][2], unsigned k) __attribute__((always_inline)) {
        const __m128i text = pairs[k / 4][k / 2 % 2];
        if (k % 2 == 0) {
            _mm_storeu_si64(to, text);
        } else {
            storeHigh(to, text);
        }
    };
    // The rest of line k from its number's piece on.
    const auto putNumber = [&](unsigned k, std::size_t count) __attribute__((always_inline)) {
        std::memcpy(at + count, &colon, sizeof colon);
        at += length[k];
        const std::size_t from = static_cast<std::uint8_t>(halves[k][12]);
        std::memcpy(at - pieceEnd + from, halves[k] + from, 16);
        if constexpr (Real) {
            std::memcpy(at - kFractionTail, &pieces.fractions[k], sizeof pieces.fractions[k]);
        }
    };
    if (group.lines.uniform) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) {
            putEight(at, hex, k);
            putNumber(k, digits);
        }
        return;
    }
    // Lines past the count, or offsets of two widths: one by one.
    std::uint64_t texts[8];
    std::memcpy(texts, hex, sizeof texts);
    for (unsigned k = 0; k < printed; ++k) {
        const std::uint32_t count = bases[k] - kLineBase<Real>;
        const std::uint64_t text = texts[k] >> (8 * (8 - count));
        std::memcpy(at, &text, sizeof text);
        putNumber(k, count);
    }
}
#endif

}  // namespace TOVRAKEL_COPY::number_text
