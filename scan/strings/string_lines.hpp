// The lines of the STRINGS section a chunk of runs at a time: the report's
// (scan_strings.cpp) and a text scanner's (stream_copy.cpp), whose offsets
// start at `origin`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/sink.hpp"
#include "scan/output/text_line.hpp"
#include "scan/strings/string_runs.hpp"

namespace TOVRAKEL_COPY {

// The last two hex digits of an offset with the ": " after them, by the
// offset's low byte, four bytes each.
inline constexpr auto kLowDigits = [] {
    std::array<char, 4 * 256> text{};
    constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 256; ++i) {
        text[4 * i] = digits[i >> 4];
        text[4 * i + 1] = digits[i & 15];
        text[4 * i + 2] = ':';
        text[4 * i + 3] = ' ';
    }
    return text;
}();

// The hex digits of the offsets in each 256 bytes of a chunk, as putOffset
// stores them, and their count, the same for every offset of a chunk from
// the second chunk on: chunks lie at multiples of 2 KiB, and the count grows
// at powers of 16 from 0x10000 on.
struct ChunkOffsets {
    static constexpr int kPieces = ChunkRuns::kBytes / 256;
    std::uint64_t text[kPieces];
    std::size_t digits;
};
static_assert(ChunkRuns::kBytes % 256 == 0 && ChunkOffsets::kPieces <= 16);

// The pieces of a chunk differ in the digit of bits 8 to 11 alone, which is
// a multiple of the count of pieces in the chunk's first.
inline ChunkOffsets chunkOffsets(std::int64_t base) {
    const hex_offset::HexBlock first = hex_offset::hexBlock(static_cast<std::uint32_t>(base));
    const unsigned shift = 8 * static_cast<unsigned>(first.digits - 3);
    const auto digit = static_cast<unsigned>(base >> 8) & 15;
    ChunkOffsets offsets{};
    for (unsigned i = 0; i < ChunkOffsets::kPieces; ++i) {
        const std::uint64_t character = static_cast<unsigned char>("0123456789abcdef"[digit + i]);
        offsets.text[i] = (first.text & ~(std::uint64_t{0xff} << shift)) | character << shift;
    }
    offsets.digits = first.digits;
    return offsets;
}

// Prints the run that the byte at `end` closes if it holds at least
// `minimum` bytes, each of its steps checked; then makes room for `more` lines.
// Its line is written whole, after the pending lines are drained if it does
// not fit, unless it is longer than the sink's buffer.
inline bool printRunAt(const unsigned char* bytes, std::int64_t n, std::int64_t minimum,
                       std::uint32_t end, std::uint32_t origin, std::size_t more, Sink& out,
                       LineCursor& cursor, hex_offset::HexBlock& hex) {
    const std::uint32_t start = runStart(bytes, end);
    const std::uint32_t length = end - start;
    if (length < minimum) {
        return true;
    }
    const std::size_t room = std::size_t{length} + kLongestNumericLine;
    if (room > static_cast<std::size_t>(cursor.end - cursor.at) && room <= out.capacity) {
        endLines(out, cursor);
        makeRoom(out);
        cursor = beginLines(out);
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes + start), length);
    const bool roomy = start + std::int64_t{kShortText} <= n;
    return putTextLine(out, cursor, hex, origin + start, text, roomy ? kShortText : length) &&
           roomForLines(out, cursor, more);
}

// A chunk's lines all fit in the room that is made for them at once.
static_assert(ChunkRuns::kMost * kLongestNumericLine <= kSinkCapacity);

// Prints a chunk's runs, "%04x: %s\n" each, written from the data. Room for
// all of them as short lines is made once: a short run's line takes no more
// than a numeric line's room, with its text copied in one fixed-size piece.
// In a `Fast` chunk every run found is at least minstrlen long, and 32 bytes
// lie before each end and after the chunk; its short runs that start in the
// chunk are written with none of the checks, every other run by printRunAt.
// The lines' offsets are origin + the runs' (origin + the chunk's base, a
// multiple of the chunk's size, in a `Fast` chunk).
template <bool Fast>
bool printChunk(const unsigned char* bytes, std::int64_t n, std::int64_t minimum,
                const ChunkRuns& runs, std::uint32_t origin, Sink& out, LineCursor& cursor,
                hex_offset::HexBlock& hex) {
    const int count = runs.count;
    if (count == 0) {
        return true;
    }
    if (!roomForLines(out, cursor, static_cast<std::size_t>(count))) {
        return false;
    }
    // Always inlined: out of line, a lambda of a function of a header is defined
    // outside the copy's namespace for the linker.
    const auto more = [&](int i) __attribute__((always_inline)) {
        return static_cast<std::size_t>(count - i - 1);
    };
    if (!Fast) {
        for (int i = 0; i < count; ++i) {
            if (!printRunAt(bytes, n, minimum, runs.ends[i], origin, more(i), out, cursor, hex)) {
                return false;
            }
        }
        return true;
    }
    const ChunkOffsets offsets = chunkOffsets(origin + runs.base);
    const auto base = static_cast<std::uint32_t>(runs.base);
    // Held here: the stores of the lines could alias the cursor.
    char* line = cursor.at;
    // The runs' lengths first, in a loop of loads alone: among the stores of
    // the lines they took longer.
    std::uint32_t lengths[ChunkRuns::kMost];
    for (int i = 0; i < count; ++i) {
        lengths[i] = printableBefore(bytes, runs.ends[i]);
    }
    // Only the chunk's first run can start before the chunk.
    const auto print = [&](int i, bool first) __attribute__((always_inline)) {
        const std::uint32_t end = runs.ends[i];
        const std::uint32_t length = lengths[i];
        const std::uint32_t start = end - length;
        if (length >= kShortText || (first && start < base)) [[unlikely]] {
            cursor.at = line;
            const bool printed =
                printRunAt(bytes, n, minimum, end, origin, more(i), out, cursor, hex);
            line = cursor.at;
            return printed;
        }
        static_assert(kLongestNumericLine >= 10 + kShortText);
        const std::uint32_t offset = origin + start;
        std::memcpy(line, &offsets.text[(offset >> 8) % ChunkOffsets::kPieces], 8);
        std::memcpy(line + offsets.digits - 2, kLowDigits.data() + 4 * (offset & 0xff), 4);
        char* const text = line + offsets.digits + 2;
        std::memcpy(text, bytes + start, kShortText);
        text[length] = '\n';
        line = text + length + 1;
        return true;
    };
    bool printed = print(0, true);
    for (int i = 1; i < count && printed; ++i) {
        printed = print(i, false);
    }
    cursor.at = line;
    return printed;
}

}  // namespace TOVRAKEL_COPY
