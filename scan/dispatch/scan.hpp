// The position walk and the four scans of the report, and the finds that the
// report's lines stand for.
#pragma once

#include <cstdint>

#include "scan/interface/scan_settings.hpp"
#include "scan/output/sink.hpp"

// The first n bytes of the data; 0 <= n. The bytes from offset n on are never read.
struct InputData {
    const unsigned char* bytes = nullptr;
    std::int32_t n = 0;
};

// The offsets 0, step, 2*step, ... below end at which a value of one width is read.
struct PositionWalk {
    std::int64_t end = 0;
    std::int64_t step = 1;
};

PositionWalk positionWalk(std::int32_t n, int width, std::int32_t align);

template <typename Bits>
struct Matches;
// Writes the lines of a batch of a numeric section's matches; false once the
// sink is no longer open.
template <typename Bits>
using BatchWriter = bool (*)(Sink& out, const Matches<Bits>& matches);

// The four scans, each writing its section, as built for one kind of
// processor: on x86-64 an AVX2 copy and the baseline (SSE2) one, elsewhere
// the baseline alone, and on x86 the plain copy for the tests
// (copy_namespace.hpp). Each entry point of the library
// has a table of its own in each copy, beside its code, so that a program
// links the copies of the entry points that it calls and no others; the
// report's and the finds' tables follow. The tests run every copy of each
// that the processor has (tests/test_support.hpp).
struct ScanCopy {
    const char* name;
    void (*scanInt)(const InputData& input, const ScanSettings& settings, Sink& out);
    void (*scanFloat)(const InputData& input, const ScanSettings& settings, Sink& out);
    void (*scanDouble)(const InputData& input, const ScanSettings& settings, Sink& out);
    void (*scanStrings)(const InputData& input, const ScanSettings& settings, Sink& out);
    // The writers that the numeric scans call, two each, by digit path
    // (index 1: for bounds that keep every number to eight digits before
    // the point); tests and benchmarks call them too.
    const BatchWriter<std::uint32_t>* intLines;
    const BatchWriter<std::uint32_t>* floatLines;
    const BatchWriter<std::uint64_t>* doubleLines;
};

// The copy that every processor of the target runs, and the AVX2 one (null
// where the target has none).
const ScanCopy& baselineScans();
const ScanCopy* avx2Scans();
// The plain copy where it is one of its own (x86), for the tests: null elsewhere.
const ScanCopy* plainScans();
// The copy that this processor runs. It asks the processor, which may cost a
// microsecond in a virtual machine, so a run picks it once.
const ScanCopy& scansHere();

// The selected sections, always in the order INT, FLOAT, DOUBLE, STRINGS, in
// the copy given or in the one that this processor runs.
void scanSections(const ScanCopy& scans, const InputData& input, const ScanSettings& settings,
                  Sink& out);
void scanSections(const InputData& input, const ScanSettings& settings, Sink& out);

// Where the finds go: each is handed to `receive` until it returns nonzero,
// which is then kept in `status`.
struct FindReceiver {
    tovrakel_find_fn receive = nullptr;
    void* context = nullptr;
    int status = 0;
};

// The finds of the selected sections, in the order of the report's lines, as
// built for one kind of processor (find_copy.cpp), for tovrakel_find_all.
struct FindCopy {
    const char* name;
    void (*findSections)(const InputData& input, const ScanSettings& settings,
                         FindReceiver& receiver);
};

// The baseline's, the AVX2 copy's (null where the target has none), and
// those of the copy whose scans this processor runs.
const FindCopy& baselineFinds();
const FindCopy* avx2Finds();
const FindCopy* plainFinds();
const FindCopy& findsHere();
