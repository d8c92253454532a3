// The lines of the INT, FLOAT and DOUBLE sections, "%04x: %d\n" and
// "%04x: %f\n", written a batch of matches at a time: the lines' pieces are
// worked out eight at once, then each line is a few copies of fixed size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(TOVRAKEL_CHECK_LANES)
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#endif

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/dispatch/scan.hpp"
#include "scan/numbers/number_text.hpp"
#include "scan/output/sink.hpp"

// Values of one section that passed its filter, in offset order, waiting to
// be printed. The writers work the values out in groups of 8 or 16, so the last
// group takes the bits past the count too: whoever hands a batch over zeroes
// them first (clearUnusedLanes), and each lane then holds a value that every
// conversion of the writers is defined for.
template <typename Bits>
struct Matches {
    static constexpr unsigned kCapacity = 256;
    static_assert(kCapacity % TOVRAKEL_COPY::number_text::kGroup == 0);
    unsigned count = 0;
    std::uint32_t offsets[kCapacity] = {};
    Bits bits[kCapacity] = {};
};

namespace TOVRAKEL_COPY {

namespace number_lines_detail {

using number_text::kGroup;
using number_text::LineText;

inline constexpr unsigned kTexts = Matches<std::uint32_t>::kCapacity + 1;  // and a spare

// The end of the last group of Lanes that the matches take; the records of
// the lanes past the count are worked out like the others and never printed.
template <unsigned Lanes>
inline unsigned groupsEnd(unsigned count) {
    return (count + Lanes - 1) / Lanes * Lanes;
}

// Builds with TOVRAKEL_CHECK_LANES (the sanitizer build) stop at a group
// with a lane outside the writers' domain: -2^31 for an integer, which has
// no magnitude in 32 bits; a NaN, an infinity or a magnitude of 2^31 or more
// for a real, which has no 32-bit integer part. The sanitizers instrument no
// vector conversion, so this is the check that the lanes past the count were
// cleared.
template <bool Real, unsigned Lanes, typename Bits>
[[gnu::always_inline]] inline void checkLanes([[maybe_unused]] const Bits* bits) {
#if defined(TOVRAKEL_CHECK_LANES)
    for (unsigned lane = 0; lane < Lanes; ++lane) {
        bool defined = bits[lane] != 0x80000000u;
        if constexpr (Real) {
            using Value = std::conditional_t<sizeof(Bits) == 4, float, double>;
            Value value;
            std::memcpy(&value, &bits[lane], sizeof value);
            defined = value > -2147483648.0 && value < 2147483648.0;
        }
        if (!defined) {
            std::fprintf(stderr, "a writer was given lane %u outside its domain: %#llx\n", lane,
                         static_cast<unsigned long long>(bits[lane]));
            std::abort();
        }
    }
#endif
}

// Where the pieces of line k of a group of eight lie, from the group's
// first record on: the number's and the offset's, and the bytes of its
// length through the units digit, of where its number starts and of where
// its offset's piece starts, in the record (Real) or in its halves.
template <bool Real>
struct Places {
    std::size_t number;
    std::size_t offset;
    std::size_t unitsLength;
    std::size_t start;
    std::size_t hexStart;
};
template <bool Real>
constexpr Places<Real> placesOf(unsigned k) {
    if constexpr (Real) {
        const std::size_t record = sizeof(LineText) * k;
        return {record, record, record + offsetof(LineText, unitsLength),
                record + offsetof(LineText, start), record + offsetof(LineText, hexStart)};
    } else {
        const std::size_t number = number_text::kHalf * number_text::halfPlace(k);
        return {number, number_text::kOffsetHalves + number, number + number_text::kHalfUnitsLength,
                number + number_text::kHalfStart, number + number_text::kHalfHexStart};
    }
}

// Block lines of a group from its line `first` on, with no arithmetic
// between them but the sum of their lengths: `at` is where the first line
// goes, and the end of a line lies its units digit's length from the end of
// the line before plus the fixed tail after the units digit, which the block
// adds once. Each line copies its offset's piece from hexStart (or, unless
// SharedStart, its own hexStart), then its number, so that the number ends
// where the line does. Each copy takes some bytes after its piece, which the
// next piece overwrites; the copies run on into the next record or half.
template <unsigned End, std::size_t NumberCopy, bool Real, unsigned Block, bool SharedStart>
[[gnu::always_inline]] inline char* putLineBlock(char* at, const char* group, unsigned first,
                                                 std::size_t hexStart) {
    constexpr std::size_t tail = End - number_text::kUnitsDigit - 1;
#pragma GCC unroll 16
    for (unsigned k = 0; k < Block; ++k) {
        const Places<Real> places = placesOf<Real>(first + k);
        const std::size_t offsetStart =
            SharedStart ? hexStart : static_cast<std::uint8_t>(group[places.hexStart]);
        std::memcpy(at + k * tail, group + places.offset + offsetStart, 16);
        const std::size_t start = static_cast<std::uint8_t>(group[places.start]);
        at += static_cast<std::uint8_t>(group[places.unitsLength]);
        std::memcpy(at + (k + 1) * tail - End + start, group + places.number + start, NumberCopy);
    }
    return at + Block * tail;
}

// All the lines of the records, a group of eight at a time and then one by one.
template <unsigned End, std::size_t NumberCopy, bool Real, bool SharedStart>
[[gnu::always_inline]] inline char* putLineBlocks(char* at, const LineText* texts, unsigned count,
                                                  std::size_t hexStart) {
    const char* group = reinterpret_cast<const char*>(texts);
    constexpr std::size_t groupBytes = 8 * sizeof(LineText);
    const char* const groupsEnd = group + count / 8 * groupBytes;
    for (; group != groupsEnd; group += groupBytes) {
        at = putLineBlock<End, NumberCopy, Real, 8, SharedStart>(at, group, 0, hexStart);
    }
    for (unsigned k = 0; k < count % 8; ++k) {
        at = putLineBlock<End, NumberCopy, Real, 1, SharedStart>(at, group, k, hexStart);
    }
    return at;
}

// Where line k's offset piece starts.
template <bool Real>
inline std::size_t hexStartOf(const LineText* texts, unsigned k) {
    const char* const group = reinterpret_cast<const char*>(texts + k / 8 * 8);
    return static_cast<std::uint8_t>(group[placesOf<Real>(k % 8).hexStart]);
}

// The lines of the matches, whose records are ready in `texts` (the plain
// copies, which have no straight lines); End is where each number's text ends
// in its record, and EightDigits says that it starts no earlier than its
// eighth digit from the units. Always inlined, so that its copies of 16 and 32
// bytes are built for the copy of the scan that runs.
template <unsigned End, bool EightDigits, unsigned Lanes, typename Bits>
[[gnu::always_inline]] inline bool putLines(Sink& out, const Matches<Bits>& matches,
                                            LineText (&texts)[kTexts]) {
    // Each line copies 16 bytes of its offset's piece and, after it, a fixed
    // piece of its number. The room for a line holds the longest line (an
    // offset of eight hex digits, ": " and a sign, a number from byte 1 of its
    // record) and the last line's two copies.
    constexpr std::size_t longestOffset = number_text::kOffsetEnd + 1 - (number_text::kHexEnd - 8);
    constexpr std::size_t numberCopy = End < 16 ? 16 : 32;
    constexpr std::size_t firstStart = number_text::kUnitsDigit + 1 - (EightDigits ? 8 : 10);
    constexpr std::size_t copy = End - firstStart <= 16 ? 16 : numberCopy;
    static_assert(kLongestNumericLine >= longestOffset + End - 1 && kLongestNumericLine >= 16 &&
                  kLongestNumericLine >= longestOffset + numberCopy);
    texts[groupsEnd<Lanes>(matches.count)] =
        LineText{};  // read past the last record, never printed
    LineCursor cursor = beginLines(out);
    if (!roomForLines(out, cursor, matches.count)) {
        return false;
    }
    // The offsets ascend, and so does their count of digits: where the
    // first and the last line's agree, every line's offset starts there.
    // (With no line, texts[0] is the cleared record past the last.)
    constexpr bool real = End != number_text::kIntegerEnd;
    const std::size_t hexStart = hexStartOf<real>(texts, 0);
    char* at;
    if (hexStartOf<real>(texts, std::max(matches.count, 1u) - 1) == hexStart) {
        at = putLineBlocks<End, copy, real, true>(cursor.at, texts, matches.count, hexStart);
    } else {
        at = putLineBlocks<End, copy, real, false>(cursor.at, texts, matches.count, hexStart);
    }
    cursor.at = at;
    endLines(out, cursor);
    return true;
}

}  // namespace number_lines_detail

// Zeroes the bits from the count to the end of its group of 16: a value
// that each writer takes, whatever the walk left there.
template <typename Bits>
inline void clearUnusedLanes(Matches<Bits>& matches) {
    const unsigned end = number_lines_detail::groupsEnd<number_text::kGroup>(matches.count);
    for (unsigned k = matches.count; k < end; ++k) {
        matches.bits[k] = 0;
    }
}

// Whether every number strictly between the bounds, rounded to six decimals
// or not, has at most eight digits before the point: then the lines may be
// written with EightDigits set.
inline bool eightDigitsAtMost(std::int32_t min, std::int32_t max) {
    constexpr std::int32_t bound = 99999999;
    return min >= -bound && max <= bound;
}

// A batch's lines, "%04x: %d\n" for integers or "%04x: %f\n" for (Real)
// floats (Bits of 32) and doubles (64). An integer must not be -2^31, a real
// must be finite with a magnitude below 2^31, and so must every lane of its
// group (see Matches). False once the sink is no longer open.
template <bool EightDigits, typename Bits, bool Real>
inline bool putNumberLines(Sink& out, const Matches<Bits>& matches) {
    using namespace number_lines_detail;
    constexpr unsigned lanes = number_text::kGroupLanes;
    constexpr unsigned groups = number_text::kGroups;
    number_text::SharedTop shared;
    // Offsets ascend: where the first and the last share their top half,
    // every group of the batch does.
    if (matches.count > 0 && matches.offsets[0] >> 16 == matches.offsets[matches.count - 1] >> 16) {
        number_text::shareTop<Real>(shared, matches.offsets[0]);
        shared.wholeBatch = true;
    }
    const auto putGroups = [&](number_text::LineOut & to) __attribute__((always_inline)) {
        for (unsigned k = 0; k < matches.count; k += lanes) {
            checkLanes<Real, lanes>(matches.bits + k);
            number_text::Parts parts[groups];
            for (unsigned g = 0; g < groups; ++g) {
                const Bits* const bits = matches.bits + k + 8 * g;
                if constexpr (!Real) {
                    parts[g] = number_text::integerParts(bits);
                } else if constexpr (sizeof(Bits) == 4) {
                    parts[g] = number_text::floatParts(bits);
                } else {
                    parts[g] = number_text::doubleParts(bits);
                }
            }
            if constexpr (Real) {
                number_text::realLines<EightDigits, groups>(parts, matches.offsets + k,
                                                            matches.count - k, shared, to);
            } else {
                number_text::integerLines<EightDigits, groups>(parts, matches.offsets + k,
                                                               matches.count - k, shared, to);
            }
        }
    };
    if constexpr (number_text::kStraightLines) {
        // A line writes 16 bytes from its number's piece on, which starts
        // eight hex digits at most from the line's start, and a real's
        // fraction ends one byte past the line, the longest of which is
        // "ffffffff: -2147483648.000000\n".
        static_assert(kLongestNumericLine >= 8 + 16 && kLongestNumericLine >= 29 + 1);
        LineCursor cursor = beginLines(out);
        if (!roomForLines(out, cursor, matches.count)) {
            return false;
        }
        number_text::PendingGroup pending[2];
        number_text::clearPending(pending);
        number_text::LineOut to{nullptr, cursor.at, pending, 0};
        putGroups(to);
        number_text::putPending<Real>(to);
        cursor.at = to.at;
        endLines(out, cursor);
        return true;
    } else {
        LineText texts[kTexts];
        number_text::LineOut to{texts, nullptr, nullptr, 0};
        putGroups(to);
        constexpr unsigned end = Real ? number_text::kRealEnd : number_text::kIntegerEnd;
        return putLines<end, EightDigits, lanes>(out, matches, texts);
    }
}

// The same as a function of its own with everything that it calls inlined,
// called once a batch from the walk: a call per batch costs nothing
// measurable, and inlined into every variant of the walk the formatting would
// be compiled dozens of times. Its pointers are the copy's writers (ScanCopy).
template <bool EightDigits, typename Bits, bool Real>
[[gnu::noinline, gnu::flatten]] bool putBatch(Sink& out, const Matches<Bits>& matches) {
    return putNumberLines<EightDigits, Bits, Real>(out, matches);
}

}  // namespace TOVRAKEL_COPY
