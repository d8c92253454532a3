// The text of the numeric lines of a report, eight at a time: every step
// from the offset and the value to their digits is done in vector lanes, one
// line a lane, and each line's pieces end up in a record of its own (two
// halves for an integer) that the line copies whole.
//
// Every function here is always inlined, into the copy of the scans that
// calls it (copy_namespace.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan/byte_order.hpp"
#include "scan/copy_namespace.hpp"
#include "scan/hex_offset.hpp"
#include "scan/vector_shuffle.hpp"
#include "scan/vector_types.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace TOVRAKEL_COPY::number_text {

// Whether this copy of the scans is built for AVX2, the `Avx2` of the steps
// below: their registers are 32 bytes wide then, 16 otherwise.
#if defined(__AVX2__)
inline constexpr bool kAvx2 = true;
#else
inline constexpr bool kAvx2 = false;
#endif

// Numbers worked out together: eight a group, one a lane, and two groups
// side by side in the AVX2 copy, whose steps then interleave (the chain of
// steps of one group is long, and the processor looks ahead only so far). A
// batch is handed over in multiples of the larger count.
inline constexpr unsigned kGroup = 16;
template <bool Avx2>
inline constexpr unsigned kGroups = Avx2 ? 2 : 1;
template <bool Avx2>
inline constexpr unsigned kGroupLanes = 8 * kGroups<Avx2>;

// One report line, in pieces that a line copies whole. Bytes 1 to 10 hold
// the ten digits of the integer part, right-aligned behind its leading
// zeros; then "\n" for an integer, or ".dddddd\n" for a real up to byte 18.
// Bytes 20 to 27 hold the eight hex digits of the offset, then ": -". A line
// is the offset's piece from `hexStart` (its leading zeros beyond four
// digits left out) to byte 30, or 31 with the sign of a negative number,
// then the number from `start` (at least 1) to its end. Byte 0 holds the
// length of the line up to and including its units digit, so that the line
// needs no arithmetic to find where it ends. The copies take more than the
// pieces, 16 or 32 bytes, so the records lie in an array with one spare
// record at its end.
struct LineText {
    std::uint8_t unitsLength;
    char number[18];  // bytes 1 to 18
    std::uint8_t start;
    char offset[11];  // bytes 20 to 30
    std::uint8_t hexStart;
};
static_assert(sizeof(LineText) == 32);

inline constexpr unsigned kUnitsDigit = 10;  // the byte of the integer part's last digit
inline constexpr unsigned kIntegerEnd = 12;  // 10 digits and "\n"
inline constexpr unsigned kRealEnd = 19;     // 10 digits and ".dddddd\n"
inline constexpr unsigned kHexEnd = 28;      // after the eight hex digits
inline constexpr unsigned kOffsetEnd = 30;   // after ": ", where the sign goes

// An integer's line needs less: its record is two halves of 16 bytes, the
// number's (bytes 0 to 11 as in LineText, then `kHalfUnitsLength`,
// `kHalfStart` and `kHalfHexStart`) and the offset's (the eight hex digits
// and ": -", its piece starting at that hexStart). The halves of the eight
// records of a group lie together in the group's 256 bytes of LineText, the
// numbers' before the offsets', lane k's at place halfPlace(k): the order in
// which the transpose of AVX2 registers leaves them, lanes k and k + 4 side
// by side.
inline constexpr unsigned kHalf = 16;
inline constexpr unsigned kHalfUnitsLength = 12;
inline constexpr unsigned kHalfStart = 13;
inline constexpr unsigned kHalfHexStart = 14;
inline constexpr unsigned kOffsetHalves = 8 * kHalf;  // where a group's offset halves begin
constexpr unsigned halfPlace(unsigned k) {
    return 2 * (k % 4) + k / 4;
}

// The records are built as rows of 32-bit words, row j holding word j of
// eight records: words 0 to 2 the integer part (the digits of the chunks
// below 10^7, below 10^4 and below 10^3 in turn), 3 and 4 the fraction, then these.
inline constexpr unsigned kHexHighWord = 5;  // the hex digits of the offset's top half
inline constexpr unsigned kHexLowWord = 6;   // and of its bottom half, ending at kHexEnd
inline constexpr unsigned kTailWord = 7;     // ": -", hexStart
static_assert(4 * kHexHighWord + 8 == kHexEnd && kHexEnd + 2 == kOffsetEnd);
static_assert(offsetof(LineText, unitsLength) == 0 && offsetof(LineText, start) == kRealEnd &&
              offsetof(LineText, hexStart) == 4 * kTailWord + 3);

