// A text scanner's lines: each section's in its own sink, at true offsets,
// widened past 2^32 from the lines that the report's writers write.
#include <bit>
#include <cstring>

#include "scan/numbers/number_lines.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/sink.hpp"
#include "scan/stream/scanner_state.hpp"

namespace scanner_detail {

namespace {

// Room for `size` bytes in a section's sink: its pending lines are drained
// first when they do not fit, so that each piece handed over ends at a line's end.
bool roomFor(Sink& out, std::size_t size) {
    if (size > out.capacity - out.used) {
        flushSink(out);
    }
    return sinkOpen(out);
}

// Where the first line feed lies at or after `at`, which one lies within
// 48 bytes of: eight bytes at a time, the lowest of the bytes that equal it
// (a byte below a borrow is never marked).
const char* lineFeedFrom(const char* at) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    for (;; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const std::uint64_t x = word ^ (ones * '\n');
        const std::uint64_t marks = (x - ones) & ~x & (ones << 7);
        if (marks != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return at + std::countr_zero(marks) / 8;
            } else {
                return at + std::countl_zero(marks) / 8;
            }
        }
    }
}

// The `count` lines that a numeric writer wrote at `lines` (which has room
// for 48 bytes past them) for offsets whose top half is `high` (not 0) and
// whose low halves are `lows`, each "%04x" offset of the low half widened to
// the high half's digits and eight of the low half's.
void widenLines(Sink& out, const char* lines, const std::uint32_t* lows, unsigned count,
                std::uint32_t high) {
    // The high half's digits, then the zeros that pad the low half to eight.
    char prefix[24];
    const std::size_t highCount = baseline_copy::hex_offset::putHighDigits(prefix, high);
    std::memset(prefix + highCount, '0', 8);
    // Each line grows by at most 16 bytes, and its copies run 48 past it.
    if (!roomFor(out, std::size_t{count} * (kLongestNumericLine + 16) + 64)) {
        return;
    }
    char* to = pendingBytes(out) + out.used;
    const char* at = lines;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned digits = baseline_copy::hex_offset::digitCount(lows[k]);
        const char* const lineEnd = lineFeedFrom(at + digits + 3) + 1;
        std::memcpy(to, prefix, 16);
        to += highCount + 8 - digits;
        std::memcpy(to, at, kLongestNumericLine);
        to += lineEnd - at;
        at = lineEnd;
    }
    out.used = static_cast<std::size_t>(to - pendingBytes(out));
}

}  // namespace

int drainSection(void* context, const char* bytes, std::size_t count) {
    auto* const text = static_cast<TextSection*>(context);
    return text->owner->onText(text->owner->context, text->section, bytes, count);
}

// After a write to a section's sink: a stop of its callback stops the scanner.
bool sinkKept(tovrakel_scanner& s, const Sink& out) {
    return keep(s, out.status);
}

// A batch of numeric lines at the true offsets pieceOffset + matches.offsets[k],
// all of which share their top half.
template <typename Bits>
bool putNumbers(tovrakel_scanner& s, int section, const Matches<Bits>& matches,
                std::uint64_t pieceOffset) {
    Matches<Bits>& lines = [&]() -> Matches<Bits>& {
        if constexpr (sizeof(Bits) == 8) {
            return s.batches->wide;
        } else {
            return s.batches->narrow;
        }
    }();
    lines.count = matches.count;
    const auto low = static_cast<std::uint32_t>(pieceOffset);
    for (unsigned k = 0; k < matches.count; ++k) {
        lines.offsets[k] = low + matches.offsets[k];
        lines.bits[k] = matches.bits[k];
    }
    baseline_copy::clearUnusedLanes(lines);
    BatchWriter<Bits> put;
    const unsigned digits =
        baseline_copy::eightDigitsAtMost(s.settings.min, s.settings.max) ? 1 : 0;
    if constexpr (sizeof(Bits) == 8) {
        put = s.scans->doubleLines[digits];
    } else {
        put = section == TOVRAKEL_INT ? s.scans->intLines[digits] : s.scans->floatLines[digits];
    }
    Sink& out = s.texts[section].out;
    const auto high = static_cast<std::uint32_t>(pieceOffset >> 32);
    if (high == 0) {
        put(out, lines);
        return sinkKept(s, out);
    }
    Sink& wide = s.batches->lines;
    wide.used = 0;
    put(wide, lines);
    widenLines(out, pendingBytes(wide), lines.offsets, lines.count, high);
    wide.used = 0;
    return sinkKept(s, out);
}

// A run's line, "%04x: %s\n", at its true offset.
bool putRun(tovrakel_scanner& s, std::uint64_t offset, const unsigned char* text,
            std::uint64_t length) {
    Sink& out = s.texts[TOVRAKEL_STRING].out;
    const auto high = static_cast<std::uint32_t>(offset >> 32);
    const auto low = static_cast<std::uint32_t>(offset);
    char head[32];
    std::size_t headSize;
    if (high == 0) {
        baseline_copy::hex_offset::HexBlock hex;
        // putOffset stores eight bytes of digits whatever their count.
        headSize =
            static_cast<std::size_t>(baseline_copy::hex_offset::putOffset(head, hex, low) - head);
    } else {
        headSize = static_cast<std::size_t>(
            baseline_copy::hex_offset::putWideOffset(head, high, low) - head);
    }
    if (headSize + length + 1 <= out.capacity) {
        // Then the line's size fits in a size_t, which has 32 bits on some targets.
        const auto size = static_cast<std::size_t>(length);
        const std::size_t lineSize = headSize + size + 1;
        if (!roomFor(out, lineSize)) {
            return sinkKept(s, out);
        }
        char* const to = pendingBytes(out) + out.used;
        std::memcpy(to, head, headSize);
        std::memcpy(to + headSize, text, size);
        to[headSize + size] = '\n';
        out.used += lineSize;
        return true;
    }
    writeText(out, {head, headSize});
    writeText(out, {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)});
    writeText(out, "\n");
    return sinkKept(s, out);
}

template bool putNumbers(tovrakel_scanner& s, int section, const Matches<std::uint32_t>& matches,
                         std::uint64_t pieceOffset);
template bool putNumbers(tovrakel_scanner& s, int section, const Matches<std::uint64_t>& matches,
                         std::uint64_t pieceOffset);

}  // namespace scanner_detail
