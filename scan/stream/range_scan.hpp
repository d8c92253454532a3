// The calls on memory and on file ranges (tovrakel_scan_memory,
// tovrakel_scan_file_range, tovrakel_text_memory, tovrakel_text_file_range),
// with the plan of their work open to the tests: how many threads, how long
// each thread's chunk of the range and each read, and which copy of the walks.
#pragma once

#include <tovrakel/tovrakel.h>

#include <cstddef>
#include <cstdint>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/scan_settings.hpp"

struct ScanPlan {
    unsigned threads = 1;            // 0: one for each core that this process may use
    std::uint64_t chunkBytes = 0;    // 0: following the finds met
    std::size_t pieceBytes = 0;      // of each read of a file; 0: the default
    const ScanCopy* copy = nullptr;  // null: the one that this processor runs
    // Of a batch of finds handed to the calling thread, at most those of the
    // default (and bytes for a number at least); 0: the default.
    std::size_t batchRecords = 0;
    std::size_t batchBytes = 0;
    // Of each span that the calling thread scans alone, dense finds in it; 0: the default.
    std::uint64_t aloneSpan = 0;
    // Called on the calling thread as the range is handed over; null: never.
    tovrakel_progress_fn onProgress = nullptr;
};

// The plan of the public calls for `threads`.
ScanPlan defaultPlan(unsigned threads);

// As the public calls, with their arguments checked (settings in the
// engine's form, callbacks not null, start <= end).
int scanMemoryPlanned(const unsigned char* data, std::uint64_t n, const ScanSettings& settings,
                      const ScanPlan& plan, tovrakel_match_fn onMatch, void* context);
int scanFilePlanned(const char* path, std::uint64_t start, std::uint64_t end,
                    const ScanSettings& settings, const ScanPlan& plan, tovrakel_match_fn onMatch,
                    void* context);
int textMemoryPlanned(const unsigned char* data, std::uint64_t n, const ScanSettings& settings,
                      const ScanPlan& plan, tovrakel_text_fn onText, void* context);
int textFilePlanned(const char* path, std::uint64_t start, std::uint64_t end,
                    const ScanSettings& settings, const ScanPlan& plan, tovrakel_text_fn onText,
                    void* context);