// A number as the parts of its text: magnitude = whole - carry + fraction / 10^6,
// with whole below 2^31 and fraction below 10^6 (0 for an integer). The
// integer part whole - carry may be 2^31: a double just above -2^31 rounds to it.
struct Parts {
    I32x8 whole;
    I32x8 carry;  // all ones where the fraction rounded up to the next whole number
    I32x8 fraction;
    I32x8 negative;  // all ones for a negative number
};

// Adding 1.5 * 2^52 to a double below 2^51 in magnitude leaves no bits
// below the units, so the addition rounds it to a whole number, halfway
// cases to even; subtracting it again gives that whole number exactly. Its
// bit pattern then holds that number in its low 51 bits.
inline constexpr double kRoundingShifter = 6755399441055744.0;
static_assert(kRoundingShifter == 1.5 * 4503599627370496.0);

// floor(x / divisor) for 0 <= x < 2^51, when the quotient is below 2^31:
// (x + 1/2) / divisor lies at least 1/(2 divisor) from a whole number, and
// the product with the rounded reciprocal is off by at most
// x / divisor * 2^-52, which is less.
[[gnu::always_inline]] inline I32x8 quotient(F64x8 x, double divisor) {
    return __builtin_convertvector((x + 0.5) * (1 / divisor), I32x8);
}

// The same in single precision, twice the lanes to a register, for
// 0 <= x < 2^22 - 1: x + 1/2 is exact, and the two roundings (of the
// reciprocal and of the product) are off by less than
// (x + 1/2) / divisor * 2^-23 < 1/(2 divisor).
[[gnu::always_inline]] inline I32x8 singleQuotient(I32x8 x, float divisor) {
    return __builtin_convertvector((__builtin_convertvector(x, F32x8) + 0.5f) * (1 / divisor),
                                   I32x8);
}

[[gnu::always_inline]] inline F64x8 toDoubles(I32x8 x) {
    return __builtin_convertvector(x, F64x8);
}

// The whole number nearest to x, for |x| < 2^51, halfway cases to even.
template <typename Doubles>
[[gnu::always_inline]] inline Doubles nearestWhole(Doubles x) {
    return (x + kRoundingShifter) - kRoundingShifter;
}

// The low 32 bits of eight 64-bit lanes.
[[gnu::always_inline]] inline I32x8 lowHalves(I64x8 x) {
#if defined(__SSE2__)
    if constexpr (!kAvx2) {
        // Two shuffles of SSE registers: GCC makes this shuffle of 32-byte
        // vectors into moves through memory, a lane at a time.
        __m128 quarters[4];
        std::memcpy(quarters, &x, sizeof quarters);
        const __m128 halves[2] = {_mm_shuffle_ps(quarters[0], quarters[1], 0x88),
                                  _mm_shuffle_ps(quarters[2], quarters[3], 0x88)};
        I32x8 low;
        std::memcpy(&low, halves, sizeof low);
        return low;
    }
#endif
    I32x8 halves[2];
    std::memcpy(halves, &x, sizeof halves);
    return shuffle<0, 2, 4, 6, 8, 10, 12, 14>(halves[0], halves[1]);
}

// The width of the vector registers of a copy.
template <bool Avx2>
inline constexpr unsigned kRegisterBytes = Avx2 ? 32 : 16;

// A 32-byte vector with step applied to each register's worth of its
// lanes, for the steps that GCC does not split into registers itself (it
// makes a comparison of wider vectors into one per lane) or that are
// instructions of one width.
template <bool Avx2, typename Vector, typename Step>
[[gnu::always_inline]] inline Vector inRegisters(Vector x, Step step) {
    using Piece [[gnu::vector_size(kRegisterBytes<Avx2>)]] = std::remove_cvref_t<decltype(x[0])>;
    Piece pieces[sizeof x / sizeof(Piece)];
    std::memcpy(pieces, &x, sizeof pieces);
    for (Piece& piece : pieces) {
        piece = step(piece);
    }
    std::memcpy(&x, pieces, sizeof x);
    return x;
}

// All ones in the lanes where x >= c, or with Equal where x == c.
template <bool Avx2, bool Equal>
[[gnu::always_inline]] inline I32x8 compareLanes(I32x8 x, std::int32_t c) {
    return inRegisters<Avx2>(
        x, [c](auto piece) __attribute__((always_inline)) {
            if constexpr (Equal) {
                return decltype(piece)(piece == c);
            } else {
                return decltype(piece)(piece >= c);
            }
        });
}

