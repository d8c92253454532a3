// The AVX2 copy's lines, written straight from the registers.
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

#if TOVRAKEL_AVX2_STEPS
// A line straight from registers, in pieces: the offset's hex digits, 8
// bytes with the printed ones first; at `digits` bytes from the line's start
// its number's piece, ": ", the sign, the integer part's digits and "\n" (or
// for a real, "."), in 16 bytes; and for a real the fraction's six digits
// and "\n", 8 bytes that end one byte past the line. Each piece runs past
// its end, the number's (four bytes at the least) up to 16 - 4 bytes past
// the line, into what the next piece or the next line writes, or the room
// for the lines.
//
// The number's piece is gathered by one byte shuffle from its half, rows 0
// to 2 of words and `last`: byte 0 `s`, where the digits start less one for
// a negative number, the ten digits at bytes 1 to 10 behind their leading
// zeros, "\n" or ".", ": -" at bytes 12 to 14 and byte 15 `t`, the byte that
// follows ": " (the sign's, or the first digit's). Its bytes are ": ", byte
// t, then bytes s + 1 on; a byte shuffle reads the low four bits of each
// index, so the bytes past the piece are others of the half.
//
// prepareStraightLines works the pieces out, putStraightLines writes them.
struct StraightGroup {
    __m256i pieces[4];  // the numbers' of lines k and k + 4
    __m256i hex[2];
    __m256i fractions[2];
    GroupLines lines;
};
template <bool Real>
[[gnu::always_inline]] inline void prepareStraightLines(StraightGroup& group, unsigned printed,
                                                        bool uniform, std::uint32_t digits,
                                                        I64x4 drop, I32x8 lineBase, U32x8 high,
                                                        U32x8 low, I32x8 start, I32x8 negative,
                                                        const U32x8 (&rows)[8]) {
    startGroupLines(group.lines, printed, uniform, digits);
    const I32x8 s = start + negative;
    // Byte 0 of row 0 is the "0" of an integer part below 10^10, and s < 16.
    const U32x8 first = rows[0] ^ (U32x8)(s + '0');
    const I32x8 t = (I32x8)_mm256_blendv_epi8((__m256i)start, (__m256i)(I32x8{} + kPieceSign),
                                              (__m256i)negative);
    const U32x8 last = ((U32x8)t << 24) | (':' | ' ' << 8 | '-' << 16);
    const I32x8 lengths = lineBase - s;
    // Halves of lines k and k + 4 in halves[k], as in storeHalves.
    const __m256i p01 = _mm256_unpacklo_epi32((__m256i)first, (__m256i)rows[1]);
    const __m256i q01 = _mm256_unpackhi_epi32((__m256i)first, (__m256i)rows[1]);
    const __m256i p23 = _mm256_unpacklo_epi32((__m256i)rows[2], (__m256i)last);
    const __m256i q23 = _mm256_unpackhi_epi32((__m256i)rows[2], (__m256i)last);
    const __m256i halves[4] = {_mm256_unpacklo_epi64(p01, p23), _mm256_unpackhi_epi64(p01, p23),
                               _mm256_unpacklo_epi64(q01, q23), _mm256_unpackhi_epi64(q01, q23)};
    // Each index byte: 12, 13, t, then s + 1 on.
    const __m256i spread = _mm256_setr_epi8(-128, -128, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            -128, -128, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i steps = _mm256_setr_epi8(12, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 12,
                                           13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);
    __m256i(&pieces)[4] = group.pieces;
    for (unsigned k = 0; k < 4; ++k) {
        const __m256i index = _mm256_add_epi8(_mm256_shuffle_epi8(halves[k], spread), steps);
        pieces[k] = _mm256_shuffle_epi8(halves[k], index);
    }
    // The offsets' eight hex digits, and the fractions' words 3 and 4, as
    // 64-bit lanes, lines 0, 1, 4, 5 and 2, 3, 6, 7.
    __m256i hex[2] = {_mm256_unpacklo_epi32((__m256i)high, (__m256i)low),
                      _mm256_unpackhi_epi32((__m256i)high, (__m256i)low)};
    __m256i(&fractions)[2] = group.fractions;
    if constexpr (Real) {
        fractions[0] = _mm256_unpacklo_epi32((__m256i)rows[3], (__m256i)rows[4]);
        fractions[1] = _mm256_unpackhi_epi32((__m256i)rows[3], (__m256i)rows[4]);
    }
    // 64 bits a line's length, each added to `at` from memory: GCC would
    // take each out of a register with an instruction of its own.
    std::uint64_t(&length)[8] = group.lines.length;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(length),
                        _mm256_cvtepu32_epi64(_mm256_castsi256_si128((__m256i)lengths)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(length + 4),
                        _mm256_cvtepu32_epi64(_mm256_extracti128_si256((__m256i)lengths, 1)));
    if (group.lines.uniform) {
        for (__m256i& h : hex) {
            h = _mm256_srlv_epi64(h, (__m256i)drop);
        }
    } else {
        std::memcpy(group.lines.bases, &lineBase, sizeof group.lines.bases);
    }
    std::memcpy(group.hex, hex, sizeof group.hex);
}
template <bool Real>
[[gnu::always_inline]] inline void putStraightLines(char*& at, const StraightGroup& group) {
    const auto& pieces = group.pieces;
    const auto& hex = group.hex;
    const auto& fractions = group.fractions;
    const auto& length = group.lines.length;
    const auto& bases = group.lines.bases;
    const unsigned printed = group.lines.printed;
    const std::uint32_t digits = group.lines.digits;
    // 8 bytes of line k's 64-bit lane of pairs.
    const auto putEight =
        [](char* to, const __m256i(&pairs)[2], unsigned k) __attribute__((always_inline)) {
        const __m256i& pair = pairs[k / 2 % 2];
        const __m128i text =
            k < 4 ? _mm256_castsi256_si128(pair) : _mm256_extracti128_si256(pair, 1);
        if (k % 2 == 0) {
            _mm_storeu_si64(to, text);
        } else {
            storeHigh(to, text);
        }
    };
    if (group.lines.uniform) {
#pragma GCC unroll 8
        for (unsigned k = 0; k < 8; ++k) {
            putEight(at, hex, k);
            const __m128i piece = k < 4 ? _mm256_castsi256_si128(pieces[k % 4])
                                        : _mm256_extracti128_si256(pieces[k % 4], 1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + digits), piece);
            at += length[k];
            if constexpr (Real) {
                putEight(at - kFractionTail, fractions, k);
            }
        }
        return;
    }
    // Lines past the count, or offsets of two widths: one by one.
    std::uint64_t texts[2][8];
    std::memcpy(texts[0], hex, sizeof texts[0]);
    if constexpr (Real) {
        std::memcpy(texts[1], fractions, sizeof texts[1]);
    }
    char lines[4][32];
    std::memcpy(lines, pieces, sizeof lines);
    for (unsigned k = 0; k < printed; ++k) {
        const unsigned lane = (k & 1) + (k & 4) / 2 + (k & 2) * 2;
        const std::uint32_t count = bases[k] - kLineBase<Real>;
        const std::uint64_t text = texts[0][lane] >> (8 * (8 - count));
        std::memcpy(at, &text, sizeof text);
        std::memcpy(at + count, lines[k % 4] + 16 * (k / 4), 16);
        at += length[k];
        if constexpr (Real) {
            std::memcpy(at - kFractionTail, &texts[1][lane], sizeof texts[1][lane]);
        }
    }
}
#endif

}  // namespace TOVRAKEL_COPY::number_text
