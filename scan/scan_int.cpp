#include "scan/numeric_walk.hpp"
#include "scan/scan.hpp"

void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    scanNumericSection<std::uint32_t, intRanges, putIntLines<true>, putIntLines<false>>(
        input, settings, "\nINT (4 bytes):\n", out);
}
