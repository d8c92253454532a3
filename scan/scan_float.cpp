#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"

void scanFloat(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<std::uint32_t, floatRanges, true>(input, settings, "\nFLOAT (4 bytes):\n",
                                                         out);
}

template bool putRealBatch<false, false>(Sink&, const Matches<std::uint32_t>&);
template bool putRealBatch<false, true>(Sink&, const Matches<std::uint32_t>&);
#if TOVRAKEL_AVX2_COPY
template bool putRealBatch<true, false>(Sink&, const Matches<std::uint32_t>&);
template bool putRealBatch<true, true>(Sink&, const Matches<std::uint32_t>&);
#endif
