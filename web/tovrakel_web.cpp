// The entry points of the WebAssembly module that the page's workers call: a
// text scanner over a range of the file, fed the file's bytes in pieces, whose
// lines are handed to JavaScript in large chunks by section, each with its
// count of line ends and the line starts that the page pages by; and the
// finds of a buffer, packed as records, for the tests.
#include <emscripten/emscripten.h>
#include <tovrakel/tovrakel.h>
#include <wasm_simd128.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Calls Module.onChunk(bytes, count, section, lineEnds, marks, markCount); a
// nonzero answer stops the scan.
EM_JS(int, webEmit,
      (const char* bytes, std::size_t count, int section, double lineEnds, const double* marks,
       int markCount),
      { return Module["onChunk"](bytes, count, section, lineEnds, marks, markCount); });

namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
// Every kMarkEvery-th line start is handed over as a mark, so that the page can
// find any line of the report by reading from the mark before it.
constexpr std::uint32_t kMarkEvery = 256;
constexpr int kMaxMarks = static_cast<int>(kChunkSize / 2 / kMarkEvery) + 2;
constexpr std::size_t kFindHeader = 24;
constexpr int kSections = 4;

struct Chunks {
    char* bytes;
    std::size_t used;
    int section;
    double lineEnds;  // of the output so far
    double written;   // bytes of the output so far, this chunk excluded
    double marks[kMaxMarks];
};

// Counts the line ends of a chunk into chunks.lineEnds, and records where each
// line whose number is a multiple of kMarkEvery starts, sixteen bytes at a time.
int countLines(Chunks& chunks) {
    const char* const bytes = chunks.bytes;
    const std::size_t count = chunks.used;
    auto ends = static_cast<std::uint64_t>(chunks.lineEnds);
    int markCount = 0;
    const auto mark = [&](std::size_t after) {
        if (++ends % kMarkEvery == 0 && markCount < kMaxMarks) {
            chunks.marks[markCount++] = chunks.written + static_cast<double>(after);
        }
    };
    const v128_t feed = wasm_i8x16_splat('\n');
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        auto found = static_cast<std::uint32_t>(
            wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(bytes + i), feed)));
        const auto here = static_cast<std::uint32_t>(__builtin_popcount(found));
        if (ends % kMarkEvery + here < kMarkEvery) {
            ends += here;
            continue;
        }
        for (; found != 0; found &= found - 1) {
            mark(i + static_cast<std::size_t>(__builtin_ctz(found)) + 1);
        }
    }
    for (; i < count; ++i) {
        if (bytes[i] == '\n') {
            mark(i + 1);
        }
    }
    chunks.lineEnds = static_cast<double>(ends);
    return markCount;
}

int flushChunk(Chunks& chunks) {
    if (chunks.used == 0) {
        return 0;
    }
    const int markCount = countLines(chunks);
    const int stop = webEmit(chunks.bytes, chunks.used, chunks.section, chunks.lineEnds,
                             chunks.marks, markCount);
    chunks.written += static_cast<double>(chunks.used);
    chunks.used = 0;
    return stop;
}

int collect(void* context, const char* bytes, std::size_t count) {
    Chunks& chunks = *static_cast<Chunks*>(context);
    while (count > 0) {
        if (chunks.used == kChunkSize) {
            if (const int stop = flushChunk(chunks)) {
                return stop;
            }
        }
        const std::size_t room = kChunkSize - chunks.used;
        const std::size_t piece = count < room ? count : room;
        std::memcpy(chunks.bytes + chunks.used, bytes, piece);
        chunks.used += piece;
        bytes += piece;
        count -= piece;
    }
    return 0;
}

Chunks* openChunks() {
    auto* chunks = static_cast<Chunks*>(std::malloc(sizeof(Chunks)));
    char* bytes = static_cast<char*>(std::malloc(kChunkSize));
    if (chunks == nullptr || bytes == nullptr) {
        std::free(chunks);
        std::free(bytes);
        return nullptr;
    }
    chunks->bytes = bytes;
    chunks->used = 0;
    chunks->section = -1;
    chunks->lineEnds = 0;
    chunks->written = 0;
    return chunks;
}

void closeChunks(Chunks* chunks) {
    if (chunks != nullptr) {
        std::free(chunks->bytes);
        std::free(chunks);
    }
}

}  // namespace

struct RangeScan {
    tovrakel_scanner* scanner;
    Chunks* chunks[kSections];
};

namespace {

// The text scanner's lines of one section, into that section's chunk.
int collectLines(void* context, int section, const char* bytes, std::size_t count) {
    return collect(static_cast<RangeScan*>(context)->chunks[section], bytes, count);
}

tovrakel_settings settingsOf(int sections, int swap, std::int32_t align, std::int32_t min,
                             std::int32_t max, std::int32_t minstrlen, double smallfloat) {
    tovrakel_settings settings;
    tovrakel_settings_init(&settings);
    settings.searchint = sections & 1;
    settings.searchfloat = (sections >> 1) & 1;
    settings.searchdouble = (sections >> 2) & 1;
    settings.searchstring = (sections >> 3) & 1;
    settings.swap = swap;
    settings.align = align;
    settings.min = min;
    settings.max = max;
    settings.minstrlen = minstrlen;
    settings.smallfloat = smallfloat;
    return settings;
}

int packFind(void* context, const tovrakel_find* find) {
    unsigned char header[kFindHeader];
    const std::int32_t fields[] = {find->section, static_cast<std::int32_t>(find->offset),
                                   static_cast<std::int32_t>(find->length), find->int_value};
    std::memcpy(header, fields, sizeof fields);
    std::memcpy(header + sizeof fields, &find->real_value, sizeof find->real_value);
    if (const int stop = collect(context, reinterpret_cast<const char*>(header), kFindHeader)) {
        return stop;
    }
    return find->section == TOVRAKEL_STRING ? collect(context, find->text, find->length) : 0;
}

}  // namespace

