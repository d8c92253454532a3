// The lines of the INT, FLOAT and DOUBLE sections, "%04x: %d\n" and
// "%04x: %f\n", written a batch of matches at a time: the numbers' texts are
// worked out eight at once, then each line is its offset and one copy of its
// number's text.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/line_format.hpp"
#include "scan/number_text.hpp"
#include "scan/sink.hpp"

// Values of one section that passed its filter, in offset order, waiting to be printed.
template <typename Bits>
struct Matches {
    static constexpr unsigned kCapacity = 64;
    static_assert(kCapacity % number_text::kGroup == 0);
    unsigned count = 0;
    std::uint32_t offsets[kCapacity] = {};
    Bits bits[kCapacity] = {};
};

namespace number_lines_detail {

using number_text::kGroup;
using number_text::NumberText;

inline constexpr unsigned kTexts = Matches<std::uint32_t>::kCapacity + 1;  // and a spare

inline unsigned groupsEnd(unsigned count) {
    return (count + kGroup - 1) / kGroup * kGroup;
}

// The lines of the matches, whose texts are ready in `texts`; End is where
// each text ends in its record.
template <unsigned End, typename Bits>
bool putLines(Sink& out, const Matches<Bits>& matches, NumberText (&texts)[kTexts]) {
    texts[groupsEnd(matches.count)] = NumberText{};  // read past the last text, never printed
    LineCursor cursor = beginLines(out);
    if (!roomForLines(out, cursor, matches.count)) {
        return false;
    }
    const char* records = reinterpret_cast<const char*>(texts);
    char* at = cursor.at;
    for (unsigned k = 0; k < matches.count; ++k) {
        at = line_format::putOffset(at, cursor.hex, matches.offsets[k]);
        const std::uint32_t start = texts[k].start;
        // The text and some bytes after it, which the next line overwrites.
        std::memcpy(at, records + sizeof(NumberText) * k + start, End < 16 ? 16 : 32);
        at += End - start;
    }
    cursor.at = at;
    endLines(out, cursor);
    return true;
}

}  // namespace number_lines_detail

// "%04x: %d\n" for each match, whose value must not be -2^31. False once the
// sink is no longer open.
inline bool putIntLines(Sink& out, const Matches<std::uint32_t>& matches) {
    using namespace number_lines_detail;
    NumberText texts[kTexts];
    for (unsigned k = 0; k < matches.count; k += kGroup) {
        number_text::integerTexts(number_text::integerParts(matches.bits + k), texts + k);
    }
    return putLines<number_text::kIntegerEnd>(out, matches, texts);
}

// "%04x: %f\n" for each match, a float (Bits of 32) or a double (64); every
// value must be finite with a magnitude below 2^31.
template <typename Bits>
inline bool putRealLines(Sink& out, const Matches<Bits>& matches) {
    using namespace number_lines_detail;
    NumberText texts[kTexts];
    for (unsigned k = 0; k < matches.count; k += kGroup) {
        if constexpr (sizeof(Bits) == 4) {
            number_text::realTexts(number_text::floatParts(matches.bits + k), texts + k);
        } else {
            number_text::realTexts(number_text::doubleParts(matches.bits + k), texts + k);
        }
    }
    return putLines<number_text::kRealEnd>(out, matches, texts);
}
