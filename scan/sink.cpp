#include "scan/sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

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
