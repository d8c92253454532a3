#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

TOVRAKEL_VECTOR_CLONES void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nINT (4 bytes):\n");
    forEachBatch<std::uint32_t>(input, settings, intRanges(settings),
                                [&](const Matches<std::uint32_t>& matches) {
                                    return putIntLines(out, matches);
                                });
}
