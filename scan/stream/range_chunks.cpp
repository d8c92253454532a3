// One chunk of a range through a scanner of its own, and the whole range
// by the calling thread alone.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "scan/stream/file_input.hpp"
#include "scan/stream/range_job.hpp"
#include "scan/stream/stream_scanner.hpp"

namespace range_detail {

// ---- One chunk through one scanner ----

unsigned char* readInto(unsigned char* buffer, std::uint64_t at) {
    const std::size_t intoPage = reinterpret_cast<std::uintptr_t>(buffer) % kPage;
    return buffer + (kPage - intoPage) % kPage + static_cast<std::size_t>(at % kPage);
}

namespace {

// Memory fed in pieces, for the progress calls between them: each find's
// bytes pointed into the memory, as when it is fed whole (a run that spans
// pieces has none from the scanner).
struct InMemory {
    const unsigned char* data;
    tovrakel_match_fn onMatch;
    void* context;
};

int matchInMemory(void* context, const tovrakel_match* match) {
    const InMemory& memory = *static_cast<const InMemory*>(context);
    tovrakel_match moved;
    copyMatch(moved, *match);
    moved.bytes = memory.data + match->offset;
    return memory.onMatch(memory.context, &moved);
}

}  // namespace

// Scans [lo, hi) of the source: TOVRAKEL_OK, a callback's value, or a status
// (errno set for a failed read).
int scanChunk(const Job& job, const ChunkScan& chunk) {
    const std::uint64_t base = chunk.lo > 0 ? chunk.lo - 1 : 0;
    const ScannerWindow window{chunk.lo, chunk.hi};
    // A file, or memory with progress to tell, is fed in pieces.
    const bool inPieces = job.source.file != nullptr || chunk.onProgress != nullptr;
    InMemory memory{job.source.data, chunk.onMatch, chunk.context};
    const bool wrapped = job.source.file == nullptr && inPieces;
    tovrakel_scanner* scanner =
        chunk.onText != nullptr
            ? newTextScanner(job.settings, base, window, job.copy, chunk.onText, chunk.context)
            : newMatchScanner(job.settings, base, window, job.copy,
                              wrapped ? matchInMemory : chunk.onMatch,
                              wrapped ? &memory : chunk.context);
    if (scanner == nullptr) {
        return TOVRAKEL_ERROR_NO_MEMORY;
    }
    const Source& source = job.source;
    std::uint64_t at = base;
    std::size_t step = kFirstStepPastEnd;
    int status = TOVRAKEL_OK;
    for (;;) {
        // Finishing where the data goes on is sound once nothing below hi is
        // pending: finish then hands nothing over but the text's last lines.
        if (at >= source.size || (at >= chunk.hi && scannerLowestPending(scanner) >= chunk.hi)) {
            status = tovrakel_scanner_finish(scanner);
            break;
        }
        std::uint64_t n = 0;
        if (at < chunk.hi) {
            n = chunk.hi - at;
            if (inPieces && n > job.pieceBytes) {
                n = job.pieceBytes;
            }
        } else {
            n = step < job.pieceBytes ? step : job.pieceBytes;
            step = step < job.pieceBytes ? step * 2 : step;
        }
        if (n > source.size - at) {
            n = source.size - at;
        }
        const unsigned char* bytes = nullptr;
        if (source.file == nullptr) {
            bytes = source.data + at;
        } else {
            unsigned char* into = readInto(chunk.buffer, at);
            bytes = into;
            status = readAt(*source.file, at, into, static_cast<std::size_t>(n));
            if (status != TOVRAKEL_OK) {
                break;
            }
        }
        status = tovrakel_scanner_feed(scanner, bytes, static_cast<std::size_t>(n));
        at += n;
        if (status != TOVRAKEL_OK || job.stop.load(std::memory_order_relaxed) != 0) {
            break;
        }
        if (chunk.onProgress != nullptr) {
            // Every find below the lowest pending, and below the bytes fed, is handed over.
            std::uint64_t reached = scannerLowestPending(scanner);
            reached = reached < at ? reached : at;
            reached = reached < chunk.hi ? reached : chunk.hi;
            status = chunk.onProgress(chunk.context, reached > chunk.lo ? reached : chunk.lo);
            if (status != TOVRAKEL_OK) {
                break;
            }
        }
    }
    const int error = errno;
    tovrakel_scanner_free(scanner);
    errno = error;
    return status;
}

// ---- The calling thread alone ----

// A copy of a match, field by field: the scanner has just stored them so,
// and wider loads of them would wait for those stores (a copy by two 16-byte
// loads took a third of a default scan's time).
void copyMatch(tovrakel_match& into, const tovrakel_match& from) {
    into.section = from.section;
    into.offset = from.offset;
    into.length = from.length;
    into.int_value = from.int_value;
    into.real_value = from.real_value;
    into.bytes = from.bytes;
}

// Memory is fed in one piece up to the range's end, which is the data's (in
// pieces when progress is told): every run's bytes are in it, and the
// scanner's finds go to the caller as they are.
int scanAlone(const Job& job) {
    ChunkScan chunk{job.start,   job.end, job.onMatch,   job.onText,
                    job.context, nullptr, job.onProgress};
    if (job.source.file != nullptr) {
        chunk.buffer = static_cast<unsigned char*>(std::malloc(readBufferBytes(job.pieceBytes)));
        if (chunk.buffer == nullptr) {
            return TOVRAKEL_ERROR_NO_MEMORY;
        }
    }
    const int status = scanChunk(job, chunk);
    const int error = errno;
    std::free(chunk.buffer);
    errno = error;
    return status;
}

}  // namespace range_detail