extern "C" {

// Room for the n bytes to scan (at least 1), or null when memory runs out.
EMSCRIPTEN_KEEPALIVE unsigned char* web_buffer(std::size_t n) {
    return static_cast<unsigned char*>(std::malloc(n == 0 ? 1 : n));
}

EMSCRIPTEN_KEEPALIVE void web_release(void* buffer) {
    std::free(buffer);
}

EMSCRIPTEN_KEEPALIVE void web_range_close(RangeScan* scan) {
    if (scan != nullptr) {
        tovrakel_scanner_free(scan->scanner);
        for (Chunks* chunks : scan->chunks) {
            closeChunks(chunks);
        }
        std::free(scan);
    }
}

// A text scanner of the true offsets [start, end) of a stream whose next
// byte fed lies at `base` (start - 1, or start when it is 0), with a chunk
// of lines for each section; null without memory. Offsets come as doubles,
// exact below 2^53.
EMSCRIPTEN_KEEPALIVE RangeScan* web_range_open(int sections, int swap, std::int32_t align,
                                               std::int32_t min, std::int32_t max,
                                               std::int32_t minstrlen, double smallfloat,
                                               double base, double start, double end) {
    auto* scan = static_cast<RangeScan*>(std::calloc(1, sizeof(RangeScan)));
    if (scan == nullptr) {
        return nullptr;
    }
    bool made = true;
    for (int section = 0; section < kSections; ++section) {
        scan->chunks[section] = openChunks();
        made = made && scan->chunks[section] != nullptr;
        if (made) {
            scan->chunks[section]->section = section;
        }
    }
    const tovrakel_settings settings =
        settingsOf(sections, swap, align, min, max, minstrlen, smallfloat);
    if (made) {
        scan->scanner = tovrakel_scanner_new_text(
            &settings, sizeof settings, static_cast<std::uint64_t>(base), collectLines, scan);
    }
    if (scan->scanner == nullptr ||
        tovrakel_scanner_window(scan->scanner, static_cast<std::uint64_t>(start),
                                static_cast<std::uint64_t>(end)) != TOVRAKEL_OK) {
        web_range_close(scan);
        return nullptr;
    }
    return scan;
}

// Scans the next n bytes at data: 0, or the status that stopped it (the
// page's answer, or the scanner's).
EMSCRIPTEN_KEEPALIVE int web_range_feed(RangeScan* scan, const unsigned char* data, std::size_t n) {
    return tovrakel_scanner_feed(scan->scanner, data, n);
}

// The lowest true offset at which a find may still come (above 2^53 when
// none may).
EMSCRIPTEN_KEEPALIVE double web_range_pending(const RangeScan* scan) {
    return static_cast<double>(tovrakel_scanner_pending(scan->scanner));
}

// Ends the range: the lines that wait, then each section's last chunk.
EMSCRIPTEN_KEEPALIVE int web_range_finish(RangeScan* scan) {
    int status = tovrakel_scanner_finish(scan->scanner);
    for (int section = 0; section < kSections && status == 0; ++section) {
        status = flushChunk(*scan->chunks[section]);
    }
    return status;
}

// The library's default of one setting, for the page's fields: 0 align, 1 min,
// 2 max, 3 minstrlen, 4 smallfloat; NaN for any other.
EMSCRIPTEN_KEEPALIVE double web_default(int which) {
    tovrakel_settings settings;
    tovrakel_settings_init(&settings);
    const double values[] = {static_cast<double>(settings.align), static_cast<double>(settings.min),
                             static_cast<double>(settings.max),
                             static_cast<double>(settings.minstrlen), settings.smallfloat};
    constexpr int kCount = sizeof values / sizeof values[0];
    return which >= 0 && which < kCount ? values[which] : __builtin_nan("");
}

// The finds, as records of section, offset, length and int value (each a
// little-endian int32), the real value (float64) and, for a text run, its bytes.
EMSCRIPTEN_KEEPALIVE int web_finds(const unsigned char* data, std::size_t n, int sections, int swap,
                                   std::int32_t align, std::int32_t min, std::int32_t max,
                                   std::int32_t minstrlen, double smallfloat) {
    Chunks* chunks = openChunks();
    int status = chunks == nullptr ? -1 : 0;
    if (status == 0) {
        const tovrakel_settings settings =
            settingsOf(sections, swap, align, min, max, minstrlen, smallfloat);
        status = tovrakel_find_all(data, n, &settings, packFind, chunks);
        if (status == 0) {
            status = flushChunk(*chunks);
        }
    }
    closeChunks(chunks);
    return status;
}
}
