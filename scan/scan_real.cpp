#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

namespace {

template <bool EightDigits, typename Bits>
void printReals(const InputData& input, const Settings& settings, const BitRanges<Bits>& ranges,
                Sink& out) {
    forEachBatch<Bits>(input, settings, ranges, [&](const Matches<Bits>& matches) {
        return putRealLines<EightDigits>(out, matches);
    });
}

template <typename Bits>
void scanReal(const InputData& input, const Settings& settings, const BitRanges<Bits>& ranges,
              Sink& out) {
    if (eightDigitsAtMost(settings.min, settings.max)) {
        printReals<true>(input, settings, ranges, out);
    } else {
        printReals<false>(input, settings, ranges, out);
    }
}

}  // namespace

TOVRAKEL_VECTOR_CLONES void scanFloat(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nFLOAT (4 bytes):\n");
    scanReal(input, settings, floatRanges(settings), out);
}

TOVRAKEL_VECTOR_CLONES void scanDouble(const InputData& input, const Settings& settings,
                                       Sink& out) {
    writeText(out, "\nDOUBLE (8 bytes):\n");
    scanReal(input, settings, doubleRanges(settings), out);
}
