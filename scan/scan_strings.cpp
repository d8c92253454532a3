#include <algorithm>
#include <string_view>

#include "scan/hex_offset.hpp"
#include "scan/scan_copies.hpp"
#include "scan/string_runs.hpp"
#include "scan/text_line.hpp"
#include "scan/vector_targets.hpp"

namespace {

// Each run is written from where it stands in the data.
void stringSection(const InputData& input, const tovrakel::Settings& settings, Sink& out) {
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

}  // namespace

template <bool Avx2>
void scanStringsCopy(const InputData& input, const tovrakel::Settings& settings, Sink& out) {
    runInCopy<Avx2, stringSection>(input, settings, out);
}

template void scanStringsCopy<false>(const InputData& input, const tovrakel::Settings& settings,
                                     Sink& out);
#if TOVRAKEL_AVX2_COPY
template void scanStringsCopy<true>(const InputData& input, const tovrakel::Settings& settings,
                                    Sink& out);
#endif
