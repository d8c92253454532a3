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

inline char* reserveLine(Sink& out) {
    if (kSinkCapacity - out.used < kLongestNumericLine) {
        flushSink(out);
    }
    return out.buffer + out.used;
}

inline void commitLine(Sink& out, const char* end) {
    out.used = static_cast<std::size_t>(end - out.buffer);
}

// "%04x: %d\n"
inline void writeIntLine(Sink& out, std::uint32_t offset, std::int32_t value) {
    using namespace line_format;
    char* at = putOffset(reserveLine(out), out.hex, offset);
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint32_t negative = bits >> 31;
    // The sign is written always and kept only when set, which costs no branch.
    *at = '-';
    at += negative;
    at = putUnsigned(at, negative != 0 ? 0u - bits : bits);
    *at++ = '\n';
    commitLine(out, at);
}

// "%04x: %f\n"; the value must be finite with a magnitude below 2^32.
inline void writeRealLine(Sink& out, std::uint32_t offset, double value) {
    using namespace line_format;
    char* at = putReal(putOffset(reserveLine(out), out.hex, offset), value);
    *at++ = '\n';
    commitLine(out, at);
}

// "%04x: %s\n" with the text taken as it stands, whatever bytes it holds.
inline void writeTextLine(Sink& out, std::uint32_t offset, std::string_view text) {
    char* at = line_format::putOffset(reserveLine(out), out.hex, offset);
    if (text.size() + 12 < kSinkCapacity - out.used) {
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '\n';
        commitLine(out, at + text.size() + 1);
        return;
    }
    commitLine(out, at);
    writeText(out, text);
    writeText(out, "\n");
}
