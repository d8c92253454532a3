// The scanner of a stream (stream_scanner.hpp). Each piece is scanned in
// place by the report's walks for the positions that lie wholly inside it;
// the seam between pieces (the numbers that start in the last width bytes of
// the stream before the piece, the stream's last byte, which only the next
// piece lets be examined, and a run still open) is worked out from a carry
// of the last eight bytes and the open run's length.
#include "scan/stream/stream_scanner.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "scan/interface/c_interface.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/sink.hpp"
#include "scan/output/text_line.hpp"
#include "scan/stream/scanner_state.hpp"
#include "scan/stream/stream_copy.hpp"
#include "scan/strings/printable_mask.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "scan/walk/byte_order.hpp"

namespace {

// Pieces are scanned at most this long, and never across a multiple of 2^32
// of the true offsets: the walks count offsets in 32 bits, and the lines'
// offsets of one piece then share their top half.
constexpr std::uint64_t kLongestPiece = std::uint64_t{1} << 30;

using namespace scanner_detail;
using baseline_copy::isPrintable;

// The smallest true offset at or above `offset` that numbers are read at;
// UINT64_MAX when there is none.
std::uint64_t alignedFrom(std::uint64_t offset, std::int32_t align) {
    if (align <= 1) {
        return align < 0 && offset > 0 ? UINT64_MAX : offset;
    }
    const std::uint64_t rest = offset % static_cast<std::uint64_t>(align);
    if (rest == 0) {
        return offset;
    }
    const std::uint64_t up = static_cast<std::uint64_t>(align) - rest;
    return offset > UINT64_MAX - up ? UINT64_MAX : offset + up;
}

bool selected(const tovrakel_scanner& s, int section) {
    switch (section) {
        case TOVRAKEL_INT: return s.settings.searchint && !s.intBits.empty;
        case TOVRAKEL_FLOAT: return s.settings.searchfloat && !s.floatBits.empty;
        case TOVRAKEL_DOUBLE: return s.settings.searchdouble && !s.doubleBits.empty;
        default: return s.settings.searchstring;
    }
}

bool inWindow(const tovrakel_scanner& s, std::uint64_t offset) {
    return offset >= s.window.lo && offset < s.window.hi;
}

// ---- Handing finds over ----

template <typename Bits>
tovrakel_match numberMatch(int section, std::uint64_t offset, Bits bits,
                           const unsigned char* bytes) {
    tovrakel_match match{section, offset, sizeof(Bits), 0, 0.0, bytes};
    if (section == TOVRAKEL_INT) {
        match.int_value = static_cast<std::int32_t>(bits);
        match.real_value = match.int_value;
    } else if constexpr (sizeof(Bits) == 4) {
        match.real_value = std::bit_cast<float>(bits);
    } else {
        match.real_value = std::bit_cast<double>(bits);
    }
    return match;
}

// A run closed in the stream, at true offset `offset`; `text` holds its
// bytes, or is null when they are not at hand (a match scanner's run that
// began in an earlier piece).
bool handRun(tovrakel_scanner& s, std::uint64_t offset, std::uint64_t length,
             const unsigned char* text) {
    if (length < static_cast<std::uint64_t>(std::max(s.settings.minstrlen, 0)) ||
        !inWindow(s, offset)) {
        return true;
    }
    if (s.texts != nullptr) {
        return putRun(s, offset, text, length);
    }
    const tovrakel_match match{TOVRAKEL_STRING, offset, length, 0, 0.0, text};
    return keep(s, s.onMatch(s.context, &match));
}

// ---- The walks on a piece ----

// What the batch callbacks of a piece's walk need.
struct PieceWalk {
    tovrakel_scanner* scanner;
    int section;
    const unsigned char* bytes;  // the walk's first byte
    std::uint64_t offset;        // its true offset
};

// A text scanner's batch of a piece's walk.
template <typename Bits>
bool pieceBatch(void* context, const Matches<Bits>& matches) {
    const auto& walk = *static_cast<const PieceWalk*>(context);
    return putNumbers(*walk.scanner, walk.section, matches, walk.offset);
}

template <typename Bits, bool Swap>
bool seamNumber(tovrakel_scanner& s, int section, std::uint64_t offset, const unsigned char* at) {
    const Bits bits = baseline_copy::valueCopy<Bits, Swap>(at);
    bool passes;
    if constexpr (sizeof(Bits) == 8) {
        passes = baseline_copy::inRanges(bits, s.doubleBits);
    } else {
        passes = baseline_copy::inRanges(bits, section == TOVRAKEL_INT ? s.intBits : s.floatBits);
    }
    if (!passes) {
        return true;
    }
    if (s.texts != nullptr) {
        Matches<Bits> one;
        one.count = 1;
        one.bits[0] = bits;
        return putNumbers(s, section, one, offset);
    }
    const tovrakel_match match = numberMatch(section, offset, bits, at);
    return keep(s, s.onMatch(s.context, &match));
}

// The numbers of one section that the piece of m bytes at position `start`
// decides: those that begin before it, from the carry, then those wholly
// inside it, by the walk.
template <typename Bits>
bool pieceNumbers(tovrakel_scanner& s, int section, const unsigned char* bytes, std::uint64_t m,
                  std::uint64_t start, const unsigned char* seam, std::uint64_t seamStart) {
    const std::uint64_t width = sizeof(Bits);
    std::uint64_t& next = s.nextNumber[section];
    // Positions below `decided` have their bytes through p + width fed.
    const std::uint64_t fedEnd = start + m;
    if (fedEnd <= width) {
        return true;
    }
    const std::uint64_t decided = fedEnd - width;
    const std::int32_t align = s.settings.align;
    const std::uint64_t step = align > 1 ? static_cast<std::uint64_t>(align) : 1;
    // From the carry: positions below the piece's start (at most eight).
    const std::uint64_t seamEnd = std::min(start, decided);
    for (std::uint64_t offset = alignedFrom(s.base + next, align);
         offset != UINT64_MAX && offset - s.base < seamEnd; offset += step) {
        if (!inWindow(s, offset)) {
            // A negative align reads offset 0 alone: nothing follows it.
            if (offset >= s.window.hi || align < 0) {
                break;
            }
            continue;
        }
        const unsigned char* const at = seam + (offset - s.base - seamStart);
        const bool more = s.settings.swap ? seamNumber<Bits, true>(s, section, offset, at)
                                          : seamNumber<Bits, false>(s, section, offset, at);
        if (!more) {
            return false;
        }
        if (align < 0 || offset > UINT64_MAX - step) {
            break;
        }
    }
    next = std::max(next, decided);
    if (decided <= start) {
        return true;
    }
    // The walk: true offsets from the piece's start (and the window's lo) to
    // the last decided position (and the window's hi).
    const std::uint64_t pieceOffset = s.base + start;
    const std::uint64_t first = alignedFrom(std::max(pieceOffset, s.window.lo), align);
    const std::uint64_t last = std::min(s.base + decided, s.window.hi);  // exclusive
    if (first == UINT64_MAX || first >= last) {
        return true;
    }
    const std::uint64_t skip = first - pieceOffset;
    ScanSettings settings = s.settings;
    // A negative align keeps its meaning: the walk reads at the piece's first
    // byte alone, which is true offset 0.
    settings.align = align == 0 ? 1 : align;
    const InputData input{bytes + skip, static_cast<std::int32_t>(last - first + width)};
    if (s.texts == nullptr) {
        MatchTarget target{s.onMatch, s.context, first, s.window.lo, s.window.hi, 0};
        if constexpr (sizeof(Bits) == 8) {
            s.walks->doubleMatches(input, settings, target);
        } else if (section == TOVRAKEL_INT) {
            s.walks->intMatches(input, settings, target);
        } else {
            s.walks->floatMatches(input, settings, target);
        }
        return keep(s, target.status);
    }
    PieceWalk walk{&s, section, input.bytes, first};
    if constexpr (sizeof(Bits) == 8) {
        s.walks->doubles(input, settings, &pieceBatch<std::uint64_t>, &walk);
    } else if (section == TOVRAKEL_INT) {
        s.walks->ints(input, settings, &pieceBatch<std::uint32_t>, &walk);
    } else {
        s.walks->floats(input, settings, &pieceBatch<std::uint32_t>, &walk);
    }
    return s.state == State::kOpen;
}

// Adds bytes to the kept run of a text scanner; false when memory ran out.
bool keepRunBytes(tovrakel_scanner& s, const unsigned char* bytes, std::uint64_t n) {
    if (!s.keepingRun || n == 0) {
        return true;
    }
    if (n > SIZE_MAX - s.runKept) {
        return keep(s, TOVRAKEL_ERROR_NO_MEMORY);
    }
    const std::size_t need = s.runKept + static_cast<std::size_t>(n);
    if (need > s.runRoom) {
        const std::size_t room = std::max(need, s.runRoom < SIZE_MAX / 2 ? 2 * s.runRoom : need);
        auto* const grown = static_cast<unsigned char*>(std::realloc(s.runBytes, room));
        if (grown == nullptr) {
            return keep(s, TOVRAKEL_ERROR_NO_MEMORY);
        }
        s.runBytes = grown;
        s.runRoom = room;
    }
    std::memcpy(s.runBytes + s.runKept, bytes, static_cast<std::size_t>(n));
    s.runKept = need;
    return true;
}

// An open run starts to be kept when a text scanner can hand it.
void startRun(tovrakel_scanner& s, std::uint64_t offset) {
    s.runKept = 0;
    s.keepingRun = s.texts != nullptr && inWindow(s, offset);
}

// Where the bytes of a run that starts at the stream's position `runStart`
// lie, when the caller's piece holds them (it holds the run's end).
const unsigned char* inCallerPiece(const tovrakel_scanner& s, std::uint64_t runStart) {
    return runStart >= s.pieceStart ? s.piece + (runStart - s.pieceStart) : nullptr;
}

// The runs that the piece of m bytes at position `start` closes, and the
// run that it leaves open.
bool pieceRuns(tovrakel_scanner& s, const unsigned char* bytes, std::uint64_t m,
               std::uint64_t start) {
    // The byte before the piece is examined now.
    if (start > 0) {
        const unsigned char last = s.tail[7];
        if (isPrintable(last)) {
            if (s.runLength == 0) {
                startRun(s, s.base + start - 1);
            }
            ++s.runLength;
            if (!keepRunBytes(s, &last, 1)) {
                return false;
            }
        } else if (s.runLength > 0) {
            const std::uint64_t runStart = start - 1 - s.runLength;
            const unsigned char* const text =
                s.keepingRun ? s.runBytes : inCallerPiece(s, runStart);
            const std::uint64_t length = s.runLength;
            s.runLength = 0;
            s.keepingRun = false;
            if (!handRun(s, s.base + runStart, length, text)) {
                return false;
            }
        }
    }
    if (m < 2) {
        return true;
    }
    // The piece's bytes but its last are examined now; an open run goes on
    // to the first that is not printable.
    std::uint64_t from = 0;
    if (s.runLength > 0) {
        const auto stop = static_cast<std::uint64_t>(
            s.walks->firstNotPrintable(bytes, static_cast<std::int64_t>(m - 1)));
        const std::uint64_t runStart = start - s.runLength;
        if (!keepRunBytes(s, bytes, stop)) {
            return false;
        }
        if (stop == m - 1) {
            s.runLength += stop;
            return true;
        }
        const std::uint64_t length = s.runLength + stop;
        const unsigned char* const text = s.keepingRun ? s.runBytes : inCallerPiece(s, runStart);
        s.runLength = 0;
        s.keepingRun = false;
        if (!handRun(s, s.base + runStart, length, text)) {
            return false;
        }
        from = stop + 1;
    }
    // The rest follows a byte that is not printable, or the stream's start:
    // the search's runs start where it finds them.
    const InputData input{bytes + from, static_cast<std::int32_t>(m - from)};
    if (input.n < 2) {
        return true;
    }
    PieceWalk walk{&s, TOVRAKEL_STRING, input.bytes, s.base + start + from};
    if (s.texts == nullptr) {
        MatchTarget target{s.onMatch, s.context, walk.offset, s.window.lo, s.window.hi, 0};
        s.walks->runMatches(input, s.settings.minstrlen, target);
        if (!keep(s, target.status)) {
            return false;
        }
    } else {
        LineTarget target{&s.texts[TOVRAKEL_STRING].out, walk.offset, s.window.lo, s.window.hi};
        s.walks->runLines(input, s.settings.minstrlen, target);
        if (!sinkKept(s, *target.out)) {
            return false;
        }
    }
    const std::uint32_t examined = static_cast<std::uint32_t>(input.n - 1);
    s.runLength = s.walks->printableBefore(input.bytes, examined);
    if (s.runLength > 0) {
        startRun(s, walk.offset + examined - s.runLength);
        return keepRunBytes(s, input.bytes + examined - s.runLength, s.runLength);
    }
    return true;
}

// One piece, short enough for the walks and within one 2^32 of offsets.
bool feedPiece(tovrakel_scanner& s, const unsigned char* bytes, std::uint64_t m) {
    const std::uint64_t start = s.fed;
    // The carry's bytes and the piece's first ones, for the numbers that
    // start before the piece.
    unsigned char seam[16] = {};
    const auto carried = static_cast<std::size_t>(std::min<std::uint64_t>(start, 8));
    std::memcpy(seam, s.tail + 8 - carried, carried);
    std::memcpy(seam + carried, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(m, 8)));
    const std::uint64_t seamStart = start - carried;
    if (selected(s, TOVRAKEL_INT) &&
        !pieceNumbers<std::uint32_t>(s, TOVRAKEL_INT, bytes, m, start, seam, seamStart)) {
        return false;
    }
    if (selected(s, TOVRAKEL_FLOAT) &&
        !pieceNumbers<std::uint32_t>(s, TOVRAKEL_FLOAT, bytes, m, start, seam, seamStart)) {
        return false;
    }
    if (selected(s, TOVRAKEL_DOUBLE) &&
        !pieceNumbers<std::uint64_t>(s, TOVRAKEL_DOUBLE, bytes, m, start, seam, seamStart)) {
        return false;
    }
    if (selected(s, TOVRAKEL_STRING) && !pieceRuns(s, bytes, m, start)) {
        return false;
    }
    if (m >= 8) {
        std::memcpy(s.tail, bytes + m - 8, 8);
    } else {
        const auto few = static_cast<std::size_t>(m);  // below 8
        std::memmove(s.tail, s.tail + few, 8 - few);
        std::memcpy(s.tail + 8 - few, bytes, few);
    }
    s.fed += m;
    return true;
}