// N signed 32-bit integers other than -2^31.
[[gnu::always_inline]] inline Parts integerParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    Parts parts;
    parts.negative = values >> 31;
    parts.whole = (values ^ parts.negative) - parts.negative;
    parts.carry = I32x8{};
    parts.fraction = I32x8{};
    return parts;
}

// The parts of reals from the integer part w = trunc(|v|) as an integer and
// the fraction's units round((|v| - w) * 10^6), which may be 10^6 and then
// carries into w. |v| - w is exact: below 2^23 (floats) or 2^52 (doubles)
// w shares its last place with |v| or a larger one, and above there is no
// fraction. w * 10^6 is even, so rounding the whole |v| * 10^6 to even gives
// the same units.
template <bool Avx2>
[[gnu::always_inline]] inline Parts realParts(I32x8 whole, I32x8 units, I32x8 negative) {
    Parts parts;
    parts.whole = whole;
    parts.carry = compareLanes<Avx2, true>(units, 1000000);
    parts.fraction = units & ~parts.carry;
    parts.negative = negative;
    return parts;
}

// N floats of magnitude below 2^31. The fraction times 10^6 is exact in
// doubles (24 significant bits times the 14 of 15625), and adding
// kRoundingShifter rounds it as the C library's %f does.
template <bool Avx2>
[[gnu::always_inline]] inline Parts floatParts(const std::uint32_t* bits) {
    I32x8 values;
    std::memcpy(&values, bits, sizeof values);
    const F32x8 magnitude = (F32x8)(values & 0x7fffffff);
    const I32x8 whole = __builtin_convertvector(magnitude, I32x8);
    const F32x8 fraction = magnitude - __builtin_convertvector(whole, F32x8);
    const F64x8 shifted = __builtin_convertvector(fraction, F64x8) * 1e6 + kRoundingShifter;
    return realParts<Avx2>(whole, lowHalves((I64x8)shifted), values >> 31);
}

// round(v * 10^6) of four doubles 0 <= v < 2^31 exactly, halfway cases to
// even, as the C library's %f rounds. The product is formed exactly as a
// sum of two doubles and rounded from there. Four lanes fill one AVX
// register, which keeps GCC's comparisons of doubles in vector instructions.
[[gnu::always_inline]] inline F64x4 exactUnits(F64x4 v) {
    // v = high + low, with 26 and 27 significant bits (Veltkamp's split);
    // times 10^6, whose odd part 15625 has 14 bits, both products are exact.
    const F64x4 spread = v * 134217729.0;  // 2^27 + 1
    const F64x4 high = spread - (spread - v);
    const F64x4 big = high * 1e6;
    const F64x4 small = (v - high) * 1e6;
    // big + small = sum + error exactly, as big >= small.
    const F64x4 sum = big + small;
    const F64x4 error = small - (sum - big);
    const F64x4 units = nearestWhole(sum);
    // The product lies at offset + error from units, offset exact in
    // [-1/2, 1/2]. Near a half, offset -/+ 1/2 are exact too, and a rounded
    // sum has the sign of the exact one. A product exactly halfway is a
    // double itself (below 2^52), so error is 0 and units is already even.
    const F64x4 offset = sum - units;
    const I64x4 up = (offset - 0.5) + error > 0;
    const I64x4 down = (offset + 0.5) + error < 0;
    const I64x4 one = (I64x4)(F64x4{} + 1.0);
    return units + (F64x4)(up & one) - (F64x4)(down & one);
}

// N doubles of magnitude below 2^31.
template <bool Avx2>
[[gnu::always_inline]] inline Parts doubleParts(const std::uint64_t* bits) {
    I64x8 raw;
    std::memcpy(&raw, bits, sizeof raw);
    const F64x8 magnitude = (F64x8)(raw & 0x7fffffffffffffff);
    const I32x8 whole = __builtin_convertvector(magnitude, I32x8);
    const F64x8 fraction = magnitude - toDoubles(whole);
    F64x4 fours[2];
    std::memcpy(fours, &fraction, sizeof fours);
    for (F64x4& four : fours) {
        four = exactUnits(four);
    }
    F64x8 units;
    std::memcpy(&units, fours, sizeof units);
    return realParts<Avx2>(whole, __builtin_convertvector(units, I32x8),
                           __builtin_convertvector(raw >> 63, I32x8));
}

