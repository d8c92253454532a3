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
// for the few bytes that the digit writers scribble past their end.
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

// Makes room for one numeric line. False once the sink is no longer open:
// the rest of the output is unwanted and the scan may stop.
inline bool roomForLine(Sink& out, LineCursor& cursor) {
    if (cursor.at > out.buffer + (kSinkCapacity - kLongestNumericLine)) {
        endLines(out, cursor);
        flushSink(out);
        cursor.at = out.buffer;
        return sinkOpen(out);
    }
    return true;
}

// "%04x: %d\n"
inline bool putIntLine(Sink& out, LineCursor& cursor, std::uint32_t offset, std::int32_t value) {
    using namespace line_format;
    if (!roomForLine(out, cursor)) {
        return false;
    }
    char* at = putOffset(cursor.at, cursor.hex, offset);
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint32_t negative = bits >> 31;
    // The sign is written always and kept only when set, which costs no branch.
    *at = '-';
    at += negative;
    at = putUnsigned(at, negative != 0 ? 0u - bits : bits);
    *at = '\n';
    cursor.at = at + 1;
    return true;
}

// "%04x: %f\n"; the value must be finite with a magnitude below 2^32. Real
// is float or double; a float prints as the double that holds it exactly.
template <typename Real>
inline bool putRealLine(Sink& out, LineCursor& cursor, std::uint32_t offset, Real value) {
    using namespace line_format;
    if (!roomForLine(out, cursor)) {
        return false;
    }
    char* at = putReal(putOffset(cursor.at, cursor.hex, offset), value);
    *at = '\n';
    cursor.at = at + 1;
    return true;
}

// "%04x: %s\n" with the text taken as it stands, whatever bytes it holds.
inline bool putTextLine(Sink& out, LineCursor& cursor, std::uint32_t offset,
                        std::string_view text) {
    if (!roomForLine(out, cursor)) {
        return false;
    }
    char* at = line_format::putOffset(cursor.at, cursor.hex, offset);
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

// One line each, for callers that write few.
inline void writeIntLine(Sink& out, std::uint32_t offset, std::int32_t value) {
    LineCursor cursor = beginLines(out);
    putIntLine(out, cursor, offset, value);
    endLines(out, cursor);
}

template <typename Real>
inline void writeRealLine(Sink& out, std::uint32_t offset, Real value) {
    LineCursor cursor = beginLines(out);
    putRealLine(out, cursor, offset, value);
    endLines(out, cursor);
}

inline void writeTextLine(Sink& out, std::uint32_t offset, std::string_view text) {
    LineCursor cursor = beginLines(out);
    putTextLine(out, cursor, offset, text);
    endLines(out, cursor);
}
