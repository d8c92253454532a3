#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"

void scanFloat(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<std::uint32_t, floatRanges, putRealLines<true, std::uint32_t>,
                       putRealLines<false, std::uint32_t>>(input, settings, "\nFLOAT (4 bytes):\n",
                                                           out);
}
