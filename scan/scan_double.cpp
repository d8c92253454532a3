#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"

void scanDouble(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<std::uint64_t, doubleRanges, putRealLines<true, std::uint64_t>,
                       putRealLines<false, std::uint64_t>>(input, settings, "\nDOUBLE (8 bytes):\n",
                                                           out);
}