tovrakel_scanner* newScanner(const ScanSettings& settings, std::uint64_t base,
                             const ScannerWindow& window, const ScanCopy* copy) {
    void* const memory = std::malloc(sizeof(tovrakel_scanner));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* const s = ::new (memory) tovrakel_scanner;
    s->settings = settings;
    s->base = base;
    s->window = window;
    const bool avx2 = copy != nullptr ? copy == avx2Scans() : &scansHere() == avx2Scans();
#if TOVRAKEL_AVX2_COPY
    s->walks = avx2 ? &avx2_copy::kStreamWalks : &baseline_copy::kStreamWalks;
    s->scans = avx2 ? avx2Scans() : &baselineScans();
#else
    (void)avx2;
    s->walks = &baseline_copy::kStreamWalks;
    s->scans = &baselineScans();
#endif
    s->intBits = intRanges(settings);
    s->floatBits = floatRanges(settings);
    s->doubleBits = doubleRanges(settings);
    return s;
}

}  // namespace

tovrakel_scanner* newMatchScanner(const ScanSettings& settings, std::uint64_t base,
                                  const ScannerWindow& window, const ScanCopy* copy,
                                  tovrakel_match_fn onMatch, void* context) {
    if (onMatch == nullptr) {
        return nullptr;
    }
    tovrakel_scanner* const s = newScanner(settings, base, window, copy);
    if (s != nullptr) {
        s->onMatch = onMatch;
        s->context = context;
    }
    return s;
}

