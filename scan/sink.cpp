#include "scan/sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Longest numeric line: eight hex digits, ": ", "-2147483647.000000", "\n".
constexpr std::size_t kLongestNumericLine = 32;

void drain(Sink& out, const char* data, std::size_t size) {
    if (out.capture != nullptr) {
        out.capture->append(data, size);
        return;
    }
    while (size > 0) {
        const ssize_t written = ::write(out.fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            out.error = errno;
            out.state = errno == EPIPE ? SinkState::closed : SinkState::failed;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

char* reserve(Sink& out, std::size_t size) {
    if (kSinkCapacity - out.used < size) {
        flushSink(out);
    }
    return out.buffer + out.used;
}

char* putOffset(char* at, std::uint32_t offset) {
    static constexpr char kHex[] = "0123456789abcdef";
    int digits = 4;
    while (digits < 8 && (offset >> (4 * digits)) != 0) {
        ++digits;
    }
    for (int i = digits - 1; i >= 0; --i) {
        *at++ = kHex[(offset >> (4 * i)) & 0xf];
    }
    *at++ = ':';
    *at++ = ' ';
    return at;
}

char* putInt(char* at, std::int32_t value) {
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        *at++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at;
}

void commit(Sink& out, const char* end) {
    out.used = static_cast<std::size_t>(end - out.buffer);
}

}  // namespace

Sink fdSink(int fd) {
    Sink out;
    out.fd = fd;
    return out;
}

Sink memorySink(std::string& capture) {
    Sink out;
    out.capture = &capture;
    return out;
}

void flushSink(Sink& out) {
    if (out.used > 0 && sinkOpen(out)) {
        drain(out, out.buffer, out.used);
    }
    out.used = 0;
}

void writeText(Sink& out, std::string_view text) {
    if (!sinkOpen(out)) {
        return;
    }
    if (text.size() > kSinkCapacity - out.used) {
        flushSink(out);
        if (text.size() >= kSinkCapacity) {
            if (sinkOpen(out)) {
                drain(out, text.data(), text.size());
            }
            return;
        }
    }
    std::memcpy(out.buffer + out.used, text.data(), text.size());
    out.used += text.size();
}

void writeIntLine(Sink& out, std::uint32_t offset, std::int32_t value) {
    char* at = putOffset(reserve(out, kLongestNumericLine), offset);
    at = putInt(at, value);
    *at++ = '\n';
    commit(out, at);
}

void writeRealLine(Sink& out, std::uint32_t offset, double value) {
    commit(out, putOffset(reserve(out, kLongestNumericLine), offset));
    // Wide enough for any double, though the scans pass only values below 2^31.
    char text[400];
    const int size = std::snprintf(text, sizeof text, "%f\n", value);
    writeText(out, std::string_view(text, static_cast<std::size_t>(size)));
}

void writeTextLine(Sink& out, std::uint32_t offset, std::string_view text) {
    commit(out, putOffset(reserve(out, kLongestNumericLine), offset));
    writeText(out, text);
    writeText(out, "\n");
}
