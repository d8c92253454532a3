#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"

void scanDouble(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<std::uint64_t, doubleRanges, true>(input, settings, "\nDOUBLE (8 bytes):\n",
                                                          out);
}

template bool putRealBatch<false, false>(Sink&, const Matches<std::uint64_t>&);
template bool putRealBatch<false, true>(Sink&, const Matches<std::uint64_t>&);
#if TOVRAKEL_AVX2_COPY
template bool putRealBatch<true, false>(Sink&, const Matches<std::uint64_t>&);
template bool putRealBatch<true, true>(Sink&, const Matches<std::uint64_t>&);
#endif