tovrakel_scanner* newTextScanner(const ScanSettings& settings, std::uint64_t base,
                                 const ScannerWindow& window, const ScanCopy* copy,
                                 tovrakel_text_fn onText, void* context) {
    if (onText == nullptr) {
        return nullptr;
    }
    tovrakel_scanner* const s = newScanner(settings, base, window, copy);
    if (s == nullptr) {
        return nullptr;
    }
    s->onText = onText;
    s->context = context;
    void* const texts = std::malloc(sizeof(TextSection) * kSections + sizeof(TextBatches));
    if (texts == nullptr) {
        tovrakel_scanner_free(s);
        return nullptr;
    }
    s->texts = static_cast<TextSection*>(texts);
    for (int i = 0; i < kSections; ++i) {
        TextSection* const text = ::new (s->texts + i) TextSection;
        text->owner = s;
        text->section = i;
        text->out.drain = &drainSection;
        text->out.context = text;
    }
    s->batches = ::new (s->texts + kSections) TextBatches;
    return s;
}

std::uint64_t scannerLowestPending(const tovrakel_scanner* scanner) {
    if (scanner == nullptr || scanner->state != State::kOpen) {
        return UINT64_MAX;
    }
    const tovrakel_scanner& s = *scanner;
    std::uint64_t lowest = UINT64_MAX;
    for (int section = 0; section < 3; ++section) {
        if (selected(s, section)) {
            lowest =
                std::min(lowest, alignedFrom(s.base + s.nextNumber[section], s.settings.align));
        }
    }
    if (selected(s, TOVRAKEL_STRING)) {
        const std::uint64_t from = s.fed == 0 ? 0 : s.fed - 1 - s.runLength;
        lowest = std::min(lowest, s.base + from);
    }
    return lowest;
}

