#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"

void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<std::uint32_t, intRanges, false>(input, settings, "\nINT (4 bytes):\n", out);
}

template bool putIntBatch<false, false>(Sink&, const Matches<std::uint32_t>&);
template bool putIntBatch<false, true>(Sink&, const Matches<std::uint32_t>&);
#if TOVRAKEL_AVX2_COPY
template bool putIntBatch<true, false>(Sink&, const Matches<std::uint32_t>&);
template bool putIntBatch<true, true>(Sink&, const Matches<std::uint32_t>&);
#endif