// The digit steps work in 16-bit lanes, two numbers below 10^4 to each
// 32-bit lane, with the high half of a product of 16 bits: one instruction
// on x86 (pmulhuw), which the compilers do not find on their own.

// A register of 16-bit lanes, each B.
template <bool Avx2, std::uint16_t B>
inline constexpr auto kEach = [] {
    using Piece [[gnu::vector_size(kRegisterBytes<Avx2>)]] = std::uint16_t;
    return Piece{} + B;
}();

// (a * B) >> 16 in each 16-bit lane. B is a constant, which the compilers
// load whole; a vector of copies of a variable they build lane by lane.
template <bool Avx2, std::uint16_t B>
[[gnu::always_inline]] inline U16x16 highProducts(U16x16 a) {
    return inRegisters<Avx2>(
        a, [](auto piece) __attribute__((always_inline)) {
            using Piece = decltype(piece);
#if defined(__AVX2__)
            if constexpr (Avx2) {
                return (Piece)_mm256_mulhi_epu16((__m256i)piece, (__m256i)kEach<Avx2, B>);
            }
#endif
#if defined(__SSE2__)
            if constexpr (!Avx2) {
                return (Piece)_mm_mulhi_epu16((__m128i)piece, (__m128i)kEach<Avx2, B>);
            }
#endif
            using U32Wide [[gnu::vector_size(2 * sizeof(Piece))]] = std::uint32_t;
            return __builtin_convertvector((__builtin_convertvector(piece, U32Wide) * B) >> 16,
                                           Piece);
        });
}

// a * B in each 16-bit lane. GCC makes a product by a constant into
// shifts and adds, up to five instructions for one; a factor that it cannot
// see stays a product. (Clang keeps the product, and checks the size of an
// asm operand before it knows that the function has AVX registers.)
template <bool Avx2, std::uint16_t B>
[[gnu::always_inline]] inline U16x16 lowProducts(U16x16 a) {
    return inRegisters<Avx2>(
        a, [](auto piece) __attribute__((always_inline)) {
            auto factor = kEach<Avx2, B>;
#if !defined(__clang__) && defined(__SSE2__)
            __asm__("" : "+x"(factor));
#endif
            return piece * factor;
        });
}

// Division by 100 and by 10 as the high half of a product and a shift: the
// reciprocals 2^19 / 100 and 2^16 / 10, rounded up.
inline constexpr std::uint16_t kHundredth = 5243;  // (x * it) >> 19 is x / 100 for x < 10^4
inline constexpr std::uint16_t kTenth = 6554;      // (x * it) >> 16 is x / 10 for x < 100

// Whether (x * reciprocal) >> shift is x / divisor for every x below `below`.
constexpr bool exactBelow(std::uint32_t reciprocal, unsigned shift, std::uint32_t divisor,
                          std::uint32_t below) {
    for (std::uint32_t x = 0; x < below; ++x) {
        if ((x * reciprocal) >> shift != x / divisor) {
            return false;
        }
    }
    return true;
}
static_assert(exactBelow(kHundredth, 19, 100, 10000) && exactBelow(kTenth, 16, 10, 100));

// Each 16-bit lane below 100 as its two decimal digits, the tens in the low
// byte: 256 p - 2559 t = t + 256 (p - 10 t) for p = 10 t + ones; not yet ASCII.
template <bool Avx2>
[[gnu::always_inline]] inline U16x16 digitPairs(U16x16 p) {
    return (p << 8) - lowProducts<Avx2, 2559>(highProducts<Avx2, kTenth>(p));
}

// The two numbers below 10^4 of each 32-bit lane of `chunks` (in its low
// and high halves) as four ASCII digits each, the most significant in the
// lowest byte: their hundreds and the rest, below 100 each, then the digit
// pairs of those.
template <bool Avx2>
[[gnu::always_inline]] inline void fourDigits(U32x8 chunks, U32x8& low, U32x8& high) {
    const U16x16 values = (U16x16)chunks;
    const U16x16 hundreds = highProducts<Avx2, kHundredth>(values) >> 3;
    const U32x8 front = (U32x8)digitPairs<Avx2>(hundreds);
    const U32x8 back = (U32x8)digitPairs<Avx2>(values - lowProducts<Avx2, 100>(hundreds));
    low = ((front & 0xffff) | (back << 16)) + 0x30303030;
    high = ((front >> 16) | (back & 0xffff0000)) + 0x30303030;
}

