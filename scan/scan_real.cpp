/*
 * Writes the FLOAT and DOUBLE sections, each with its heading first and then the matches, batch by
 * batch. The settings' bounds become ranges of bit patterns, which the walk over the data is
 * given. The choices of vector copy and digit path are made before that walk and travel down to
 * the line writer as template arguments.
 */
#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

namespace {

template <bool Avx2, bool EightDigits, typename Bits>
void printReals(const InputData& input, const Settings& settings, const BitRanges<Bits>& ranges,
                Sink& out) {
    forEachBatch<Avx2, Bits>(input, settings, ranges, [&](const Matches<Bits>& matches) {
        // The writer's result goes back to the walk.
        return inVectorCopy<Avx2, putRealLines<EightDigits, Bits>>(out, matches);
    });
}

template <bool Avx2, typename Bits>
void scanReal(const InputData& input, const Settings& settings, const BitRanges<Bits>& ranges,
              Sink& out) {
    // The bounds are the same for the whole section, so one test here spares the batches a branch.
    if (eightDigitsAtMost(settings.min, settings.max)) {
        printReals<Avx2, true>(input, settings, ranges, out);
    } else {
        printReals<Avx2, false>(input, settings, ranges, out);
    }
}

template <bool Avx2>
void floatSection(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nFLOAT (4 bytes):\n");
    scanReal<Avx2>(input, settings, floatRanges(settings), out);
}

template <bool Avx2>
void doubleSection(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nDOUBLE (8 bytes):\n");
    scanReal<Avx2>(input, settings, doubleRanges(settings), out);
}

}  // namespace

void scanFloat(const InputData& input, const Settings& settings, Sink& out) {
    runVectorCopy<floatSection<false>, floatSection<true>>(input, settings, out);
}

void scanDouble(const InputData& input, const Settings& settings, Sink& out) {
    runVectorCopy<doubleSection<false>, doubleSection<true>>(input, settings, out);
}
