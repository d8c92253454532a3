// The stream scanner's walks in this copy: the report's own numeric walks
// and run search, on a piece of the stream.
#include "scan/stream/stream_copy.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/output/text_line.hpp"
#include "scan/strings/printable_mask.hpp"
#include "scan/strings/string_lines.hpp"
#include "scan/strings/string_runs.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "scan/walk/numeric_walk.hpp"

namespace TOVRAKEL_COPY {

namespace {

template <typename Bits, BitRanges<Bits> (*Ranges)(const ScanSettings&), typename BatchFn>
[[gnu::flatten]] void pieceNumbers(const InputData& piece, const ScanSettings& settings,
                                   BatchFn batch, void* context) {
    forEachBatch<Bits>(piece, settings, Ranges(settings),
                       [&](const Matches<Bits>& matches) { return batch(context, matches); });
}

// The finds handed over as the walk makes them, as tovrakel_find_all's are:
// a call through a pointer for each batch would cost a tenth more on dense data.
template <typename Bits, BitRanges<Bits> (*Ranges)(const ScanSettings&), int Section>
[[gnu::flatten]] void pieceMatches(const InputData& piece, const ScanSettings& settings,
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
    const MatchTarget to = target;  // as in pieceMatches
    int status = 0;
    forEachRun(piece, minstrlen, [&](std::int64_t start, std::int64_t length) {
        const std::uint64_t offset = to.offset + static_cast<std::uint64_t>(start);
        if (offset - to.lo >= to.hi - to.lo) {
            return true;
        }
        const tovrakel_match match{
            TOVRAKEL_STRING,    offset, static_cast<std::uint64_t>(length), 0, 0.0,
            piece.bytes + start};
        status = to.onMatch(to.context, &match);
        return status == 0;
    });
    target.status = status;
}

// Each line is written whole into the sink's buffer, so that every piece
// handed over ends at a line's end, unless it is longer than the buffer.
// Offsets past 2^32 print the digits of their top half, then eight of the
// low half's.
[[gnu::flatten]] void runLinesEach(const InputData& piece, std::int32_t minstrlen,
                                   LineTarget& target) {
    Sink& out = *target.out;
    LineCursor cursor = beginLines(out);
    hex_offset::HexBlock hex;
    const auto high = static_cast<std::uint32_t>(target.offset >> 32);
    // The count of the top half's digits.
    const std::size_t highCount = (static_cast<unsigned>(std::bit_width(high)) + 3) / 4;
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
        hex_offset::putWideOffset(head, high, low);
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

// The printable bytes among the 64 that end at bytes + at, those before
// bytes counted as not printable (the byte before a piece's search is not).
std::uint64_t printableBefore64(const unsigned char* bytes, std::int64_t at) {
    if (at >= 64) {
        return printableMask(bytes + at - 64);
    }
    unsigned char block[64] = {};
    if (at > 0) {
        std::memcpy(block + 64 - at, bytes, static_cast<std::size_t>(at));
    }
    return printableMask(block);
}

// The lines of the runs of a piece below 2^32 and wholly in the window, by
// the report's printer of a chunk of runs, which takes chunks at multiples
// of their size in the offsets: the runs closed before the first such
// multiple are printed one by one, and the search goes on from there, as
// the 64 bytes before it have left it.
[[gnu::flatten]] void runLinesByChunk(const InputData& piece, std::int32_t minstrlen,
                                      LineTarget& target) {
    const auto origin = static_cast<std::uint32_t>(target.offset);
    const std::int64_t n = piece.n;
    const std::int64_t head = (ChunkRuns::kBytes - origin % ChunkRuns::kBytes) % ChunkRuns::kBytes;
    if (head + 1 >= n) {
        runLinesEach(piece, minstrlen, target);
        return;
    }
    if (head > 0) {
        const InputData first{piece.bytes, static_cast<std::int32_t>(head + 1)};
        runLinesEach(first, minstrlen, target);
    }
    Sink& out = *target.out;
    if (!sinkOpen(out)) {
        return;
    }
    const unsigned char* const bytes = piece.bytes;
    const std::int64_t minimum = minstrlen;
    const int window = runWindow(minimum);
    RunSearch search;
    search.base = head;
    search.previousPrintable = printableBefore64(bytes, head);
    search.previousWindows = string_runs_detail::printableWindows(
        printableBefore64(bytes, head - 64), search.previousPrintable, window);
    LineCursor cursor = beginLines(out);
    hex_offset::HexBlock hex;
    ChunkRuns runs;
    while (nextChunkRuns(piece, window, search, runs)) {
        // As in the report's section: every end of the chunk lies before search.base.
        const bool fast = minimum <= window && runs.base >= ChunkRuns::kBytes &&
                          search.base + std::int64_t{kShortText} <= n;
        const bool printed =
            fast ? printChunk<true>(bytes, n, minimum, runs, origin, out, cursor, hex)
                 : printChunk<false>(bytes, n, minimum, runs, origin, out, cursor, hex);
        if (!printed) {
            break;
        }
    }
    endLines(out, cursor);
}

void pieceRunLines(const InputData& piece, std::int32_t minstrlen, LineTarget& target) {
    const std::uint64_t last = target.offset + static_cast<std::uint64_t>(piece.n);
    if (last >> 32 == 0 && target.offset >= target.lo && last - 1 <= target.hi) {
        runLinesByChunk(piece, minstrlen, target);
    } else {
        runLinesEach(piece, minstrlen, target);
    }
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
