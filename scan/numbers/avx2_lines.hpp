// The AVX2 copy's steps of the lines of a group, written straight from the
// registers (group_lines.hpp).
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
// The steps of group_lines.hpp for it: the group's pieces, worked out as the
// group's lines are prepared, and the puts of a line's pieces.
struct PendingGroup {
    __m256i pieces[4];  // the numbers' of lines k and k + 4
    __m256i hex[2];
    __m256i fractions[2];
    GroupLines lines;
};

template <bool Real>
[[gnu::always_inline]] inline void storeNumberPieces(PendingGroup& group,
                                                     const NumberRows& number) {
    const U32x8(&rows)[8] = number.rows;
    const I32x8 s = number.start + number.negative;
    // Byte 0 of row 0 is the "0" of an integer part below 10^10, and s < 16.
    const U32x8 first = rows[kFirstWord] ^ (U32x8)(s + '0');
    const I32x8 t = (I32x8)_mm256_blendv_epi8(
        (__m256i)number.start, (__m256i)(I32x8{} + kPieceSign), (__m256i)number.negative);
    const U32x8 last = ((U32x8)t << 24) | (':' | ' ' << 8 | '-' << 16);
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
    for (unsigned k = 0; k < 4; ++k) {
        const __m256i index = _mm256_add_epi8(_mm256_shuffle_epi8(halves[k], spread), steps);
        group.pieces[k] = _mm256_shuffle_epi8(halves[k], index);
    }
    // The fractions' words as 64-bit lanes, lines 0, 1, 4, 5 and 2, 3, 6, 7.
    if constexpr (Real) {
        group.fractions[0] =
            _mm256_unpacklo_epi32((__m256i)rows[kFractionWord], (__m256i)rows[kFractionEndWord]);
        group.fractions[1] =
            _mm256_unpackhi_epi32((__m256i)rows[kFractionWord], (__m256i)rows[kFractionEndWord]);
    }
}

// 64 bits a line's length, each added to `at` from memory: GCC would take
// each out of a register with an instruction of its own.
[[gnu::always_inline]] inline void storeLengths(std::uint64_t (&length)[8], I32x8 lengths) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(length),
                        _mm256_cvtepu32_epi64(_mm256_castsi256_si128((__m256i)lengths)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(length + 4),
                        _mm256_cvtepu32_epi64(_mm256_extracti128_si256((__m256i)lengths, 1)));
}

// The offsets' eight hex digits as 64-bit lanes, lines 0, 1, 4, 5 and 2, 3,
// 6, 7, the printed ones first where they are `uniform`.
[[gnu::always_inline]] inline void storeHex(PendingGroup& group, const GroupOffsets& offsets,
                                            bool uniform) {
    __m256i hex[2] = {_mm256_unpacklo_epi32((__m256i)offsets.high, (__m256i)offsets.low),
                      _mm256_unpackhi_epi32((__m256i)offsets.high, (__m256i)offsets.low)};
    if (uniform) {
        for (__m256i& h : hex) {
            h = _mm256_srlv_epi64(h, (__m256i)offsets.drop);
        }
    }
    std::memcpy(group.hex, hex, sizeof group.hex);
}

// The 64-bit lane of line k in the pairs of registers that interleave the
// lines' words (hex, fractions): lines 0, 1, 4, 5 in the first, 2, 3, 6, 7 in
// the second.
constexpr unsigned pairLane(unsigned k) {
    return (k & 1) + (k & 4) / 2 + (k & 2) * 2;
}

// 8 bytes of line k's 64-bit lane of pairs, at `to`. A line at a place known
// when compiled (the uniform lines, unrolled) takes it out of the register;
// the lines one by one read it from the group in memory.
[[gnu::always_inline]] inline void putEight(char* to, const __m256i (&pairs)[2], unsigned k) {
    if (!__builtin_constant_p(k)) {
        std::memcpy(to, reinterpret_cast<const char*>(pairs) + 8 * pairLane(k), 8);
        return;
    }
    const __m256i& pair = pairs[k / 2 % 2];
    const __m128i text = k < 4 ? _mm256_castsi256_si128(pair) : _mm256_extracti128_si256(pair, 1);
    if (k % 2 == 0) {
        _mm_storeu_si64(to, text);
    } else {
        storeHigh(to, text);
    }
}

[[gnu::always_inline]] inline void putHex(char* at, const PendingGroup& group, unsigned k) {
    putEight(at, group.hex, k);
}

// Each line's 8 hex digits, in the order of the lines.
[[gnu::always_inline]] inline void hexTexts(const PendingGroup& group, std::uint64_t (&texts)[8]) {
    std::uint64_t lanes[8];
    std::memcpy(lanes, group.hex, sizeof lanes);
    for (unsigned k = 0; k < 8; ++k) {
        texts[k] = lanes[pairLane(k)];
    }
}

// Line k from its number's piece on, which starts `count` bytes after the
// line's start at `at`; the end of the line.
template <bool Real>
[[gnu::always_inline]] inline char* putNumber(char* at, const PendingGroup& group, unsigned k,
                                              std::size_t count) {
    if (__builtin_constant_p(k)) {
        const __m256i& pieces = group.pieces[k % 4];
        const __m128i piece =
            k < 4 ? _mm256_castsi256_si128(pieces) : _mm256_extracti128_si256(pieces, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + count), piece);
    } else {
        const char* const pieces = reinterpret_cast<const char*>(group.pieces);
        std::memcpy(at + count, pieces + sizeof(__m256i) * (k % 4) + 16 * (k / 4), 16);
    }
    at += group.lines.length[k];
    if constexpr (Real) {
        putEight(at - kFractionTail, group.fractions, k);
    }
    return at;
}

}  // namespace TOVRAKEL_COPY::number_text