// Rows of 32-bit words, row j holding word j of eight records, written
// out as the eight records; topTail holds rows 5 and 7 interleaved, lanes
// 0, 1, 4 and 5 of each in topTail[0], the others in topTail[1].
template <bool Avx2>
[[gnu::always_inline]] inline void storeRecords(const U32x8 (&rows)[8], const U32x8 (&topTail)[2],
                                                LineText* texts) {
#if defined(__SSE2__)
    if constexpr (!Avx2) {
        // Four transposes of 4 x 4 words in SSE registers: GCC builds a
        // shuffle of 32-byte vectors out of SSE registers lane by lane.
        __m128i halves[8][2];
        std::memcpy(halves, rows, sizeof halves);
        __m128i pairs[2][2];
        std::memcpy(pairs, topTail, sizeof pairs);
        for (unsigned h = 0; h < 2; ++h) {  // records 4h to 4h + 3
            const __m128i r01 = _mm_unpacklo_epi32(halves[0][h], halves[1][h]);
            const __m128i r23 = _mm_unpacklo_epi32(halves[2][h], halves[3][h]);
            const __m128i s01 = _mm_unpackhi_epi32(halves[0][h], halves[1][h]);
            const __m128i s23 = _mm_unpackhi_epi32(halves[2][h], halves[3][h]);
            const __m128i front[4] = {_mm_unpacklo_epi64(r01, r23), _mm_unpackhi_epi64(r01, r23),
                                      _mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23)};
            const __m128i r4 = _mm_unpacklo_epi32(halves[4][h], halves[kHexLowWord][h]);
            const __m128i s4 = _mm_unpackhi_epi32(halves[4][h], halves[kHexLowWord][h]);
            const __m128i back[4] = {
                _mm_unpacklo_epi32(r4, pairs[0][h]), _mm_unpackhi_epi32(r4, pairs[0][h]),
                _mm_unpacklo_epi32(s4, pairs[1][h]), _mm_unpackhi_epi32(s4, pairs[1][h])};
            for (unsigned k = 0; k < 4; ++k) {
                char* const record = reinterpret_cast<char*>(&texts[4 * h + k]);
                std::memcpy(record, &front[k], sizeof front[k]);
                std::memcpy(record + sizeof front[k], &back[k], sizeof back[k]);
            }
        }
        return;
    }
#endif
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
    const U32x8 numberEnds[2] = {shuffle<0, 8, 1, 9, 4, 12, 5, 13>(rows[4], rows[kHexLowWord]),
                                 shuffle<2, 10, 3, 11, 6, 14, 7, 15>(rows[4], rows[kHexLowWord])};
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
static_assert(kHexHighWord == 5 && kHexLowWord == 6 && kTailWord == 7);

// Rows 0 to 3 of words of eight records written out as their numbers'
// halves, rows 4 to 7 as their offsets' halves, at the places of halfPlace
// from `group` on.
template <bool Avx2>
[[gnu::always_inline]] inline void storeHalves(const U32x8 (&rows)[8], char* group) {
#if defined(__SSE2__)
    if constexpr (!Avx2) {
        __m128i halves[8][2];
        std::memcpy(halves, rows, sizeof halves);
        for (unsigned h = 0; h < 2; ++h) {         // records 4h to 4h + 3
            for (unsigned w = 0; w < 8; w += 4) {  // their numbers' or their offsets' halves
                const __m128i* r = &halves[w][h];
                const __m128i r01 = _mm_unpacklo_epi32(r[0], r[2]);
                const __m128i r23 = _mm_unpacklo_epi32(r[4], r[6]);
                const __m128i s01 = _mm_unpackhi_epi32(r[0], r[2]);
                const __m128i s23 = _mm_unpackhi_epi32(r[4], r[6]);
                const __m128i words[4] = {
                    _mm_unpacklo_epi64(r01, r23), _mm_unpackhi_epi64(r01, r23),
                    _mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23)};
                for (unsigned k = 0; k < 4; ++k) {
                    std::memcpy(group + (w == 0 ? 0 : kOffsetHalves) + kHalf * halfPlace(4 * h + k),
                                &words[k], sizeof words[k]);
                }
            }
        }
        return;
    }
#endif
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
static_assert(halfPlace(0) == 0 && halfPlace(4) == 1 && halfPlace(1) == 2 && halfPlace(7) == 7);

