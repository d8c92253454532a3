// The stream scanner's walks in this copy: the report's own numeric walks
// and run search, on a piece of the stream.
#include "scan/stream_copy.hpp"

#include <cstdint>

#include "scan/bit_ranges.hpp"
#include "scan/copy_namespace.hpp"
#include "scan/numeric_walk.hpp"
#include "scan/printable_mask.hpp"
#include "scan/string_runs.hpp"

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

extern const StreamWalks kStreamWalks = {&pieceNumbers<std::uint32_t, intRanges, Batch32Fn>,
                                         &pieceNumbers<std::uint32_t, floatRanges, Batch32Fn>,
                                         &pieceNumbers<std::uint64_t, doubleRanges, Batch64Fn>,
                                         &pieceRuns,
                                         &printableRunBefore,
                                         &firstNotPrintable};

}  // namespace TOVRAKEL_COPY
