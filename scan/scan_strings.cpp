#include <cstring>
#include <string_view>

#include "scan/scan.hpp"

namespace {

bool printable(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7e;
}

}  // namespace

void scanStrings(const InputData& input, const Settings& settings, unsigned char* textRun,
                 Sink& out) {
    writeText(out, "\nSTRINGS:\n");
    const unsigned char* bytes = input.bytes;
    // The last byte read is never examined, so a run it would close stays open.
    const std::int32_t examined = input.n - 1;
    std::int32_t runStart = -1;
    for (std::int32_t i = 0; i < examined && sinkOpen(out); ++i) {
        if (printable(bytes[i])) {
            if (runStart < 0) {
                runStart = i;
            }
            continue;
        }
        if (runStart >= 0) {
            const std::int32_t runLength = i - runStart;
            if (runLength >= settings.minstrlen) {
                std::memcpy(textRun, bytes + runStart, static_cast<std::size_t>(runLength));
                textRun[runLength] = 0;
                writeTextLine(out, static_cast<std::uint32_t>(runStart),
                              std::string_view(reinterpret_cast<const char*>(textRun),
                                               static_cast<std::size_t>(runLength)));
            }
            runStart = -1;
        }
    }
    // A run still open here reached the end of what was read and is dropped.
}
