#include <algorithm>
#include <string_view>

#include "scan/copy_namespace.hpp"
#include "scan/hex_offset.hpp"
#include "scan/scan.hpp"
#include "scan/scan_copies.hpp"
#include "scan/string_runs.hpp"
#include "scan/text_line.hpp"

namespace TOVRAKEL_COPY {

// Each run is written from where it stands in the data. The entry point of
// the copy's scan, with everything that it calls inlined.
[[gnu::flatten]] void scanStrings(const InputData& input, const tovrakel::Settings& settings,
                                  Sink& out) {
    writeText(out, "\nSTRINGS:\n");
    LineCursor cursor = beginLines(out);
    hex_offset::HexBlock hex;
    forEachRun(input, settings.minstrlen, [&](std::int64_t start, std::int64_t length) {
        const auto size = static_cast<std::size_t>(length);
        // A short run is copied in one fixed-size piece where the data holds that many bytes.
        const std::size_t readable =
            start + std::int64_t{kShortText} <= input.n ? std::max(size, kShortText) : size;
        const std::string_view text(reinterpret_cast<const char*>(input.bytes + start), size);
        return putTextLine(out, cursor, hex, static_cast<std::uint32_t>(start), text, readable);
    });
    endLines(out, cursor);
}

}  // namespace TOVRAKEL_COPY
