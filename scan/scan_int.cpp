#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

namespace {

template <bool Avx2, bool EightDigits>
void printInts(const InputData& input, const Settings& settings, Sink& out) {
    forEachBatch<Avx2, std::uint32_t>(
        input, settings, intRanges(settings), [&](const Matches<std::uint32_t>& matches) {
            return inVectorCopy<Avx2, putIntLines<EightDigits>>(out, matches);
        });
}

template <bool Avx2>
void intSection(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nINT (4 bytes):\n");
    if (eightDigitsAtMost(settings.min, settings.max)) {
        printInts<Avx2, true>(input, settings, out);
    } else {
        printInts<Avx2, false>(input, settings, out);
    }
}

}  // namespace

void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    runVectorCopy<intSection<false>, intSection<true>>(input, settings, out);
}