std::uint64_t scannerFed(const tovrakel_scanner* scanner) {
    return scanner != nullptr ? scanner->fed : 0;
}

int checkSettings(const tovrakel_settings* settings, std::size_t settingsSize) {
    if (settings == nullptr) {
        return TOVRAKEL_ERROR_NULL;
    }
    return settingsSize == sizeof(tovrakel_settings) ? TOVRAKEL_OK : TOVRAKEL_ERROR_SETTINGS_SIZE;
}

// ---- The interface of tovrakel.h ----

tovrakel_scanner* tovrakel_scanner_new(const tovrakel_settings* settings, size_t settings_size,
                                       uint64_t base, tovrakel_match_fn on_match, void* context) {
    if (checkSettings(settings, settings_size) != TOVRAKEL_OK) {
        return nullptr;
    }
    return newMatchScanner(settingsOf(*settings), base, {}, nullptr, on_match, context);
}

tovrakel_scanner* tovrakel_scanner_new_text(const tovrakel_settings* settings, size_t settings_size,
                                            uint64_t base, tovrakel_text_fn on_text,
                                            void* context) {
    if (checkSettings(settings, settings_size) != TOVRAKEL_OK) {
        return nullptr;
    }
    return newTextScanner(settingsOf(*settings), base, {}, nullptr, on_text, context);
}

