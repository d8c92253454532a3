#include "scan/sink.hpp"

#include <algorithm>
#include <cstring>

namespace {

void drain(Sink& out, const char* data, std::size_t size) {
    out.status = out.drain(out.context, data, size);
}

}  // namespace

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
            // Passed on as it stands, in pieces no larger than the buffer.
            for (std::size_t at = 0; at < text.size() && sinkOpen(out); at += kSinkCapacity) {
                drain(out, text.data() + at, std::min(kSinkCapacity, text.size() - at));
            }
            return;
        }
    }
    std::memcpy(out.buffer + out.used, text.data(), text.size());
    out.used += text.size();
}
