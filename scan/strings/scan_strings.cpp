#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/dispatch/scan.hpp"
#include "scan/dispatch/scan_copies.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/text_line.hpp"
#include "scan/strings/string_lines.hpp"
#include "scan/strings/string_runs.hpp"

namespace TOVRAKEL_COPY {

namespace {

// Works through the data a chunk of blocks at a time: gathers the ends of
// the chunk's runs, then prints the runs.
void stringSection(const InputData& input, const ScanSettings& settings, Sink& out) {
    writeText(out, "\nSTRINGS:\n");
    // Held here, not read through the references: every byte that the lines
    // store could alias them, so they would be loaded again for each line.
    const unsigned char* const bytes = input.bytes;
    const std::int64_t n = input.n;
    const std::int64_t minimum = settings.minstrlen;
    const int window = runWindow(minimum);
    LineCursor cursor = beginLines(out);
    hex_offset::HexBlock hex;
    RunSearch search;
    ChunkRuns runs;
    while (nextChunkRuns(input, window, search, runs)) {
        // Every end of the chunk lies before search.base.
        const bool fast = minimum <= window && runs.base >= ChunkRuns::kBytes &&
                          search.base + std::int64_t{kShortText} <= n;
        const bool printed = fast ? printChunk<true>(bytes, n, minimum, runs, 0, out, cursor, hex)
                                  : printChunk<false>(bytes, n, minimum, runs, 0, out, cursor, hex);
        if (!printed) {
            break;
        }
    }
    endLines(out, cursor);
}

}  // namespace

void scanStrings(const InputData& input, const ScanSettings& settings, Sink& out) {
    stringSection(input, settings, out);
}

}  // namespace TOVRAKEL_COPY