int tovrakel_scanner_feed(tovrakel_scanner* scanner, const unsigned char* bytes, size_t n) {
    if (scanner == nullptr || (bytes == nullptr && n > 0)) {
        return TOVRAKEL_ERROR_NULL;
    }
    tovrakel_scanner& s = *scanner;
    if (s.state != State::kOpen) {
        return TOVRAKEL_ERROR_MISUSE;
    }
    s.piece = bytes;
    s.pieceStart = s.fed;
    std::uint64_t done = 0;
    while (done < n) {
        const std::uint64_t offset = s.base + s.fed;
        const std::uint64_t toBoundary = (std::uint64_t{1} << 32) - (offset & 0xffffffff);
        const std::uint64_t m = std::min({std::uint64_t{n} - done, kLongestPiece, toBoundary});
        if (!feedPiece(s, bytes + done, m)) {
            break;
        }
        done += m;
    }
    return s.state == State::kStopped ? s.status : TOVRAKEL_OK;
}

int tovrakel_scanner_finish(tovrakel_scanner* scanner) {
    if (scanner == nullptr) {
        return TOVRAKEL_ERROR_NULL;
    }
    tovrakel_scanner& s = *scanner;
    if (s.state != State::kOpen) {
        return TOVRAKEL_ERROR_MISUSE;
    }
    // The last byte is never examined, and every number was decided when its
    // last byte's successor came: only the lines wait.
    if (s.texts != nullptr) {
        for (int i = 0; i < kSections && s.state == State::kOpen; ++i) {
            flushSink(s.texts[i].out);
            sinkKept(s, s.texts[i].out);
        }
    }
    if (s.state == State::kStopped) {
        return s.status;
    }
    s.state = State::kFinished;
    return TOVRAKEL_OK;
}

