#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"

void scanFloat(const InputData& input, const tovrakel::Settings& settings, Sink& out) {
    scanNumericSection<std::uint32_t, floatRanges, true>(input, settings, "\nFLOAT (4 bytes):\n",
                                                         out);
}

template BatchWriters<std::uint32_t> batchWriters<std::uint32_t, true>();
