// The one output path of the tool: a fixed buffer drained into a file
// descriptor, or into a string when tests capture the output.
#pragma once

#include <cstddef>
#include <string_view>

#include "scan/copy_namespace.hpp"

inline constexpr std::size_t kSinkCapacity = std::size_t{1} << 16;

enum class SinkState {
    open,
    failed,  // a write failed; `error` holds its errno
    closed,  // the reader went away (EPIPE); the rest of the output is unwanted
};

struct Sink {
    int fd = -1;
    // Where the output goes instead, when tests capture it: appended to a
    // string by code that only the programs that capture contain, so that the
    // tool itself needs nothing of the C++ runtime's strings.
    void (*capture)(void* into, const char* data, std::size_t size) = nullptr;
    void* captureInto = nullptr;
    SinkState state = SinkState::open;
    int error = 0;
    std::size_t used = 0;
    char buffer[kSinkCapacity];
};

Sink fdSink(int fd);

// Once the sink is no longer open every write is dropped, so callers may stop
// early. Always inlined: the copies of the scans call it too.
[[gnu::always_inline]] inline bool sinkOpen(const Sink& out) {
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
};

namespace TOVRAKEL_COPY {

inline LineCursor beginLines(Sink& out) {
    return {out.buffer + out.used};
}

inline void endLines(Sink& out, const LineCursor& cursor) {
    out.used = static_cast<std::size_t>(cursor.at - out.buffer);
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

}  // namespace TOVRAKEL_COPY
