// The stream scanner's walks in this copy: the report's own numeric walks
// and run search, on a piece of the stream.
#include "scan/stream_copy.hpp"

#include <bit>
#include <cstdint>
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

[[gnu::flatten]] void pieceRuns(const InputData& piece, std::int32_t minstrlen, RunFn run,
                                void* context) {
    forEachRun(piece, minstrlen, [&](std::int64_t start, std::int64_t length) {
        return run(context, start, length);
    });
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

// Each line is written whole into the sink's buffer, so that every piece
// handed over ends at a line's end, unless it is longer than the buffer.
[[gnu::flatten]] void pieceRunLines(const InputData& piece, std::int32_t minstrlen,
                                    LineTarget& target) {
    Sink& out = *target.out;
    LineCursor cursor = beginLines(out);
    hex_offset::HexBlock hex;
    forEachRun(piece, minstrlen, [&](std::int64_t start, std::int64_t length) {
        const std::uint64_t offset = target.offset + static_cast<std::uint64_t>(start);
        if (offset < target.lo || offset >= target.hi) {
            return true;
        }
        const auto size = static_cast<std::size_t>(length);
        if (size + 16 > static_cast<std::size_t>(cursor.end - cursor.at) &&
            size + 16 <= out.capacity) {
            endLines(out, cursor);
            makeRoom(out);
            cursor = beginLines(out);
        }
        const std::string_view text(reinterpret_cast<const char*>(piece.bytes + start), size);
        return putTextLine(out, cursor, hex, static_cast<std::uint32_t>(offset), text,
                           static_cast<std::size_t>(piece.n - start));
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
    &pieceRuns,
    &pieceMatches<std::uint32_t, intRanges, TOVRAKEL_INT>,
    &pieceMatches<std::uint32_t, floatRanges, TOVRAKEL_FLOAT>,
    &pieceMatches<std::uint64_t, doubleRanges, TOVRAKEL_DOUBLE>,
    &pieceRunMatches,
    &pieceRunLines,
    &printableRunBefore,
    &firstNotPrintable};

}  // namespace TOVRAKEL_COPY
