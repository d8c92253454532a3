#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "scan/scan.hpp"
#include "scan/vector_targets.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::int64_t kBlock = 64;

// Bit i set when byte i of the 64 at `at` is printable (0x20 to 0x7e).
inline std::uint64_t printableMask(const unsigned char* at) {
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i belowSpace = _mm_set1_epi8(0x1f);
    const __m128i delete_ = _mm_set1_epi8(0x7f);
    for (int i = 0; i < 4; ++i) {
        __m128i bytes;
        std::memcpy(&bytes, at + 16 * i, sizeof bytes);
        // As signed bytes, 0x80 to 0xff are negative and fail the lower bound.
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi8(bytes, belowSpace), _mm_cmplt_epi8(bytes, delete_));
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(printable))} << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) {
        mask |= std::uint64_t{at[i] >= 0x20 && at[i] <= 0x7e} << i;
    }
#endif
    return mask;
}

__extension__ using Wide = unsigned __int128;

// Bit i set when the `window` bytes that end at byte i of the current block
// are all printable; the previous block supplies the bytes before it.
// 1 <= window <= 64.
inline std::uint64_t printableWindows(std::uint64_t previous, std::uint64_t current, int window) {
    Wide all = (static_cast<Wide>(current) << 64) | previous;
    int covered = 1;
    for (; covered * 2 <= window; covered *= 2) {
        all &= all << covered;
    }
    if (covered < window) {
        all &= all << (window - covered);
    }
    return static_cast<std::uint64_t>(all >> 64);
}

// Works through the data 64 bytes at a time: a mask of the printable bytes
// gives every run's end (a non-printable byte after a printable one) and its
// start (the byte after the last non-printable one before it). Ends not
// preceded by a long enough printable stretch are dropped in bulk first.
void stringSection(const InputData& input, const Settings& settings, unsigned char* textRun,
                   Sink& out) {
    writeText(out, "\nSTRINGS:\n");
    const unsigned char* bytes = input.bytes;
    // The last byte read is never examined, so it can close no run; treating
    // it and everything after it as printable leaves a final run open.
    const std::int64_t examined = std::int64_t{input.n} - 1;
    std::int64_t lastNonPrintable = -1;
    std::uint64_t previousPrintable = 0;  // before the data: nothing printable
    std::uint64_t previousWindows = 0;
    const int window = static_cast<int>(std::clamp<std::int64_t>(settings.minstrlen, 1, 64));
    LineCursor cursor = beginLines(out);
    for (std::int64_t base = 0; base < examined; base += kBlock) {
        std::uint64_t printable;
        if (base + kBlock <= input.n) {
            printable = printableMask(bytes + base);
        } else {
            unsigned char tail[kBlock] = {};
            std::memcpy(tail, bytes + base, static_cast<std::size_t>(input.n - base));
            printable = printableMask(tail);
        }
        if (examined - base < kBlock) {
            printable |= ~std::uint64_t{0} << (examined - base);
        }
        const std::uint64_t nonPrintable = ~printable;
        const std::uint64_t windows = printableWindows(previousPrintable, printable, window);
        // An end at byte i closes a long enough run only if the window ending
        // at byte i - 1 is all printable.
        std::uint64_t ends = nonPrintable & ((windows << 1) | (previousWindows >> 63));
        for (; ends != 0; ends &= ends - 1) {
            const int end = std::countr_zero(ends);
            const std::uint64_t before = nonPrintable & ((std::uint64_t{1} << end) - 1);
            const std::int64_t start =
                before != 0 ? base + 64 - std::countl_zero(before) : lastNonPrintable + 1;
            const std::int64_t length = base + end - start;
            if (length >= settings.minstrlen) {
                // A short run is copied in one fixed-size piece where the data and
                // the first n - 1 bytes of the buffer hold that many bytes.
                const auto size = static_cast<std::size_t>(length);
                std::size_t readable = size;
                if (size < kShortText && start + std::int64_t{kShortText} < input.n) {
                    std::memcpy(textRun, bytes + start, kShortText);
                    readable = kShortText;
                } else {
                    std::memcpy(textRun, bytes + start, size);
                }
                textRun[length] = 0;
                const std::string_view text(reinterpret_cast<const char*>(textRun), size);
                if (!putTextLine(out, cursor, static_cast<std::uint32_t>(start), text, readable)) {
                    endLines(out, cursor);
                    return;
                }
            }
        }
        if (nonPrintable != 0) {
            lastNonPrintable = base + 63 - std::countl_zero(nonPrintable);
        }
        previousPrintable = printable;
        previousWindows = windows;
    }
    endLines(out, cursor);
}

}  // namespace

void scanStrings(const InputData& input, const Settings& settings, unsigned char* textRun,
                 Sink& out) {
    runVectorCopy<stringSection, stringSection>(input, settings, textRun, out);
}
