// Helpers of the tests, fuzz targets and benchmarks: a sink that captures
// into a string, lines written one at a time, and the copies of the scans and
// line writers. What this processor runs is found out here from CPUID and the
// system's register state, apart from the tool's own choice of copy, so that
// the tests can tell whether the tool picked the right one and run every copy
// that the processor can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tovrakel/tovrakel.hpp>
#include <vector>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/c_interface.hpp"
#include "scan/numbers/number_lines.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/sink.hpp"
#include "scan/output/text_line.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

// The engine's settings as the C interface's, and the C++ wrapper's as the engine's.
inline tovrakel_settings cSettingsOf(const ScanSettings& s) {
    return {s.searchint, s.searchfloat, s.searchdouble, s.searchstring, s.swap,
            s.align,     s.min,         s.max,          s.minstrlen,    s.smallfloat};
}

inline ScanSettings scanSettingsOf(const tovrakel::Settings& s) {
    return settingsOf(tovrakel::detail::cSettings(s));
}

// A sink whose output is appended to `capture`.
inline Sink memorySink(std::string& capture) {
    return callbackSink(
        [](void* into, const char* data, std::size_t size) {
            static_cast<std::string*>(into)->append(data, size);
            return 0;
        },
        &capture);
}

// One STRINGS line.
inline void writeTextLine(Sink& out, std::uint32_t offset, std::string_view text) {
    using namespace baseline_copy;
    LineCursor cursor = beginLines(out);
    hex_offset::HexBlock hex;
    putTextLine(out, cursor, hex, offset, text, text.size());
    endLines(out, cursor);
}

// AVX2, FMA, BMI1, BMI2, LZCNT and POPCNT, with the YMM registers saved by the
// system (OSXSAVE, then XCR0's SSE and AVX state bits).
inline bool processorRunsAvx2Copy() {
#if defined(__x86_64__)
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return false;
    }
    const bool fma = (c >> 12 & 1) != 0;
    const bool popcnt = (c >> 23 & 1) != 0;
    const bool osxsave = (c >> 27 & 1) != 0;
    const bool avx = (c >> 28 & 1) != 0;
    if (!fma || !popcnt || !osxsave || !avx) {
        return false;
    }
    unsigned xcr0 = 0;
    unsigned xcr0High = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 6) != 6) {
        return false;
    }
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
        return false;
    }
    const bool bmi1 = (b >> 3 & 1) != 0;
    const bool avx2 = (b >> 5 & 1) != 0;
    const bool bmi2 = (b >> 8 & 1) != 0;
    if (__get_cpuid(0x80000001, &a, &b, &c, &d) == 0) {
        return false;
    }
    const bool lzcnt = (c >> 5 & 1) != 0;
    return avx2 && bmi1 && bmi2 && lzcnt;
#else
    return false;
#endif
}

// Every copy of an entry point's table that the target has and this
// processor runs: the baseline first, then the plain one where it is a copy
// of its own, then the AVX2 one.
template <typename Copy>
std::vector<const Copy*> runnableCopies(const Copy& baseline, const Copy* plain, const Copy* avx2) {
    std::vector<const Copy*> copies = {&baseline};
    if (plain != nullptr) {
        copies.push_back(plain);
    }
    if (avx2 != nullptr && processorRunsAvx2Copy()) {
        copies.push_back(avx2);
    }
    return copies;
}

// Those of the scans, and of the finds.
inline std::vector<const ScanCopy*> runnableScans() {
    return runnableCopies(baselineScans(), plainScans(), avx2Scans());
}

inline std::vector<const FindCopy*> runnableFinds() {
    return runnableCopies(baselineFinds(), plainFinds(), avx2Finds());
}

// A copy's writers of the lines of integers (real false), floats or doubles (by Bits).
template <typename Bits>
const BatchWriter<Bits>* sectionWriters(const ScanCopy& scans, bool real) {
    if constexpr (sizeof(Bits) == 4) {
        return real ? scans.floatLines : scans.intLines;
    } else {
        return scans.doubleLines;
    }
}

// Those of every copy that this processor runs, on the digit path given, the baseline first.
template <typename Bits>
std::vector<BatchWriter<Bits>> runnableWriters(bool real, bool eightDigits) {
    std::vector<BatchWriter<Bits>> writers;
    for (const ScanCopy* scans : runnableScans()) {
        writers.push_back(sectionWriters<Bits>(*scans, real)[eightDigits]);
    }
    return writers;
}

// The writer of the copy that a run picks on this processor, for callers that pick it once.
template <bool EightDigits, typename Bits>
BatchWriter<Bits> batchWriterHere(bool real) {
    return sectionWriters<Bits>(scansHere(), real)[EightDigits];
}

// The same, picked at each call.
template <bool EightDigits, typename Bits>
bool putBatchHere(Sink& out, const Matches<Bits>& matches, bool real) {
    return batchWriterHere<EightDigits, Bits>(real)(out, matches);
}
