// The one output path of the engine: a fixed buffer drained into a callback,
// which may stop the output.
#pragma once

#include <cstddef>
#include <string_view>

#include "scan/dispatch/copy_namespace.hpp"

inline constexpr std::size_t kSinkCapacity = std::size_t{1} << 16;

// Takes the next `size` bytes; a nonzero result stops the output.
using DrainFn = int (*)(void* context, const char* data, std::size_t size);

struct Sink {
    DrainFn drain = nullptr;
    void* context = nullptr;
    int status = 0;  // once nonzero, what drain returned when it stopped the output
    std::size_t used = 0;
    // The pending bytes are held in `buffer`, or in a larger block that the
    // caller lends; `capacity` is the size of the one in use.
    char* block = nullptr;
    std::size_t capacity = kSinkCapacity;
    char buffer[kSinkCapacity];
};

// Outside the copies of the scans: for the interface's functions and the tests.
inline Sink callbackSink(DrainFn drain, void* context) {
    Sink out;
    out.drain = drain;
    out.context = context;
    return out;
}

// Room for more lines: the pending bytes are drained.
void makeRoom(Sink& out);

// Always inlined, as sinkOpen is: the copies of the scans call it too.
[[gnu::always_inline]] inline char* pendingBytes(Sink& out) {
    return out.block != nullptr ? out.block : out.buffer;
}

// Once the output is stopped every write is dropped, so callers may stop
// early. Always inlined: the copies of the scans call it too.
[[gnu::always_inline]] inline bool sinkOpen(const Sink& out) {
    return out.status == 0;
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
    char* end;  // of the sink's pending bytes
};

namespace TOVRAKEL_COPY {

inline LineCursor beginLines(Sink& out) {
    char* const pending = pendingBytes(out);
    return {pending + out.used, pending + out.capacity};
}

inline void endLines(Sink& out, const LineCursor& cursor) {
    out.used = static_cast<std::size_t>(cursor.at - pendingBytes(out));
}

// Makes room for `lines` numeric lines. False once the sink is no longer
// open: the rest of the output is unwanted and the scan may stop.
inline bool roomForLines(Sink& out, LineCursor& cursor, std::size_t lines = 1) {
    if (cursor.at > cursor.end - lines * kLongestNumericLine) {
        endLines(out, cursor);
        makeRoom(out);
        cursor = beginLines(out);
        return sinkOpen(out);
    }
    return true;
}

}  // namespace TOVRAKEL_COPY
