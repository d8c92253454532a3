// The stream scanner's walks in this copy: the report's own numeric walks
// and run search, on a piece of the stream.
#include "scan/stream_copy.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/bit_ranges.hpp"
#include "scan/copy_namespace.hpp"
#include "scan/numeric_walk.hpp"
#include "scan/printable_mask.hpp"
#include "scan/string_runs.hpp"
#include "scan/text_line.hpp"

namespace TOVRAKEL_COPY {

namespace {

template <typename Bits, BitRanges<Bits> (*Ranges)(const tovrakel::Settings&), typename BatchFn>
[[gnu::flatten]] void pieceNumbers(const InputData& piece, const tovrakel::Settings& settings,
                                   BatchFn batch, void* context) {
    forEachBatch<Bits>(piece, settings, Ranges(settings),
                       [&](const Matches<Bits>& matches) { return batch(context, matches); });
}

// The finds handed over as the walk makes them, as tovrakel_find_all's are:
// a call through a pointer for each batch would cost a tenth more on dense data.
template <typename Bits, BitRanges<Bits> (*Ranges)(const tovrakel::Settings&), int Section>
[[gnu::flatten]] void pieceMatches(const InputData& piece, const tovrakel::Settings& settings,
                                   MatchTarget& target) {
    forEachBatch<Bits>(piece, settings, Ranges(settings), [&](const Matches<Bits>& matches) {
        for (unsigned k = 0; k < matches.count; ++k) {
            const std::uint32_t at = matches.offsets[k];
            tovrakel_match match{Section, target.offset + at, sizeof(Bits), 0,
                                 0.0,     piece.bytes + at};
            if constexpr (Section == TOVRAKEL_INT) {
                match.int_value = static_cast<std::int32_t>(matches.bits[k]);
                match.real_value = match.int_value;
            } else if constexpr (Section == TOVRAKEL_FLOAT) {
                match.real_value = std::bit_cast<float>(matches.bits[k]);
            } else {
                match.real_value = std::bit_cast<double>(matches.bits[k]);
            }
            target.status = target.onMatch(target.context, &match);
            if (target.status != 0) {
                return false;
            }
        }
        return true;
    });
}

[[gnu::flatten]] void pieceRunMatches(const InputData& piece, std::int32_t minstrlen,
                                      MatchTarget& target) {
    forEachRun(piece, minstrlen, [&](std::int64_t start, std::int64_t length) {
        const std::uint64_t offset = target.offset + static_cast<std::uint64_t>(start);
        if (offset < target.lo || offset >= target.hi) {
            return true;
        }
        const tovrakel_match match{
            TOVRAKEL_STRING,    offset, static_cast<std::uint64_t>(length), 0, 0.0,
            piece.bytes + start};
        target.status = target.onMatch(target.context, &match);
        return target.status == 0;
    });
}

// The eight hex digits of `low`, as hex_offset::hexBlock works them out.
std::uint64_t eightHexDigits(std::uint32_t low) {
    std::uint64_t x = low;
    x = ((x & 0xffff0000) << 16) | (x & 0xffff);
    x = ((x & 0x0000ff000000ff00) << 8) | (x & 0x000000ff000000ff);
    x = ((x & 0x00f000f000f000f0) << 4) | (x & 0x000f000f000f000f);
    const std::uint64_t aboveNine = ((x + 0x0606060606060606) >> 4) & 0x0101010101010101;
    x += 0x3030303030303030 + aboveNine * ('a' - '0' - 10);
    return __builtin_bswap64(x);
}

// Each line is written whole into the sink's buffer, so that every piece
// handed over ends at a line's end, unless it is longer than the buffer.
// Offsets past 2^32 print the digits of their top half, then eight of the
// low half's.
[[gnu::flatten]] void pieceRunLines(const InputData& piece, std::int32_t minstrlen,
                                    LineTarget& target) {
    Sink& out = *target.out;
    LineCursor cursor = beginLines(out);
    hex_offset::HexBlock hex;
    const auto high = static_cast<std::uint32_t>(target.offset >> 32);
    char prefix[8];
    const unsigned highCount = (static_cast<unsigned>(std::bit_width(high)) + 3) / 4;
    for (unsigned i = 0; i < highCount; ++i) {
        prefix[i] = "0123456789abcdef"[(high >> (4 * (highCount - 1 - i))) & 15];
    }
    forEachRun(piece, minstrlen, [&](std::int64_t start, std::int64_t length) {
        const std::uint64_t offset = target.offset + static_cast<std::uint64_t>(start);
        if (offset < target.lo || offset >= target.hi) {
            return true;
        }
        const auto size = static_cast<std::size_t>(length);
        const std::size_t line = highCount + 11 + size;
        // The line, or the fixed-size copies of a short one (up to 50 bytes).
        const std::size_t room = std::max<std::size_t>(line, 64);
        if (room > static_cast<std::size_t>(cursor.end - cursor.at) && room <= out.capacity) {
            endLines(out, cursor);
            makeRoom(out);
            cursor = beginLines(out);
        }
        const std::string_view text(reinterpret_cast<const char*>(piece.bytes + start), size);
        const auto low = static_cast<std::uint32_t>(offset);
        if (high == 0) {
            return putTextLine(out, cursor, hex, low, text,
                               static_cast<std::size_t>(piece.n - start));
        }
        if (!sinkOpen(out)) {
            return false;
        }
        char head[24];
        std::memcpy(head, prefix, 8);
        const std::uint64_t digits = eightHexDigits(low);
        std::memcpy(head + highCount, &digits, 8);
        std::memcpy(head + highCount + 8, ": ", 2);
        if (room > static_cast<std::size_t>(cursor.end - cursor.at)) {
            // Longer than the buffer: passed on in pieces.
            endLines(out, cursor);
            writeText(out, {head, highCount + 10});
            writeText(out, text);
            writeText(out, "\n");
            cursor = beginLines(out);
            return sinkOpen(out);
        }
        std::memcpy(cursor.at, head, 24);
        if (size < kShortText && piece.n - start >= std::int64_t{kShortText}) {
            // In one fixed-size piece, as putTextLine copies short text.
            std::memcpy(cursor.at + highCount + 10, text.data(), kShortText);
        } else {
            std::memcpy(cursor.at + highCount + 10, text.data(), size);
        }
        cursor.at[line - 1] = '\n';
        cursor.at += line;
        return true;
    });
    endLines(out, cursor);
}

std::uint32_t printableRunBefore(const unsigned char* bytes, std::uint32_t end) {
    return end - runStart(bytes, end);
}

std::int64_t firstNotPrintable(const unsigned char* bytes, std::int64_t n) {
    std::int64_t at = 0;
    for (; at + 64 <= n; at += 64) {
        const std::uint64_t notPrintable = ~printableMask(bytes + at);
        if (notPrintable != 0) {
            return at + std::countr_zero(notPrintable);
        }
    }
    while (at < n && isPrintable(bytes[at])) {
        ++at;
    }
    return at;
}

}  // namespace

extern const StreamWalks kStreamWalks = {
    &pieceNumbers<std::uint32_t, intRanges, Batch32Fn>,
    &pieceNumbers<std::uint32_t, floatRanges, Batch32Fn>,
    &pieceNumbers<std::uint64_t, doubleRanges, Batch64Fn>,
    &pieceMatches<std::uint32_t, intRanges, TOVRAKEL_INT>,
    &pieceMatches<std::uint32_t, floatRanges, TOVRAKEL_FLOAT>,
    &pieceMatches<std::uint64_t, doubleRanges, TOVRAKEL_DOUBLE>,
    &pieceRunMatches,
    &pieceRunLines,
    &printableRunBefore,
    &firstNotPrintable};

}  // namespace TOVRAKEL_COPY