// The text of the top half of the offsets that the lines of a group share,
// and where it starts (the count of an offset's hex digits depends on its
// top half alone). The offsets of a batch ascend, so most groups share
// their top half with the one before, and the text is worked out again only
// where it changes.
struct SharedTop {
    bool wholeBatch = false;                // every offset of the batch has the top half `top`
    std::uint32_t top = ~std::uint32_t{0};  // none yet: a top half is below 2^16
    U32x8 digits{};
    I32x8 hexStart{};
    // And what follows from them for the records, the same in every lane:
    // the metadata word without the number's part (lengthBase), the last
    // word (tail), and the pair of the two (topTail) for storeRecords.
    I32x8 lengthBase{};
    U32x8 tail{};
    U32x8 topTail{};
};

// The metadata word's base and the last word of a record whose offset's
// top half has the hex digits `digits` and whose offset's piece starts at
// hexStart, and the two interleaved for storeRecords (lanes 0, 1, 4 and 5).
// The length through the units digit is lengthBase - negative - start (the
// number's sign is in the offset's piece), and lengthBase holds the rest of
// the metadata word too: for integers hexStart, relative to the offset's
// half, at byte 2 of word 3; for reals the tail word holds hexStart.
template <bool Real>
[[gnu::always_inline]] inline U32x8 recordPieces(U32x8 digits, I32x8 hexStart, I32x8& lengthBase,
                                                 U32x8& tail) {
    lengthBase = static_cast<std::int32_t>(kOffsetEnd + kUnitsDigit + 1) - hexStart;
    tail = U32x8{} + (':' | ' ' << 8 | '-' << 16);
    if constexpr (Real) {
        tail |= (U32x8)hexStart << 24;
    } else {
        lengthBase += (hexStart - static_cast<std::int32_t>(4 * kHexHighWord)) << 16;
    }
    return shuffle<0, 8, 1, 9, 4, 12, 5, 13>(digits, tail);
}

// The shared pieces of the offsets with the top half of `offset`.
template <bool Avx2, bool Real>
[[gnu::always_inline]] inline void shareTop(SharedTop& shared, std::uint32_t offset) {
    shared.top = offset >> 16;
    shared.digits = hex_offset::fourDigitLanes<kRegisterBytes<Avx2>>(U32x8{} + shared.top);
    shared.hexStart = kHexEnd - hex_offset::digitCountLanes(U32x8{} + offset);
    shared.topTail =
        recordPieces<Real>(shared.digits, shared.hexStart, shared.lengthBase, shared.tail);
}

// The hex digits of the offsets, ": -", where the offset's text starts, and
// byte 0, the length of the line through its units digit: the offset's
// piece, with the sign of a negative number, and the integer part's digits;
// and byte 19, where the number starts. Then the records, or for integers
// (not Real) their halves. The lines of the group that are printed end with
// the one at offsets[last].
template <bool Avx2, bool Real>
[[gnu::always_inline]] inline void putRecords(const std::uint32_t* offsets, unsigned last,
                                              SharedTop& shared, I32x8 start, I32x8 negative,
                                              U32x8 (&rows)[8], LineText* texts) {
    constexpr unsigned piece = kRegisterBytes<Avx2>;
    U32x8 offset;
    std::memcpy(&offset, offsets, sizeof offset);
    const U32x8 lowDigits = hex_offset::fourDigitLanes<piece>(offset);
    U32x8 highDigits;
    I32x8 lengthBase;
    U32x8 tail;
    U32x8 topTail[2];
    const std::uint32_t top = offsets[0] >> 16;
    if (shared.wholeBatch || top == offsets[last] >> 16) {
        if (!shared.wholeBatch && top != shared.top) {
            shareTop<Avx2, Real>(shared, offsets[0]);
        }
        highDigits = shared.digits;
        lengthBase = shared.lengthBase;
        tail = shared.tail;
        topTail[0] = shared.topTail;
        topTail[1] = shared.topTail;
    } else {
        highDigits = hex_offset::fourDigitLanes<piece>(offset >> 16);
        topTail[0] = recordPieces<Real>(highDigits, kHexEnd - hex_offset::digitCountLanes(offset),
                                        lengthBase, tail);
        topTail[1] = shuffle<2, 10, 3, 11, 6, 14, 7, 15>(highDigits, tail);
    }
    const I32x8 unitsLength = lengthBase - negative - start;
    if constexpr (Real) {
        rows[0] = (rows[0] & ~0xffu) | (U32x8)unitsLength;
        rows[4] |= (U32x8)start << 24;
        rows[kHexHighWord] = highDigits;
        rows[kHexLowWord] = lowDigits;
        rows[kTailWord] = tail;
        storeRecords<Avx2>(rows, topTail, texts);
    } else {
        rows[3] = (U32x8)(unitsLength + (start << 8));
        rows[4] = highDigits;
        rows[5] = lowDigits;
        rows[6] = tail;
        rows[7] = tail;
        storeHalves<Avx2>(rows, reinterpret_cast<char*>(texts));
    }
}
static_assert(kHalfUnitsLength == 12 && kHalfStart == 13 && kHalfHexStart == 14);

