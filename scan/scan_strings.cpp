#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "scan/copy_namespace.hpp"
#include "scan/hex_offset.hpp"
#include "scan/printable_mask.hpp"
#include "scan/scan.hpp"
#include "scan/scan_copies.hpp"
#include "scan/string_runs.hpp"
#include "scan/text_line.hpp"

namespace TOVRAKEL_COPY {

namespace {

using string_runs_detail::blockPrintable;
using string_runs_detail::kBlockBytes;
using string_runs_detail::printableWindows;

// "%04x: %s\n" for the run of `length` bytes at `start`, written from the
// data. A short run is copied in one fixed-size piece where the data hold
// that many bytes, which they always do when `Roomy`.
template <bool Roomy>
[[gnu::always_inline]] inline bool printRun(const unsigned char* bytes, std::int64_t n,
                                            std::int64_t start, std::int64_t length, Sink& out,
                                            LineCursor& cursor, hex_offset::HexBlock& hex) {
    const auto size = static_cast<std::size_t>(length);
    const bool shortCopy = size < kShortText && (Roomy || start + std::int64_t{kShortText} < n);
    const std::string_view text(reinterpret_cast<const char*>(bytes + start), size);
    return putTextLine(out, cursor, hex, static_cast<std::uint32_t>(start), text,
                       shortCopy ? kShortText : size);
}

// The ends of a block's runs that are long enough to be looked at, and where
// those runs may start: after the block's last non-printable byte before
// the end, or else after `lastNonPrintable`, the last one before the block.
struct BlockEnds {
    std::int64_t base;
    std::uint64_t ends;
    std::uint64_t nonPrintable;
    std::int64_t lastNonPrintable;
};

// Prints the runs that end in a block. A block with kShortText bytes after
// it, under a `minimum` that the window already holds every end to, is
// `Plain`: built without the checks that it needs none of.
template <bool Plain>
[[gnu::always_inline]] inline bool printBlockRuns(const unsigned char* bytes, std::int64_t n,
                                                  std::int64_t minimum, const BlockEnds& block,
                                                  Sink& out, LineCursor& cursor,
                                                  hex_offset::HexBlock& hex) {
    for (std::uint64_t ends = block.ends; ends != 0; ends &= ends - 1) {
        const int end = std::countr_zero(ends);
        const std::uint64_t before = block.nonPrintable & ((std::uint64_t{1} << end) - 1);
        const std::int64_t start =
            before != 0 ? block.base + 64 - std::countl_zero(before) : block.lastNonPrintable + 1;
        const std::int64_t length = block.base + end - start;
        if ((Plain || length >= minimum) &&
            !printRun<Plain>(bytes, n, start, length, out, cursor, hex)) {
            return false;
        }
    }
    return true;
}

// Works through the data 64 bytes at a time: a mask of the printable bytes
// gives every run's end (a non-printable byte after a printable one) and its
// start (the byte after the last non-printable one before it). Ends not
// preceded by a long enough printable stretch are dropped in bulk first.
void stringSection(const InputData& input, const tovrakel::Settings& settings, Sink& out) {
    writeText(out, "\nSTRINGS:\n");
    // Held here, not read through the references: every byte that the lines
    // store could alias them, so they would be loaded again for each line.
    const unsigned char* const bytes = input.bytes;
    const std::int64_t n = input.n;
    const std::int64_t minimum = settings.minstrlen;
    const std::int64_t examined = n - 1;
    std::int64_t lastNonPrintable = -1;
    std::uint64_t previousPrintable = 0;  // before the data: nothing printable
    std::uint64_t previousWindows = 0;
    const int window = static_cast<int>(std::clamp<std::int64_t>(minimum, 1, 64));
    // Up to 64, every end that the window lets through closes a run of at
    // least `minimum` bytes.
    const std::int64_t lastPlainBlock =
        minimum <= 64 ? n - kBlockBytes - std::int64_t{kShortText} : std::int64_t{-1};
    LineCursor cursor = beginLines(out);
    hex_offset::HexBlock hex;
    for (std::int64_t base = 0; base < examined; base += kBlockBytes) {
        const std::uint64_t printable = blockPrintable(bytes, n, base);
        const std::uint64_t nonPrintable = ~printable;
        const std::uint64_t windows = printableWindows(previousPrintable, printable, window);
        // An end at byte i closes a long enough run only if the window ending
        // at byte i - 1 is all printable.
        const BlockEnds block{base, nonPrintable & ((windows << 1) | (previousWindows >> 63)),
                              nonPrintable, lastNonPrintable};
        const bool printed =
            base <= lastPlainBlock
                ? printBlockRuns<true>(bytes, n, minimum, block, out, cursor, hex)
                : printBlockRuns<false>(bytes, n, minimum, block, out, cursor, hex);
        if (!printed) {
            endLines(out, cursor);
            return;
        }
        if (nonPrintable != 0) {
            lastNonPrintable = base + 63 - std::countl_zero(nonPrintable);
        }
        previousPrintable = printable;
        previousWindows = windows;
    }
    endLines(out, cursor);
}

}  // namespace

void scanStrings(const InputData& input, const tovrakel::Settings& settings, Sink& out) {
    stringSection(input, settings, out);
}

}  // namespace TOVRAKEL_COPY
