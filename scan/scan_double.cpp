#include "scan/numeric_walk.hpp"
#include "scan/scan_copies.hpp"

template <bool Avx2>
void scanDoubleCopy(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<Avx2, std::uint64_t, doubleRanges, true>(input, settings,
                                                                "\nDOUBLE (8 bytes):\n", out);
}

template void scanDoubleCopy<false>(const InputData& input, const Settings& settings, Sink& out);
#if TOVRAKEL_AVX2_COPY
template void scanDoubleCopy<true>(const InputData& input, const Settings& settings, Sink& out);
#endif

template BatchWriters<std::uint64_t> batchWriters<std::uint64_t, true>();