void tovrakel_scanner_free(tovrakel_scanner* scanner) {
    if (scanner == nullptr) {
        return;
    }
    std::free(scanner->runBytes);
    std::free(scanner->texts);
    scanner->~tovrakel_scanner();
    std::free(scanner);
}

int tovrakel_scanner_window(tovrakel_scanner* scanner, uint64_t start, uint64_t end) {
    if (scanner == nullptr) {
        return TOVRAKEL_ERROR_NULL;
    }
    if (scanner->fed > 0 || scanner->state != State::kOpen) {
        return TOVRAKEL_ERROR_MISUSE;
    }
    if (start > end) {
        return TOVRAKEL_ERROR_RANGE;
    }
    scanner->window = {start, end};
    return TOVRAKEL_OK;
}

uint64_t tovrakel_scanner_pending(const tovrakel_scanner* scanner) {
    const std::uint64_t lowest = scannerLowestPending(scanner);
    if (lowest == UINT64_MAX || !selected(*scanner, TOVRAKEL_STRING) || scanner->fed == 0) {
        return lowest;
    }
    // A run open since before the window is never handed over, and the next
    // run starts after it: without this, a range that starts inside a long
    // run would read on to the run's end.
    const tovrakel_scanner& s = *scanner;
    const std::uint64_t runStart = s.base + s.fed - 1 - s.runLength;
    if (s.runLength == 0 || runStart >= s.window.lo || lowest != runStart) {
        return lowest;
    }
    std::uint64_t numbers = UINT64_MAX;
    for (int section = 0; section < 3; ++section) {
        if (selected(s, section)) {
            numbers =
                std::min(numbers, alignedFrom(s.base + s.nextNumber[section], s.settings.align));
        }
    }
    return std::min(numbers, s.base + s.fed);
}

const char* tovrakel_status_text(int status) {
    if (status > 0) {
        return "stopped by the callback";
    }
    switch (status) {
        case TOVRAKEL_OK: return "success";
        case TOVRAKEL_ERROR_NULL: return "a required argument is null";
        case TOVRAKEL_ERROR_TOO_LARGE: return "the data is larger than 2^31 - 1 bytes";
        case TOVRAKEL_ERROR_SETTINGS_SIZE:
            return "the settings' size is not one that this library knows";
        case TOVRAKEL_ERROR_OPEN: return "the file could not be opened";
        case TOVRAKEL_ERROR_READ: return "reading the file failed";
        case TOVRAKEL_ERROR_FILE_CHANGED: return "the file became shorter during the scan";
        case TOVRAKEL_ERROR_NO_MEMORY: return "memory or a thread could not be had";
        case TOVRAKEL_ERROR_MISUSE: return "the scanner is finished or stopped";
        case TOVRAKEL_ERROR_RANGE: return "the range's start is above its end";
        default: return "unknown status";
    }
}
