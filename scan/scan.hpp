// The position walk and the four scans of the report, and the finds that the
// report's lines stand for.
#pragma once

#include <cstdint>
#include <tovrakel/tovrakel.hpp>

#include "scan/sink.hpp"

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

// Where the finds go: each is handed to `receive` until it returns nonzero,
// which is then kept in `status`.
struct FindReceiver {
    tovrakel_find_fn receive = nullptr;
    void* context = nullptr;
    int status = 0;
};

// The four scans, each writing its section, and the finds, as built for one
// kind of processor: on x86-64 an AVX2 copy and the baseline (SSE2) one,
// elsewhere the baseline alone (copy_namespace.hpp). Every entry point of the
// library reaches its copy through this table, and so do the tests, which
// run each copy that the processor has.
struct ScanCopy {
    const char* name;
    void (*scanInt)(const InputData& input, const tovrakel::Settings& settings, Sink& out);
    void (*scanFloat)(const InputData& input, const tovrakel::Settings& settings, Sink& out);
    void (*scanDouble)(const InputData& input, const tovrakel::Settings& settings, Sink& out);
    void (*scanStrings)(const InputData& input, const tovrakel::Settings& settings, Sink& out);
    // The writers that the numeric scans call, two each, by digit path
    // (index 1: for bounds that keep every number to eight digits before
    // the point); tests and benchmarks call them too.
    const BatchWriter<std::uint32_t>* intLines;
    const BatchWriter<std::uint32_t>* floatLines;
    const BatchWriter<std::uint64_t>* doubleLines;
    // The finds of the selected sections, in the order of the report's lines.
    void (*findSections)(const InputData& input, const tovrakel::Settings& settings,
                         FindReceiver& receiver);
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
void scanSections(const ScanCopy& scans, const InputData& input, const tovrakel::Settings& settings,
                  Sink& out);
void scanSections(const InputData& input, const tovrakel::Settings& settings, Sink& out);

// The finds of the selected sections, in the order of the report's lines, in
// the copy that this processor runs.
void findSections(const InputData& input, const tovrakel::Settings& settings,
                  FindReceiver& receiver);
