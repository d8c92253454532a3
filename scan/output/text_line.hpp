// The lines of the STRINGS section, "%04x: %s\n", written one at a time
// into the sink's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/sink.hpp"

namespace TOVRAKEL_COPY {

// Text this short is copied in one fixed-size piece when that many bytes can
// be read at the text.
inline constexpr std::size_t kShortText = 32;

// "%04x: %s\n" with the text taken as it stands, whatever bytes it holds;
// `readable` bytes (at least the text's) can be read at text.data(). `hex`
// keeps the digits of the offsets near the last one, for the next line.
[[gnu::always_inline]] inline bool putTextLine(Sink& out, LineCursor& cursor,
                                               hex_offset::HexBlock& hex, std::uint32_t offset,
                                               std::string_view text, std::size_t readable) {
    if (!roomForLines(out, cursor)) {
        return false;
    }
    char* at = hex_offset::putOffset(cursor.at, hex, offset);
    if (text.size() < kShortText && readable >= kShortText) {
        // The room for a numeric line holds the copy and the line feed after the text.
        static_assert(kLongestNumericLine >= 10 + kShortText);
        std::memcpy(at, text.data(), kShortText);
        at[text.size()] = '\n';
        cursor.at = at + text.size() + 1;
        return true;
    }
    if (text.size() < static_cast<std::size_t>(cursor.end - at)) {
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\n';
        cursor.at = at + text.size() + 1;
        return true;
    }
    cursor.at = at;
    endLines(out, cursor);
    writeText(out, text);
    writeText(out, "\n");
    cursor = beginLines(out);
    return sinkOpen(out);
}

}  // namespace TOVRAKEL_COPY
