#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

TOVRAKEL_VECTOR_CLONES void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nINT (4 bytes):\n");
    LineCursor cursor = beginLines(out);
    forEachMatch<std::uint32_t>(input, settings, intRanges(settings),
                                [&](std::int64_t p, std::uint32_t bits) {
                                    return putIntLine(out, cursor, static_cast<std::uint32_t>(p),
                                                      static_cast<std::int32_t>(bits));
                                });
    endLines(out, cursor);
}
