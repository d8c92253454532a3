#include "app/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <winerror.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#endif

namespace {

// Whether the write that just failed met a pipe whose reader went away.
bool readerLeft() {
#ifdef _WIN32
    // The C runtime reports a pipe being closed (ERROR_NO_DATA) as EINVAL.
    return errno == EPIPE || _doserrno == ERROR_NO_DATA;
#else
    return errno == EPIPE;
#endif
}

void writeAll(Output& out, const char* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        // Here write counts in an unsigned int and answers in an int.
        const int written =
            ::_write(out.fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
#else
        const ssize_t written = ::write(out.fd, data, size);
#endif
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            out.error = errno;
            out.state = readerLeft() ? OutputState::closed : OutputState::failed;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

#ifdef _WIN32
// Each "\n" written as "\r\n", the platform's line end, a piece at a time:
// one write per 32 KiB, where the C runtime's text mode would write a few
// kilobytes at a time, and take up to twice as long.
void writeLines(Output& out, const char* data, std::size_t size) {
    constexpr std::size_t kPiece = std::size_t{1} << 15;
    char lines[2 * kPiece];
    while (size > 0 && outputOpen(out)) {
        const char* const end = data + std::min(size, kPiece);
        size -= static_cast<std::size_t>(end - data);
        char* at = lines;
        while (data < end) {
            const void* feed = std::memchr(data, '\n', static_cast<std::size_t>(end - data));
            const char* const stop = feed == nullptr ? end : static_cast<const char*>(feed);
            std::memcpy(at, data, static_cast<std::size_t>(stop - data));
            at += stop - data;
            data = stop;
            if (data < end) {
                *at++ = '\r';
                *at++ = '\n';
                ++data;
            }
        }
        writeAll(out, lines, static_cast<std::size_t>(at - lines));
    }
}
#endif

void drain(Output& out, const char* data, std::size_t size) {
#ifdef _WIN32
    writeLines(out, data, size);
#else
    writeAll(out, data, size);
#endif
}

}  // namespace

Output fdOutput(int fd) {
#ifdef _WIN32
    // The line ends are written as they are: the descriptor must not change them.
    ::_setmode(fd, _O_BINARY);
#endif
    Output out;
    out.fd = fd;
    return out;
}

void flushOutput(Output& out) {
    if (out.used > 0 && outputOpen(out)) {
        drain(out, out.buffer, out.used);
    }
    out.used = 0;
}

void writeOutput(Output& out, std::string_view text) {
    if (text.size() <= kOutputCapacity - out.used) {
        std::memcpy(out.buffer + out.used, text.data(), text.size());
        out.used += text.size();
        return;
    }
    flushOutput(out);
    if (outputOpen(out)) {
        drain(out, text.data(), text.size());
    }
}
