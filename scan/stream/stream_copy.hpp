// The walks that the stream scanner runs on each piece, compiled in each
// copy (stream_copy.cpp), and the table of them that a scanner picks from.
#pragma once

#include <tovrakel/tovrakel.h>

#include <cstdint>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/scan_settings.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/output/sink.hpp"

// Receives a batch of a numeric section's matches, offsets counted from the
// piece's first byte; false stops the walk.
using Batch32Fn = bool (*)(void* context, const Matches<std::uint32_t>& matches);
using Batch64Fn = bool (*)(void* context, const Matches<std::uint64_t>& matches);

// Where a match scanner's walk hands its finds: to onMatch, at the true
// offset `offset` of the piece's first byte on; runs whose first byte lies
// outside [lo, hi) are left out (the numbers' pieces are cut to it). status
// keeps onMatch's stop.
struct MatchTarget {
    tovrakel_match_fn onMatch;
    void* context;
    std::uint64_t offset;
    std::uint64_t lo;
    std::uint64_t hi;
    int status;
};

// Where a text scanner's walk writes its runs' lines: the true offset of
// the piece's first byte (all of whose offsets share their top half) and, as
// in MatchTarget, the window of the runs' first bytes.
struct LineTarget {
    Sink* out;
    std::uint64_t offset;
    std::uint64_t lo;
    std::uint64_t hi;
};

struct StreamWalks {
    // The numbers at 0, align, 2 align, ... of the piece, as the report reads
    // them (align >= 1 in these settings).
    void (*ints)(const InputData& piece, const ScanSettings& settings, Batch32Fn batch,
                 void* context);
    void (*floats)(const InputData& piece, const ScanSettings& settings, Batch32Fn batch,
                   void* context);
    void (*doubles)(const InputData& piece, const ScanSettings& settings, Batch64Fn batch,
                    void* context);
    // The same, each find handed to a match scanner's callback.
    void (*intMatches)(const InputData& piece, const ScanSettings& settings, MatchTarget& target);
    void (*floatMatches)(const InputData& piece, const ScanSettings& settings, MatchTarget& target);
    void (*doubleMatches)(const InputData& piece, const ScanSettings& settings,
                          MatchTarget& target);
    void (*runMatches)(const InputData& piece, std::int32_t minstrlen, MatchTarget& target);
    // The lines of the runs.
    void (*runLines)(const InputData& piece, std::int32_t minstrlen, LineTarget& target);
    // How many printable bytes lie right before bytes + end, back to bytes.
    std::uint32_t (*printableBefore)(const unsigned char* bytes, std::uint32_t end);
    // The first byte of the n at bytes that is not printable; n when none is.
    std::int64_t (*firstNotPrintable)(const unsigned char* bytes, std::int64_t n);
};

namespace baseline_copy {
extern const StreamWalks kStreamWalks;
}
namespace avx2_copy {
extern const StreamWalks kStreamWalks;
}
