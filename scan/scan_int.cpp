#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

TOVRAKEL_VECTOR_CLONES void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nINT (4 bytes):\n");
    forEachMatch<std::uint32_t>(
        input, settings, intRanges(settings), [&out](std::int64_t p, std::uint32_t bits) {
            writeIntLine(out, static_cast<std::uint32_t>(p), static_cast<std::int32_t>(bits));
            return sinkOpen(out);
        });
}
