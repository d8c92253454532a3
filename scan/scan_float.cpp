#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

namespace {

template <bool Avx2>
void floatSection(const InputData& input, const Settings& settings, Sink& out) {
    numericSection<Avx2, std::uint32_t, putRealLines<true, std::uint32_t>,
                   putRealLines<false, std::uint32_t>>(input, settings, "\nFLOAT (4 bytes):\n",
                                                       floatRanges(settings), out);
}

}  // namespace

void scanFloat(const InputData& input, const Settings& settings, Sink& out) {
    runVectorCopy<floatSection<false>, floatSection<true>>(input, settings, out);
}
