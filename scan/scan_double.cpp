#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

namespace {

template <bool Avx2>
void doubleSection(const InputData& input, const Settings& settings, Sink& out) {
    numericSection<Avx2, std::uint64_t, putRealLines<true, std::uint64_t>,
                   putRealLines<false, std::uint64_t>>(input, settings, "\nDOUBLE (8 bytes):\n",
                                                       doubleRanges(settings), out);
}

}  // namespace

void scanDouble(const InputData& input, const Settings& settings, Sink& out) {
    runVectorCopy<doubleSection<false>, doubleSection<true>>(input, settings, out);
}
