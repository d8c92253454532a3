// The scanner of a stream behind tovrakel_scanner_new and _new_text, for the
// library's own callers too (the calls on memory and on file ranges): a
// scanner may be made to hand over only the finds whose true offset lies in
// a window, in a chosen copy of the walks, and tells how far its finds may
// still reach back.
//
// When a find is handed over. The stream's byte at position i lies at true
// offset base + i. A number at position p is handed (or dropped) during the
// feed that brings the byte at p + width: the report reads a number at p
// only while p < n - width. A run closed by the byte at position c is handed
// during the feed that brings the byte at c + 1: the last byte of the data
// is never examined. finish hands nothing more over, as nothing that the
// stream's end completes remains (it drains a text scanner's lines). So,
// once the bytes up to position k have been fed, every find whose true
// offset lies below scannerLowestPending has been handed over.
//
// Order: within each section ascending offset; a feed hands each section's
// finds in turn (INT, FLOAT, DOUBLE, STRINGS) for the part of the stream
// that it decided, so sections interleave from one feed to the next.
#pragma once

#include <tovrakel/tovrakel.h>

#include <cstddef>
#include <cstdint>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/scan_settings.hpp"

// The finds that a scanner hands over: those whose true offset o has
// lo <= o < hi (a run's offset is that of its first byte). A scan of the
// file range [start, end) feeds from start - 1 (where start > 0: a run that
// starts at start needs the byte before it examined) with base start - 1,
// and the window [start, end); it feeds past end until
// scannerLowestPending reaches end, or the file ends and it finishes.
struct ScannerWindow {
    std::uint64_t lo = 0;
    std::uint64_t hi = UINT64_MAX;
};

// The scanner's choice of copy of the walks: baselineScans() or avx2Scans()
// (scan.hpp) force one, null takes the one that this processor runs
// (scansHere()). Any other pointer is taken as null.
tovrakel_scanner* newMatchScanner(const ScanSettings& settings, std::uint64_t base,
                                  const ScannerWindow& window, const ScanCopy* copy,
                                  tovrakel_match_fn onMatch, void* context);
// A text scanner: each section's lines, as the report's writers write them
// at true offsets, to onText, in pieces that end at a line's end (save a
// string's line longer than the 64 KiB buffer of each section), drained when
// a section's buffer fills and at finish.
tovrakel_scanner* newTextScanner(const ScanSettings& settings, std::uint64_t base,
                                 const ScannerWindow& window, const ScanCopy* copy,
                                 tovrakel_text_fn onText, void* context);

// The lowest true offset at which a find may still be handed over, given the
// bytes fed so far: the start of a run not yet closed (or the last byte fed,
// which may start one), and the next position of each selected numeric
// section whose number is not yet decided, rounded up to the next multiple
// of align. UINT64_MAX once nothing more can be handed (finished, stopped,
// failed, or nothing left to find). Findings below it and at or above the
// window's lo have all been handed.
std::uint64_t scannerLowestPending(const tovrakel_scanner* scanner);

// How many bytes the scanner has been fed.
std::uint64_t scannerFed(const tovrakel_scanner* scanner);

// TOVRAKEL_OK when settings_size is that of a tovrakel_settings of a version
// of this library (this one's, the only one so far) and settings is not
// null; else the status that says why not.
int checkSettings(const tovrakel_settings* settings, std::size_t settingsSize);