// Where the printed lines of group g end among the count lines from the
// first group's on (none printed: at its first).
inline unsigned lastPrinted(unsigned g, unsigned count) {
    return count > 8 * g ? std::min(7u, count - 1 - 8 * g) : 0;
}

// Eight signed 32-bit lanes as 16-bit lanes, each saturated to 2^15 - 1;
// none is below -2^15.
using I16x8 [[gnu::vector_size(16)]] = std::int16_t;
[[gnu::always_inline]] inline I16x8 saturatedHalves(I32x8 x) {
#if defined(__SSE2__)
    __m128i halves[2];
    std::memcpy(halves, &x, sizeof halves);
    return (I16x8)_mm_packs_epi32(halves[0], halves[1]);
#else
    const I32x8 above = x > 32767;
    return __builtin_convertvector((x & ~above) | (above & 32767), I16x8);
#endif
}

// `start` of integerRows for registers of 16 bytes, from below = w - 1,
// thousands = w / 1000 and top = w / 10^7: in 16-bit lanes the compare of a
// register takes all eight numbers. w >= 10^k for k up to 4 is below >= 10^k - 1,
// up to 7 thousands >= 10^(k-3), and then top >= 10^(k-7); the saturated
// lanes are above every bound that they are compared with.
template <bool EightDigits>
[[gnu::always_inline]] inline I32x8 digitsStart(I32x8 below, I32x8 thousands, I32x8 top) {
    const I16x8 small = saturatedHalves(below);
    const I16x8 middle = saturatedHalves(thousands);
    I16x8 start = I16x8{} + kUnitsDigit;
    for (const int nines : {9, 99, 999, 9999}) {
        start += small >= static_cast<std::int16_t>(nines);
    }
    for (const int bound : {100, 1000, 10000}) {
        start += middle >= static_cast<std::int16_t>(bound);
    }
    if constexpr (!EightDigits) {
        const I16x8 high = saturatedHalves(top);
        for (const int bound : {10, 100}) {
            start += high >= static_cast<std::int16_t>(bound);
        }
    }
#if defined(__SSE2__)
    const __m128i halves[2] = {_mm_unpacklo_epi16((__m128i)start, __m128i{}),
                               _mm_unpackhi_epi16((__m128i)start, __m128i{})};
    I32x8 wide;
    std::memcpy(&wide, halves, sizeof wide);
    return wide;
#else
    return __builtin_convertvector(start, I32x8);
#endif
}

