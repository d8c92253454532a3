// The tool's standard output: a small buffer for its messages and the
// "Processing" line, drained into a file descriptor together with the
// report's pieces, each "\n" written as the platform's line end.
#pragma once

#include <cstddef>
#include <string_view>

// Room for the messages and the short reports, which then take one write.
inline constexpr std::size_t kOutputCapacity = std::size_t{1} << 12;

enum class OutputState {
    open,
    failed,  // a write failed; `error` holds its errno
    closed,  // the reader went away (EPIPE); the rest of the output is unwanted
};

struct Output {
    int fd = -1;
    OutputState state = OutputState::open;
    int error = 0;
    std::size_t used = 0;
    char buffer[kOutputCapacity];
};

Output fdOutput(int fd);

// Once the output is no longer open every write is dropped.
inline bool outputOpen(const Output& out) {
    return out.state == OutputState::open;
}

// Text that fits is held in the buffer; longer text follows what is held at once.
void writeOutput(Output& out, std::string_view text);
void flushOutput(Output& out);
