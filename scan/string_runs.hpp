// The runs of printable bytes that the STRINGS section reports, found 64
// bytes at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/copy_namespace.hpp"
#include "scan/printable_mask.hpp"
#include "scan/scan.hpp"

namespace TOVRAKEL_COPY {

namespace string_runs_detail {

constexpr std::int64_t kBlockBytes = 64;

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

}  // namespace string_runs_detail

// Calls onRun(start, length) for each run of at least minstrlen printable
// bytes that a non-printable byte closes, in ascending order, until it
// returns false. Works through the data 64 bytes at a time: a mask of the
// printable bytes gives every run's end (a non-printable byte after a
// printable one) and its start (the byte after the last non-printable one
// before it). Ends not preceded by a long enough printable stretch are
// dropped in bulk first.
template <typename OnRun>
[[gnu::always_inline]] inline void forEachRun(const InputData& input, std::int32_t minstrlen,
                                              OnRun onRun) {
    using namespace string_runs_detail;
    const unsigned char* bytes = input.bytes;
    const std::int64_t examined = std::int64_t{input.n} - 1;
    std::int64_t lastNonPrintable = -1;
    std::uint64_t previousPrintable = 0;  // before the data: nothing printable
    std::uint64_t previousWindows = 0;
    const int window = static_cast<int>(std::clamp<std::int64_t>(minstrlen, 1, 64));
    for (std::int64_t base = 0; base < examined; base += kBlockBytes) {
        const std::uint64_t printable = blockPrintable(bytes, input.n, base);
        const std::uint64_t nonPrintable = ~printable;
        const std::uint64_t windows = printableWindows(previousPrintable, printable, window);
        // An end at byte i closes a long enough run only if the window ending
        // at byte i - 1 is all printable.
        std::uint64_t ends = nonPrintable & ((windows << 1) | (previousWindows >> 63));
        for (; ends != 0; ends &= ends - 1) {
            const int end = std::countr_zero(ends);
            const std::uint64_t before = nonPrintable & ((std::uint64_t{1} << end) - 1);
            const std::int64_t start =
                before != 0 ? base + 64 - std::countl_zero(before) : lastNonPrintable + 1;
            const std::int64_t length = base + end - start;
            if (length >= minstrlen && !onRun(start, length)) {
                return;
            }
        }
        if (nonPrintable != 0) {
            lastNonPrintable = base + 63 - std::countl_zero(nonPrintable);
        }
        previousPrintable = printable;
        previousWindows = windows;
    }
}

}  // namespace TOVRAKEL_COPY
