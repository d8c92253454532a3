#include <bit>

#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

// A float is printed as the double that holds it exactly.
TOVRAKEL_VECTOR_CLONES void scanFloat(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nFLOAT (4 bytes):\n");
    forEachMatch<std::uint32_t>(
        input, settings, floatRanges(settings), [&out](std::int64_t p, std::uint32_t bits) {
            writeRealLine(out, static_cast<std::uint32_t>(p), std::bit_cast<float>(bits));
            return sinkOpen(out);
        });
}

TOVRAKEL_VECTOR_CLONES void scanDouble(const InputData& input, const Settings& settings,
                                       Sink& out) {
    writeText(out, "\nDOUBLE (8 bytes):\n");
    forEachMatch<std::uint64_t>(
        input, settings, doubleRanges(settings), [&out](std::int64_t p, std::uint64_t bits) {
            writeRealLine(out, static_cast<std::uint32_t>(p), std::bit_cast<double>(bits));
            return sinkOpen(out);
        });
}
