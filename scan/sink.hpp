// The one output path of the tool: a fixed buffer drained into a file
// descriptor, or into a string when tests capture the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
// "%04x: %d\n"
void writeIntLine(Sink& out, std::uint32_t offset, std::int32_t value);
// "%04x: %f\n"
void writeRealLine(Sink& out, std::uint32_t offset, double value);
// "%04x: %s\n" with the text taken as it stands, whatever bytes it holds.
void writeTextLine(Sink& out, std::uint32_t offset, std::string_view text);
