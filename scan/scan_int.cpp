#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

namespace {

template <bool EightDigits>
void printInts(const InputData& input, const Settings& settings, Sink& out) {
    forEachBatch<std::uint32_t>(input, settings, intRanges(settings),
                                [&](const Matches<std::uint32_t>& matches) {
                                    return putIntLines<EightDigits>(out, matches);
                                });
}

}  // namespace

TOVRAKEL_VECTOR_CLONES void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nINT (4 bytes):\n");
    if (eightDigitsAtMost(settings.min, settings.max)) {
        printInts<true>(input, settings, out);
    } else {
        printInts<false>(input, settings, out);
    }
}