// Words 0 to 2 of the records, the ten digits of the integer part, with
// `last` (the byte after them, "\n" or ".") in place of the units' ten; and
// for reals `next`, the digits of the fraction's number in parts.fraction; and
// `start`, where the number's text starts. The integer w splits into
// w / 10^7, below 215 (three digits, after a "0" at byte 0), the next four
// digits, and the last three, which go in as ten times their number. Each
// step is taken for all G groups in turn, so that their work interleaves.
template <bool Avx2, bool EightDigits, bool Real, unsigned G>
[[gnu::always_inline]] inline void integerRows(const Parts (&parts)[G], char last,
                                               U32x8 (&rows)[G][8], U32x8 (&next)[G],
                                               I32x8 (&start)[G]) {
    U32x8 whole[G];
    I32x8 thousands[G];
    I32x8 top[G];
    for (unsigned g = 0; g < G; ++g) {
        whole[g] = (U32x8)parts[g].whole - (U32x8)parts[g].carry;
        thousands[g] = quotient(toDoubles(parts[g].whole) - toDoubles(parts[g].carry), 1000);
    }
    for (unsigned g = 0; g < G; ++g) {
        top[g] = singleQuotient(thousands[g], 10000);
    }
    // The chunks below 10^4 are worked out modulo 2^16, in the low halves.
    for (unsigned g = 0; g < G; ++g) {
        const U16x16 middle = (U16x16)thousands[g] - lowProducts<Avx2, 10000>((U16x16)top[g]);
        fourDigits<Avx2>((U32x8)top[g] | (U32x8)middle << 16, rows[g][0], rows[g][1]);
    }
    U32x8 tails[G];
    for (unsigned g = 0; g < G; ++g) {
        tails[g] = (U32x8)(lowProducts<Avx2, 10>((U16x16)whole[g]) -
                           lowProducts<Avx2, 10000>((U16x16)thousands[g])) &
                   0xffff;
    }
    if constexpr (Real || G == 1) {
        for (unsigned g = 0; g < G; ++g) {
            fourDigits<Avx2>(tails[g] | (U32x8)parts[g].fraction << 16, rows[g][2], next[g]);
        }
    } else {
        // Integers have no fraction: the last digits of two groups go together.
        for (unsigned g = 0; g < G; g += 2) {
            fourDigits<Avx2>(tails[g] | tails[g + 1] << 16, rows[g][2], rows[g + 1][2]);
        }
    }
    for (unsigned g = 0; g < G; ++g) {
        rows[g][2] += std::uint32_t(last - '0') << 24;
    }
    // The count of digits beyond the first: below is whole - 1, which
    // compares as a signed number (whole may be 2^31, and is 0 only alone).
    for (unsigned g = 0; g < G; ++g) {
        const I32x8 below = (I32x8)(whole[g] - 1);
        if constexpr (Avx2) {
            constexpr unsigned powers = EightDigits ? 7 : 9;
            I32x8 beyond{};
            std::int64_t nines = 9;
            for (unsigned k = 0; k < powers; ++k, nines = nines * 10 + 9) {
                beyond -= compareLanes<Avx2, false>(below, static_cast<std::int32_t>(nines));
            }
            start[g] = static_cast<std::int32_t>(kUnitsDigit) - beyond;
        } else {
            start[g] = digitsStart<EightDigits>(below, thousands[g], top[g]);
        }
    }
}

// The records of the lines of G groups of eight integers, of which the
// first count are printed.
template <bool Avx2, bool EightDigits, unsigned G>
[[gnu::always_inline]] inline void integerLines(const Parts (&parts)[G],
                                                const std::uint32_t* offsets, unsigned count,
                                                SharedTop& shared, LineText* texts) {
    U32x8 rows[G][8] = {};
    U32x8 unused[G];
    I32x8 start[G];
    integerRows<Avx2, EightDigits, false, G>(parts, '\n', rows, unused, start);
#pragma GCC unroll 2
    for (unsigned g = 0; g < G; ++g) {
        putRecords<Avx2, false>(offsets + 8 * g, lastPrinted(g, count), shared, start[g],
                                parts[g].negative, rows[g], texts + 8 * g);
    }
}

// The records of the lines of G groups of eight reals, of which the first
// count are printed: the fraction's first four digits come with the integer
// part's last ones, then its last two and "\n".
template <bool Avx2, bool EightDigits, unsigned G>
[[gnu::always_inline]] inline void realLines(const Parts (&parts)[G], const std::uint32_t* offsets,
                                             unsigned count, SharedTop& shared, LineText* texts) {
    U32x8 rows[G][8] = {};
    Parts front[G];
    for (unsigned g = 0; g < G; ++g) {
        front[g] = parts[g];
        front[g].fraction = singleQuotient(parts[g].fraction, 100);
    }
    U32x8 next[G];
    I32x8 start[G];
    integerRows<Avx2, EightDigits, true, G>(front, '.', rows, next, start);
    for (unsigned g = 0; g < G; ++g) {
        rows[g][3] = next[g];
        const U16x16 lastTwo =
            (U16x16)parts[g].fraction - lowProducts<Avx2, 100>((U16x16)front[g].fraction);
        rows[g][4] = ((U32x8)digitPairs<Avx2>(lastTwo) & 0xffff) + (0x3030 | '\n' << 16);
    }
    for (unsigned g = 0; g < G; ++g) {
        putRecords<Avx2, true>(offsets + 8 * g, lastPrinted(g, count), shared, start[g],
                               parts[g].negative, rows[g], texts + 8 * g);
    }
}

}  // namespace TOVRAKEL_COPY::number_text
