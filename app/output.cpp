#include "app/output.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#ifndef _WIN32
#include <poll.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <winerror.h>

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

// Whether a write refused for now (EAGAIN: standard output was left
// non-blocking by whoever shares it, and is full) may be tried again: once the
// descriptor takes more, or a signal cut the wait short.
bool waitUntilWritable(int fd) {
#ifdef _WIN32
    (void)fd;
    return false;
#else
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        return false;
    }
    pollfd wait{fd, POLLOUT, 0};
    return ::poll(&wait, 1, -1) >= 0 || errno == EINTR;
#endif
}

// What was asked goes on being written after a write took a part of it or was
// interrupted; only a failure ends it.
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
            if (errno == EINTR || waitUntilWritable(out.fd)) {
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

#if defined(__linux__)
// Output beyond this much fits the pipe to it.
constexpr std::size_t kLargeOutput = std::size_t{1} << 16;

// Beyond 1 MiB a pipe was measured to make its writer slower, not faster.
constexpr int kLargestPipe = 1 << 20;

// The largest pipe that an unprivileged process may ask for, at most
// kLargestPipe; 0 when it cannot be read. A privileged process may ask
// for more, and is kept to the same bound.
int pipeMaxSize() {
    const int fd = ::open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[24];
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    int value = 0;
    for (ssize_t i = 0; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min(kLargestPipe, value * 10 + (text[i] - '0'));
    }
    return value;
}

// Asks for the largest pipe allowed for the pipe at `fd`.
void enlargePipe(int fd) {
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    const int wanted = pipeMaxSize();
    if (size > 0 && size < wanted) {
        // A refusal (the user's pipes already hold their share) keeps the pipe as it is.
        ::fcntl(fd, F_SETPIPE_SZ, wanted);
    }
}
#endif

void drain(Output& out, const char* data, std::size_t size) {
#if defined(__linux__)
    if (out.fitPipeWhenLarge && out.drained + size > kLargeOutput) {
        out.fitPipeWhenLarge = false;
        enlargePipe(out.fd);
    }
#endif
    out.drained += size;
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

void fitPipe(Output& out) {
#if defined(__linux__)
    struct stat status;
    out.pipe = ::fstat(out.fd, &status) == 0 && S_ISFIFO(status.st_mode);
    out.fitPipeWhenLarge = out.pipe;
#else
    (void)out;
#endif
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
