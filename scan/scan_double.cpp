#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"

void scanDouble(const InputData& input, const tovrakel::Settings& settings, Sink& out) {
    scanNumericSection<std::uint64_t, doubleRanges, true>(input, settings, "\nDOUBLE (8 bytes):\n",
                                                          out);
}

template BatchWriters<std::uint64_t> batchWriters<std::uint64_t, true>();
