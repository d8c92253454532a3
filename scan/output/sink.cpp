#include "scan/output/sink.hpp"

#include <algorithm>
#include <cstring>

namespace {

void drain(Sink& out, const char* data, std::size_t size) {
    out.status = out.drain(out.context, data, size);
}

}  // namespace

void makeRoom(Sink& out) {
    flushSink(out);
}

void flushSink(Sink& out) {
    if (out.used > 0 && sinkOpen(out)) {
        drain(out, pendingBytes(out), out.used);
    }
    out.used = 0;
}

void writeText(Sink& out, std::string_view text) {
    if (text.size() > out.capacity - out.used) {
        flushSink(out);
        if (text.size() >= out.capacity) {
            // Passed on as it stands, in pieces no larger than the buffer.
            for (std::size_t at = 0; at < text.size() && sinkOpen(out); at += out.capacity) {
                drain(out, text.data() + at, std::min(out.capacity, text.size() - at));
            }
            return;
        }
    }
    std::memcpy(pendingBytes(out) + out.used, text.data(), text.size());
    out.used += text.size();
}
