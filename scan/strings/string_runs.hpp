// The runs of printable bytes that the STRINGS section reports: their ends
// found 64 bytes at a time and gathered a chunk of blocks at a time, and the
// start of each found from the bytes before its end.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/dispatch/scan.hpp"
#include "scan/strings/printable_mask.hpp"
#include "scan/strings/string_steps.hpp"

namespace TOVRAKEL_COPY {

namespace string_runs_detail {

constexpr std::int64_t kBlockBytes = 64;
constexpr std::int64_t kPrefetchAhead = 8192;

// The 128 bits previous:current shifted left by 1 to 32 bits, current's part.
[[gnu::always_inline]] inline std::uint64_t shiftedInto(std::uint64_t previous,
                                                        std::uint64_t current, int shift) {
    return (current << shift) | (previous >> (64 - shift));
}

// Bit i set when the `window` bytes that end at byte i of the current block
// are all printable; the previous block supplies the bytes before it.
// 1 <= window <= 64. The window grows by doubling, so each shift is at most 32.
[[gnu::always_inline]] inline std::uint64_t printableWindows(std::uint64_t previous,
                                                             std::uint64_t current, int window) {
    int covered = 1;
    const auto widen = [&](int shift) {
        current &= shiftedInto(previous, current, shift);
        previous &= previous << shift;
    };
    for (; covered * 2 <= window; covered *= 2) {
        widen(covered);
    }
    if (covered < window) {
        widen(window - covered);
    }
    return current;
}

// The printable bytes of the 64 at `base`. The last byte read is never
// examined, so it can close no run; treating it and everything after it as
// printable leaves a final run open.
[[gnu::always_inline]] inline std::uint64_t blockPrintable(const unsigned char* bytes,
                                                           std::int64_t n, std::int64_t base) {
    std::uint64_t printable;
    if (base + kBlockBytes <= n) {
        printable = printableMask(bytes + base);
    } else {
        unsigned char tail[kBlockBytes] = {};
        std::memcpy(tail, bytes + base, static_cast<std::size_t>(n - base));
        printable = printableMask(tail);
    }
    const std::int64_t examined = n - 1;
    if (examined - base < kBlockBytes) {
        printable |= ~std::uint64_t{0} << (examined - base);
    }
    return printable;
}

// A value that the compiler is not to look into. The slots below are
// written without a branch, and GCC would test each mask for zero, to skip
// the slots that are left, bringing back the branches; seeing where each
// slot lies, it would also gather the ends into a vector, by way of the stack.
template <typename T>
[[gnu::always_inline]] inline T opaque(T value) {
#if defined(__GNUC__)
    __asm__("" : "+r"(value));
#endif
    return value;
}

}  // namespace string_runs_detail

// The runs closed in a chunk of blocks, by the offsets of the non-printable
// bytes that close them. Chunks lie at multiples of their size, which is a
// multiple of 256. A block stores its first few ends without looking at how
// many it has, so the array has room for that many more than a chunk holds.
struct ChunkRuns {
    static constexpr std::int64_t kBlocks = 32;
    static constexpr std::int64_t kBytes = kBlocks * string_runs_detail::kBlockBytes;
    // A block closes at most one run every two bytes.
    static constexpr int kMost = kBlocks * 32;
    static constexpr int kStoredAlways = 4;
    std::int64_t base = 0;
    int count = 0;
    std::uint32_t ends[kMost + kStoredAlways];
};

// Where the search for runs stands between chunks.
struct RunSearch {
    std::int64_t base = 0;                // of the next block
    std::uint64_t previousPrintable = 0;  // before the data: nothing printable
    std::uint64_t previousWindows = 0;
};

namespace string_runs_detail {

// Stores the offsets of the bits of `ends`, in the block at `base`, at `at`,
// and returns the end of what it stored.
[[gnu::always_inline]] inline std::uint32_t* storeBlockEnds(std::uint32_t* at, std::uint32_t base,
                                                            std::uint64_t ends) {
    // The first slots are filled whatever the count, without a branch to
    // mispredict; those past the count hold nothing of use. Without a count
    // of bits, each of them counts itself in.
    std::uint64_t left = ends;
    [[maybe_unused]] int stored = 0;
    for (int slot = 0; slot < ChunkRuns::kStoredAlways; ++slot) {
#if !defined(__POPCNT__)
        stored += left != 0;
#endif
        opaque(at)[slot] = base + lowest(left);
        left = opaque(left & (left - 1));
    }
#if defined(__POPCNT__)
    std::uint32_t* const end = at + std::popcount(ends);
    for (at += ChunkRuns::kStoredAlways; at < end; ++at) {
        *at = base + lowest(left);
        left &= left - 1;
    }
    return end;
#else
    for (at += stored; left != 0; ++at) {
        *at = base + lowest(left);
        left &= left - 1;
    }
    return at;
#endif
}

// Stores the ends of the runs closed in the block at search.base, whose bytes
// `printable` marks, and whose `Window` (or else `window`) bytes before their
// end are all printable, and moves on to the next block. A run's end is a
// non-printable byte after a printable one; ends not preceded by a long
// enough printable stretch are dropped in bulk.
template <int Window>
[[gnu::always_inline]] inline void searchBlock(std::uint64_t printable, int window,
                                               RunSearch& search, std::uint32_t*& at) {
    // An end at byte i closes a long enough run only if the window ending
    // at byte i - 1 is all printable.
    std::uint64_t ends;
    if constexpr (Window == 3) {
        const std::uint64_t previous = search.previousPrintable;
        ends = ~printable & shiftedInto(previous, printable, 1) &
               shiftedInto(previous, printable, 2) & shiftedInto(previous, printable, 3);
    } else {
        const std::uint64_t windows = printableWindows(search.previousPrintable, printable, window);
        ends = ~printable & ((windows << 1) | (search.previousWindows >> 63));
        search.previousWindows = windows;
    }
    at = storeBlockEnds(at, static_cast<std::uint32_t>(search.base), ends);
    search.previousPrintable = printable;
    search.base += kBlockBytes;
}

// nextChunkRuns for a window of `Window` bytes, or of `window` when it is 0.
template <int Window>
[[gnu::noinline]] bool chunkRuns(const InputData& input, int window, RunSearch& search,
                                 ChunkRuns& runs) {
    const std::int64_t examined = std::int64_t{input.n} - 1;
    runs.base = search.base;
    runs.count = 0;
    if (search.base >= examined) {
        return false;
    }
    RunSearch here = search;
    // The count is held apart from the ends, whose stores could alias it.
    std::uint32_t* at = runs.ends;
    const std::int64_t chunkEnd = std::min(here.base + ChunkRuns::kBytes, examined);
    // Blocks that end before the last examined byte need no care.
    const std::int64_t wholeEnd = std::min(chunkEnd, examined - kBlockBytes + 1);
    // The data is asked for 8 KiB ahead, in time for the loads, where the
    // processor's own prefetching alone leaves the loop waiting for memory.
    const std::int64_t prefetchEnd = std::min(wholeEnd, examined - kPrefetchAhead);
    while (here.base < prefetchEnd) {
        __builtin_prefetch(input.bytes + here.base + kPrefetchAhead);
        searchBlock<Window>(printableMask(input.bytes + here.base), window, here, at);
    }
    while (here.base < wholeEnd) {
        searchBlock<Window>(printableMask(input.bytes + here.base), window, here, at);
    }
    if (here.base < chunkEnd) {
        searchBlock<Window>(blockPrintable(input.bytes, input.n, here.base), window, here, at);
    }
    runs.count = static_cast<int>(at - runs.ends);
    search = here;
    return true;
}

}  // namespace string_runs_detail

// Gathers the ends of the runs closed in the next chunk of blocks, whose
// `window` bytes before their end are all printable (1 <= window <= 64), into
// `runs`; false once every examined byte was looked at.
[[gnu::always_inline]] inline bool nextChunkRuns(const InputData& input, int window,
                                                 RunSearch& search, ChunkRuns& runs) {
    // The default minstrlen's window is built in.
    return window == 3 ? string_runs_detail::chunkRuns<3>(input, window, search, runs)
                       : string_runs_detail::chunkRuns<0>(input, window, search, runs);
}

// The window that nextChunkRuns filters the runs' ends with for minstrlen:
// up to 64, every end that it lets through closes a run that long.
inline int runWindow(std::int64_t minstrlen) {
    return static_cast<int>(std::clamp<std::int64_t>(minstrlen, 1, 64));
}

// How many of the 32 bytes before `end` are printable, counted back from it:
// 32 when all of them are. At least 32 bytes lie before `end`.
[[gnu::always_inline]] inline std::uint32_t printableBefore(const unsigned char* bytes,
                                                            std::uint32_t end) {
    const std::uint32_t notPrintable = ~printableMask32(bytes + end - 32);
#if defined(__LZCNT__)
    return static_cast<std::uint32_t>(std::countl_zero(notPrintable));
#else
    // The bit below the 32 stops the count there, and spares the baseline's
    // count a test for zero.
    return static_cast<std::uint32_t>(
        std::countl_zero(std::uint64_t{notPrintable} << 32 | std::uint64_t{1} << 31));
#endif
}

// The offset of the first byte of the run that the byte at `end` closes.
inline std::uint32_t runStart(const unsigned char* bytes, std::uint32_t end) {
    std::uint32_t start = end;
    while (start >= 32) {
        const std::uint32_t run = printableBefore(bytes, start);
        start -= run;
        if (run < 32) {
            return start;
        }
    }
    while (start > 0 && isPrintable(bytes[start - 1])) {
        --start;
    }
    return start;
}

// Calls onRun(start, length) for each run of at least minstrlen printable
// bytes that a non-printable byte closes, in ascending order, until it
// returns false.
template <typename OnRun>
[[gnu::always_inline]] inline void forEachRun(const InputData& input, std::int32_t minstrlen,
                                              OnRun onRun) {
    RunSearch search;
    ChunkRuns runs;
    const int window = runWindow(minstrlen);
    while (nextChunkRuns(input, window, search, runs)) {
        for (int i = 0; i < runs.count; ++i) {
            const std::uint32_t start = runStart(input.bytes, runs.ends[i]);
            const std::int64_t length = std::int64_t{runs.ends[i]} - start;
            if (length >= minstrlen && !onRun(std::int64_t{start}, length)) {
                return;
            }
        }
    }
}

}  // namespace TOVRAKEL_COPY
