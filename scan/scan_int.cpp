#include <cstring>

#include "scan/byte_order.hpp"
#include "scan/scan.hpp"

void scanInt(const InputData& input, const Settings& settings, Sink& out) {
    writeText(out, "\nINT (4 bytes):\n");
    const PositionWalk walk = positionWalk(input.n, 4, settings.align);
    for (std::int64_t p = 0; p < walk.end && sinkOpen(out); p += walk.step) {
        unsigned char copy[4];
        std::memcpy(copy, input.bytes + p, sizeof copy);
        if (settings.swap) {
            reverse4(copy);
        }
        const auto value = static_cast<std::int32_t>(readLittle<std::uint32_t>(copy));
        if (value != 0 && settings.min < value && value < settings.max) {
            writeIntLine(out, static_cast<std::uint32_t>(p), value);
        }
    }
}
