// The state of a stream scanner, which its files share: stream_scanner.cpp
// feeds it, scanner_lines.cpp writes a text scanner's lines.
#pragma once

#include <tovrakel/tovrakel.h>

#include <cstddef>
#include <cstdint>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/scan_settings.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/output/sink.hpp"
#include "scan/stream/stream_copy.hpp"
#include "scan/stream/stream_scanner.hpp"
#include "scan/walk/bit_ranges.hpp"

namespace scanner_detail {

constexpr int kSections = 4;

enum class State { kOpen, kFinished, kStopped };

struct TextSection {
    tovrakel_scanner* owner = nullptr;
    int section = 0;
    Sink out;
};

// A text scanner's batch of numbers at their true offsets' low halves, as
// the writers take them, and the sink for the lines of offsets past 2^32.
struct TextBatches {
    Matches<std::uint32_t> narrow;
    Matches<std::uint64_t> wide;
    Sink lines;
};

}  // namespace scanner_detail

struct tovrakel_scanner {
    ScanSettings settings;
    std::uint64_t base = 0;
    ScannerWindow window;
    const StreamWalks* walks = nullptr;
    const ScanCopy* scans = nullptr;  // the writers of the numeric lines
    tovrakel_match_fn onMatch = nullptr;
    tovrakel_text_fn onText = nullptr;
    void* context = nullptr;
    scanner_detail::State state = scanner_detail::State::kOpen;
    int status = TOVRAKEL_OK;  // a stop's value, or the failure

    BitRanges<std::uint32_t> intBits;
    BitRanges<std::uint32_t> floatBits;
    BitRanges<std::uint64_t> doubleBits;
    // The stream's bytes fed so far, and the last eight of them (those before
    // the first eight are zeros).
    std::uint64_t fed = 0;
    unsigned char tail[8] = {};
    // For each numeric section, the lowest position whose number is not yet decided.
    std::uint64_t nextNumber[3] = {};
    // The count of printable bytes that end right before the last byte fed,
    // which is not yet examined: the run that they form is open.
    std::uint64_t runLength = 0;

    // The piece that the caller is feeding, for the runs that lie in it whole.
    const unsigned char* piece = nullptr;
    std::uint64_t pieceStart = 0;  // its first byte's position

    // A text scanner's sections, and the bytes of its open run (from the run's
    // first byte on), kept when the run can be handed.
    scanner_detail::TextSection* texts = nullptr;
    scanner_detail::TextBatches* batches = nullptr;
    unsigned char* runBytes = nullptr;
    std::size_t runKept = 0;
    std::size_t runRoom = 0;
    bool keepingRun = false;
};

namespace scanner_detail {

// Keeps a callback's stop or a failure; false once the scanner stopped.
inline bool keep(tovrakel_scanner& s, int status) {
    if (status != 0 && s.state == State::kOpen) {
        s.state = State::kStopped;
        s.status = status;
    }
    return s.state != State::kStopped;
}

// The lines of a text scanner (scanner_lines.cpp): the sink callback of
// each section, the check after a write to one, a batch of numeric lines
// at the true offsets pieceOffset + matches.offsets[k] (all of which share
// their top half), and a run's line, "%04x: %s\n", at its true offset.
int drainSection(void* context, const char* bytes, std::size_t count);
bool sinkKept(tovrakel_scanner& s, const Sink& out);
template <typename Bits>
bool putNumbers(tovrakel_scanner& s, int section, const Matches<Bits>& matches,
                std::uint64_t pieceOffset);
bool putRun(tovrakel_scanner& s, std::uint64_t offset, const unsigned char* text,
            std::uint64_t length);

}  // namespace scanner_detail
