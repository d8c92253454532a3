#include "scan/numeric_walk.hpp"
#include "scan/scan_copies.hpp"

template <bool Avx2>
void scanFloatCopy(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<Avx2, std::uint32_t, floatRanges, true>(input, settings,
                                                               "\nFLOAT (4 bytes):\n", out);
}

template void scanFloatCopy<false>(const InputData& input, const Settings& settings, Sink& out);
#if TOVRAKEL_AVX2_COPY
template void scanFloatCopy<true>(const InputData& input, const Settings& settings, Sink& out);
#endif

template BatchWriters<std::uint32_t> batchWriters<std::uint32_t, true>();
