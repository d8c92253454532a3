#include <bit>
#include <cstring>

#include "scan/byte_order.hpp"
#include "scan/scan.hpp"

namespace {

// Real is float or double; the value is compared and printed in double
// precision, which holds every float and every 32-bit bound exactly.
template <typename Real, typename Bits>
void scanReal(const InputData& input, const Settings& settings, Sink& out) {
    constexpr int width = sizeof(Real);
    static_assert(width == 4 || width == 8);
    const double low = settings.min;
    const double high = settings.max;
    const double small = settings.smallfloat;
    const PositionWalk walk = positionWalk(input.n, width, settings.align);
    for (std::int64_t p = 0; p < walk.end && sinkOpen(out); p += walk.step) {
        unsigned char copy[sizeof(Real)];
        std::memcpy(copy, input.bytes + p, sizeof copy);
        if (settings.swap) {
            if constexpr (width == 4) {
                reverse4(copy);
            } else {
                reverse8(copy);
            }
        }
        const double value = std::bit_cast<Real>(readLittle<Bits>(copy));
        if ((value > small || value < -small) && low < value && value < high) {
            writeRealLine(out, static_cast<std::uint32_t>(p), value);
        }
    }
}

}  // namespace

void scanFloat(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nFLOAT (4 bytes):\n");
    scanReal<float, std::uint32_t>(input, settings, out);
}

void scanDouble(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nDOUBLE (8 bytes):\n");
    scanReal<double, std::uint64_t>(input, settings, out);
}
