#include <bit>

#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

namespace {

template <typename Real, typename Bits>
void scanReal(const InputData& input, const Settings& settings, const BitRanges<Bits>& ranges,
              Sink& out) {
    LineCursor cursor = beginLines(out);
    forEachMatch<Bits>(input, settings, ranges, [&](std::int64_t p, Bits bits) {
        return putRealLine(out, cursor, static_cast<std::uint32_t>(p), std::bit_cast<Real>(bits));
    });
    endLines(out, cursor);
}

}  // namespace

TOVRAKEL_VECTOR_CLONES void scanFloat(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nFLOAT (4 bytes):\n");
    scanReal<float>(input, settings, floatRanges(settings), out);
}

TOVRAKEL_VECTOR_CLONES void scanDouble(const InputData& input, const Settings& settings,
                                       Sink& out) {
    writeText(out, "\nDOUBLE (8 bytes):\n");
    scanReal<double>(input, settings, doubleRanges(settings), out);
}
