// The position walk and the four scans of the report.
#pragma once

#include <cstdint>

#include "app/settings.hpp"
#include "scan/sink.hpp"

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
// the baseline alone (copy_namespace.hpp).
struct ScanCopy {
    const char* name;
    void (*scanInt)(const InputData& input, const Settings& settings, Sink& out);
    void (*scanFloat)(const InputData& input, const Settings& settings, Sink& out);
    void (*scanDouble)(const InputData& input, const Settings& settings, Sink& out);
    // textRun: at least input.n writable bytes, in which each reported run is assembled.
    void (*scanStrings)(const InputData& input, const Settings& settings, unsigned char* textRun,
                        Sink& out);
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
// The copy that this processor runs. It asks the processor, which may cost a
// microsecond in a virtual machine, so a run picks it once.
const ScanCopy& scansHere();

// The selected sections, always in the order INT, FLOAT, DOUBLE, STRINGS, in
// the copy given or in the one that this processor runs.
void scanSections(const ScanCopy& scans, const InputData& input, const Settings& settings,
                  unsigned char* textRun, Sink& out);
void scanSections(const InputData& input, const Settings& settings, unsigned char* textRun,
                  Sink& out);
