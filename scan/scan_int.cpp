#include "scan/numeric_walk.hpp"
#include "scan/scan_copies.hpp"

template <bool Avx2>
void scanIntCopy(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<Avx2, std::uint32_t, intRanges, false>(input, settings, "\nINT (4 bytes):\n",
                                                              out);
}

template void scanIntCopy<false>(const InputData& input, const Settings& settings, Sink& out);
#if TOVRAKEL_AVX2_COPY
template void scanIntCopy<true>(const InputData& input, const Settings& settings, Sink& out);
#endif

template BatchWriters<std::uint32_t> batchWriters<std::uint32_t, false>();
