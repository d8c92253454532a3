#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

namespace {

template <bool Avx2>
void intSection(const InputData& input, const Settings& settings, Sink& out) {
    numericSection<Avx2, std::uint32_t, putIntLines<true>, putIntLines<false>>(
        input, settings, "\nINT (4 bytes):\n", intRanges(settings), out);
}

}  // namespace

void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    runVectorCopy<intSection<false>, intSection<true>>(input, settings, out);
}
