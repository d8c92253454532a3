// The one output path of the tool: a fixed buffer drained into a file
// descriptor, or into a string when tests capture the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "scan/line_format.hpp"

inline constexpr std::size_t kSinkCapacity = std::size_t{1} << 16;

enum class SinkState {
    open,
    failed,  // a write failed; `error` holds its errno
    closed,  // the reader went away (EPIPE); the rest of the output is unwanted
};

struct Sink {
    int fd = -1;
    std::string* capture = nullptr;
    SinkState state = SinkState::open;
    int error = 0;
    std::size_t used = 0;
    line_format::HexBlock hex;  // the digits of the offsets near the last one written
    char buffer[kSinkCapacity];
};

Sink fdSink(int fd);
Sink memorySink(std::string& capture);

// Once the sink is no longer open every write is dropped, so callers may stop early.
inline bool sinkOpen(const Sink& out) {
    return out.state == SinkState::open;
}

void flushSink(Sink& out);

void writeText(Sink& out, std::string_view text);
// Room for the longest numeric line, "ffffffff: -2147483648.000000\n", and
// for the bytes that the line writers copy past its end.
inline constexpr std::size_t kLongestNumericLine = 48;

// Where a scan writes its lines: a copy of the sink's write position that
// stays in registers between lines, handed back to the sink to flush it.
struct LineCursor {
    char* at;
    line_format::HexBlock hex;
};

inline LineCursor beginLines(Sink& out) {
    return {out.buffer + out.used, out.hex};
}

inline void endLines(Sink& out, const LineCursor& cursor) {
    out.used = static_cast<std::size_t>(cursor.at - out.buffer);
    out.hex = cursor.hex;
}

// Makes room for `lines` numeric lines. False once the sink is no longer
// open: the rest of the output is unwanted and the scan may stop.
inline bool roomForLines(Sink& out, LineCursor& cursor, std::size_t lines = 1) {
    if (cursor.at > out.buffer + (kSinkCapacity - lines * kLongestNumericLine)) {
        endLines(out, cursor);
        flushSink(out);
        cursor.at = out.buffer;
        return sinkOpen(out);
    }
    return true;
}

// Text this short is copied in one fixed-size piece when that many bytes can
// be read at the text.
inline constexpr std::size_t kShortText = 32;

// "%04x: %s\n" with the text taken as it stands, whatever bytes it holds;
// `readable` bytes (at least the text's) can be read at text.data().
inline bool putTextLine(Sink& out, LineCursor& cursor, std::uint32_t offset, std::string_view text,
                        std::size_t readable) {
    if (!roomForLines(out, cursor)) {
        return false;
    }
    char* at = line_format::putOffset(cursor.at, cursor.hex, offset);
    if (text.size() < kShortText && readable >= kShortText) {
        // The room for a numeric line holds the copy and the line feed after the text.
        static_assert(kLongestNumericLine >= 10 + kShortText);
        std::memcpy(at, text.data(), kShortText);
        at[text.size()] = '\n';
        cursor.at = at + text.size() + 1;
        return true;
    }
    if (text.size() < static_cast<std::size_t>(out.buffer + kSinkCapacity - at)) {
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

// One line, for callers that write few.
inline void writeTextLine(Sink& out, std::uint32_t offset, std::string_view text) {
    LineCursor cursor = beginLines(out);
    putTextLine(out, cursor, offset, text, text.size());
    endLines(out, cursor);
}
