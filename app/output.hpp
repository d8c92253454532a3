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
    bool fitPipeWhenLarge = false;  // see fitPipe
    bool pipe = false;              // the descriptor is a pipe that may be enlarged
    std::size_t drained = 0;        // bytes handed to the descriptor so far
    char buffer[kOutputCapacity];
};

Output fdOutput(int fd);

// Where the output is a pipe, once more than a report buffer's worth (64 KiB)
// has gone out, asks for the largest pipe allowed (up to 1 MiB), into which
// the report then goes in pieces of half of that (kPipePiece): each write
// finds room, and far fewer writes wake the reader. A run whose output is
// short pays nothing for it. Elsewhere, or when it is refused, nothing
// changes.
void fitPipe(Output& out);
inline constexpr std::size_t kPipePiece = std::size_t{1} << 19;

// Once the output is no longer open every write is dropped.
inline bool outputOpen(const Output& out) {
    return out.state == OutputState::open;
}

// Text that fits is held in the buffer; longer text follows what is held at once.
void writeOutput(Output& out, std::string_view text);
void flushOutput(Output& out);
