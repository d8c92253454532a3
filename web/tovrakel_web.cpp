// The entry points of the WebAssembly module that the page's worker calls: the
// report of a buffer in the module's memory, handed to JavaScript in large
// chunks, each with its count of line ends and the line starts that the page
// pages by; and the finds, packed as records, for the tests.
#include <emscripten/emscripten.h>
#include <tovrakel/tovrakel.h>
#include <wasm_simd128.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Calls Module.onChunk(bytes, count, section, lineEnds, marks, markCount,
// lastOffset); a nonzero answer stops the report.
EM_JS(int, webEmit,
      (const char* bytes, std::size_t count, int section, double lineEnds, const double* marks,
       int markCount, double lastOffset),
      { return Module["onChunk"](bytes, count, section, lineEnds, marks, markCount, lastOffset); });

namespace {

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
// Every kMarkEvery-th line start is handed over as a mark, so that the page can
// find any line of the report by reading from the mark before it.
constexpr std::uint32_t kMarkEvery = 256;
constexpr int kMaxMarks = static_cast<int>(kChunkSize / 2 / kMarkEvery) + 2;
constexpr std::size_t kFindHeader = 24;
// Longer than any numeric line, "ffffffff: -2147483648.000000\n".
constexpr std::size_t kLongestLine = 64;

struct Chunks {
    char* bytes;
    std::size_t used;
    int section;
    double lineEnds;  // of the output so far
    double written;   // bytes of the output so far, this chunk excluded
    // Added to the offset of every line (a scan of bytes that start there),
    // whose first `dropLines` lines (its header) are left out.
    std::uint32_t base;
    int dropLines;
    // The start of a line that the next piece of the report ends.
    std::size_t carryUsed;
    char carry[kLongestLine];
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

// The offset at the front of a line and the count of its hex digits.
struct LineHead {
    std::uint64_t offset;
    std::size_t digits;
};

LineHead lineHead(const char* line, std::size_t length) {
    LineHead head{0, 0};
    for (; head.digits < length; ++head.digits) {
        const char c = line[head.digits];
        if (c >= '0' && c <= '9') {
            head.offset = head.offset * 16 + static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            head.offset = head.offset * 16 + static_cast<std::uint64_t>(c - 'a' + 10);
        } else {
            break;
        }
    }
    return head;
}

// The offset at the front of the chunk's last whole line, or -1.
double lastOffset(const char* bytes, std::size_t count) {
    std::size_t end = count;
    while (end > 0 && bytes[end - 1] != '\n') {
        --end;
    }
    if (end == 0) {
        return -1;
    }
    std::size_t start = end - 1;
    while (start > 0 && bytes[start - 1] != '\n') {
        --start;
    }
    const LineHead head = lineHead(bytes + start, end - start);
    return head.digits > 0 && bytes[start + head.digits] == ':' ? static_cast<double>(head.offset)
                                                                : -1;
}

int flushChunk(Chunks& chunks) {
    if (chunks.used == 0) {
        return 0;
    }
    const int markCount = countLines(chunks);
    const int stop = webEmit(chunks.bytes, chunks.used, chunks.section, chunks.lineEnds,
                             chunks.marks, markCount, lastOffset(chunks.bytes, chunks.used));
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
    chunks->base = 0;
    chunks->dropLines = 0;
    chunks->carryUsed = 0;
    return chunks;
}

void closeChunks(Chunks* chunks) {
    if (chunks != nullptr) {
        std::free(chunks->bytes);
        std::free(chunks);
    }
}

// Writes the offset in hex, at least four digits as every offset of the
// report; the count written.
std::size_t putOffset(char* out, std::uint64_t offset) {
    std::size_t count = 4;
    while (count < 16 && (offset >> (4 * count)) != 0) {
        ++count;
    }
    for (std::size_t i = count; i > 0; --i, offset >>= 4) {
        out[i - 1] = "0123456789abcdef"[offset & 15];
    }
    return count;
}

// Appends a whole line, its offset raised by chunks.base.
void putShifted(Chunks& chunks, const char* line, std::size_t length) {
    const LineHead head = lineHead(line, length);
    char* const out = chunks.bytes + chunks.used;
    const std::size_t count = putOffset(out, head.offset + chunks.base);
    std::memcpy(out + count, line + head.digits, length - head.digits);
    chunks.used += count + length - head.digits;
}

// putShifted for a line with kLongestLine bytes or more after its start: the
// rest of the line, at most 32 bytes, is found and moved as two vectors. The
// count of bytes taken, 0 for a line that is not numeric.
std::size_t putShiftedQuickly(Chunks& chunks, const char* line) {
    const LineHead head = lineHead(line, 16);
    const char* const rest = line + head.digits;
    const v128_t low = wasm_v128_load(rest);
    const v128_t high = wasm_v128_load(rest + 16);
    const v128_t feed = wasm_i8x16_splat('\n');
    const auto ends = static_cast<std::uint32_t>(wasm_i8x16_bitmask(wasm_i8x16_eq(low, feed))) |
                      static_cast<std::uint32_t>(wasm_i8x16_bitmask(wasm_i8x16_eq(high, feed)))
                          << 16;
    if (ends == 0) {
        return 0;  // not a numeric line
    }
    const std::size_t length = static_cast<std::size_t>(__builtin_ctz(ends)) + 1;
    char* const out = chunks.bytes + chunks.used;
    const std::size_t count = putOffset(out, head.offset + chunks.base);
    wasm_v128_store(out + count, low);
    wasm_v128_store(out + count + 16, high);
    chunks.used += count + length;
    return head.digits + length;
}

// collect for the report of bytes that start at chunks.base: each line's
// offset raised by it, the header left out.
int collectShifted(void* context, const char* bytes, std::size_t count) {
    Chunks& chunks = *static_cast<Chunks*>(context);
    std::size_t at = 0;
    while (at < count) {
        if (kChunkSize - chunks.used < kLongestLine) {
            if (const int stop = flushChunk(chunks)) {
                return stop;
            }
        }
        if (chunks.dropLines == 0 && chunks.carryUsed == 0 && count - at >= kLongestLine) {
            const std::size_t taken = putShiftedQuickly(chunks, bytes + at);
            if (taken == 0) {
                return -1;
            }
            at += taken;
            continue;
        }
        const void* feed = std::memchr(bytes + at, '\n', count - at);
        const std::size_t end =
            feed == nullptr ? count
                            : static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) + 1;
        const char* line = bytes + at;
        std::size_t length = end - at;
        if (chunks.carryUsed > 0 || feed == nullptr) {
            if (chunks.carryUsed + length > kLongestLine) {
                return -1;  // no line of a numeric section is this long
            }
            std::memcpy(chunks.carry + chunks.carryUsed, line, length);
            chunks.carryUsed += length;
            if (feed == nullptr) {
                return 0;
            }
            line = chunks.carry;
            length = chunks.carryUsed;
            chunks.carryUsed = 0;
        }
        at = end;
        if (chunks.dropLines > 0) {
            --chunks.dropLines;
        } else {
            putShifted(chunks, line, length);
        }
    }
    return 0;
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

// The report of the selected sections (bits 1 INT, 2 FLOAT, 4 DOUBLE, 8
// STRINGS), one section at a time so that each chunk belongs to one. 0 when
// done, -1 without memory, else the nonzero answer that stopped it.
// The report follows `bytesBefore` bytes that hold `linesBefore` line ends,
// which the marks count in. With `base` above 0 the data are the file's bytes
// from that offset on, and the report is the part of each numeric section
// that they give: the lines' offsets raised by base, the headers left out.
EMSCRIPTEN_KEEPALIVE int web_report(const unsigned char* data, std::size_t n, int sections,
                                    int swap, std::int32_t align, std::int32_t min,
                                    std::int32_t max, std::int32_t minstrlen, double smallfloat,
                                    double bytesBefore, double linesBefore, std::uint32_t base) {
    Chunks* chunks = openChunks();
    int status = chunks == nullptr ? -1 : 0;
    if (status == 0) {
        chunks->written = bytesBefore;
        chunks->lineEnds = linesBefore;
        chunks->base = base;
    }
    for (int section = 0; section < 4 && status == 0; ++section) {
        if ((sections & (1 << section)) == 0) {
            continue;
        }
        chunks->section = section;
        chunks->dropLines = base > 0 ? 2 : 0;
        const tovrakel_settings settings =
            settingsOf(1 << section, swap, align, min, max, minstrlen, smallfloat);
        status = tovrakel_report(data, n, &settings, base > 0 ? collectShifted : collect, chunks);
        if (status == 0) {
            status = flushChunk(*chunks);
        }
    }
    closeChunks(chunks);
    return status;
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
