// Micro-benchmarks: formatting one report line, against snprintf, and each
// scan's pass over data in memory, written to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_input.hpp"
#include "scan/dispatch/scan.hpp"
#include "scan/numbers/number_lines.hpp"
#include "tests/test_support.hpp"

namespace {

constexpr std::size_t kSamples = 4096;  // a power of two, so that picking one costs no division

// Bit patterns of the values that a section meets on random data: 32 or 64
// random bits that pass the default filter (magnitudes 1e-8 to 1e7).
template <typename Bits, typename Passes>
std::vector<Bits> samplePatterns(std::uint64_t seed, Passes passes) {
    std::mt19937_64 random(seed);
    std::vector<Bits> patterns;
    while (patterns.size() < kSamples) {
        const auto bits = static_cast<Bits>(random());
        if (passes(bits)) {
            patterns.push_back(bits);
        }
    }
    return patterns;
}

template <typename Real>
bool defaultRealFilter(Real v) {
    return (v > 1e-8 || v < -1e-8) && v > -1e7 && v < 1e7;
}

const std::vector<std::uint32_t>& sampleFloats() {
    static const auto patterns = samplePatterns<std::uint32_t>(
        7, [](std::uint32_t bits) { return defaultRealFilter(std::bit_cast<float>(bits)); });
    return patterns;
}

const std::vector<std::uint64_t>& sampleDoubles() {
    static const auto patterns = samplePatterns<std::uint64_t>(
        6, [](std::uint64_t bits) { return defaultRealFilter(std::bit_cast<double>(bits)); });
    return patterns;
}

const std::vector<std::uint32_t>& sampleInts() {
    static const auto patterns = samplePatterns<std::uint32_t>(8, [](std::uint32_t bits) {
        const auto v = static_cast<std::int32_t>(bits);
        return v != 0 && v > -10000000 && v < 10000000;
    });
    return patterns;
}

struct NullSink {
    int fd = ::open("/dev/null", O_WRONLY);
    Sink sink = callbackSink(
        [](void* descriptor, const char* data, std::size_t size) {
            return ::write(*static_cast<int*>(descriptor), data, size) < 0 ? 1 : 0;
        },
        &fd);
    ~NullSink() {
        flushSink(sink);
        ::close(fd);
    }
};

// Lines as the scans write them: a full batch per iteration, at offsets
// 0, 4, 8, ..., with the patterns taken in turn. Filling the batch is counted
// too, in whole vectors as the walk stores its matches (a store per value
// took a sixth of the time).
template <typename Bits, typename Put>
void toolLines(benchmark::State& state, const std::vector<Bits>& patterns, Put put) {
    NullSink out;
    Matches<Bits> batch;
    batch.count = batch.kCapacity;
    static_assert(kSamples % batch.kCapacity == 0);
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(batch.bits, &patterns[i & (kSamples - 1)], sizeof batch.bits);
        for (unsigned k = 0; k < batch.kCapacity; ++k) {
            batch.offsets[k] = static_cast<std::uint32_t>((i + k) * 4);
        }
        i += batch.kCapacity;
        put(out.sink, batch);
    }
    state.SetItemsProcessed(state.iterations() * batch.kCapacity);
}

// The same lines by snprintf, one per iteration.
template <typename Value, typename Bits>
void snprintfLines(benchmark::State& state, const std::vector<Bits>& patterns, const char* format) {
    char line[64];
    std::size_t i = 0;
    for (auto _ : state) {
        const auto value = std::bit_cast<Value>(patterns[i & (kSamples - 1)]);
        benchmark::DoNotOptimize(
            std::snprintf(line, sizeof line, format, static_cast<unsigned>(i * 4), value));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// The line writers as the scans call them, in the copy for each machine's vector unit, on
// the path for numbers of any size (the slower one; the default bounds take the other).
void BM_FloatLine(benchmark::State& state) {
    toolLines(state, sampleFloats(), batchWriterHere<false, std::uint32_t>(true));
}
BENCHMARK(BM_FloatLine);

void BM_FloatLineSnprintf(benchmark::State& state) {
    snprintfLines<float>(state, sampleFloats(), "%04x: %f\n");
}
BENCHMARK(BM_FloatLineSnprintf);

void BM_DoubleLine(benchmark::State& state) {
    toolLines(state, sampleDoubles(), batchWriterHere<false, std::uint64_t>(true));
}
BENCHMARK(BM_DoubleLine);

void BM_DoubleLineSnprintf(benchmark::State& state) {
    snprintfLines<double>(state, sampleDoubles(), "%04x: %f\n");
}
BENCHMARK(BM_DoubleLineSnprintf);

void BM_IntLine(benchmark::State& state) {
    toolLines(state, sampleInts(), batchWriterHere<false, std::uint32_t>(false));
}
BENCHMARK(BM_IntLine);

void BM_IntLineSnprintf(benchmark::State& state) {
    snprintfLines<std::int32_t>(state, sampleInts(), "%04x: %d\n");
}
BENCHMARK(BM_IntLineSnprintf);

// The same lines in the baseline copy (SSE2 on x86-64), which a processor
// without AVX2 runs: against the lines above, what the wider copy gains.
void BM_BaselineFloatLine(benchmark::State& state) {
    toolLines(state, sampleFloats(), sectionWriters<std::uint32_t>(baselineScans(), true)[0]);
}
BENCHMARK(BM_BaselineFloatLine);

void BM_BaselineDoubleLine(benchmark::State& state) {
    toolLines(state, sampleDoubles(), sectionWriters<std::uint64_t>(baselineScans(), true)[0]);
}
BENCHMARK(BM_BaselineDoubleLine);

void BM_BaselineIntLine(benchmark::State& state) {
    toolLines(state, sampleInts(), sectionWriters<std::uint32_t>(baselineScans(), false)[0]);
}
BENCHMARK(BM_BaselineIntLine);

const std::vector<unsigned char>& randomData() {
    static const std::vector<unsigned char> data = [] {
        std::mt19937_64 random(9);
        std::vector<unsigned char> bytes(16 << 20);
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        return bytes;
    }();
    return data;
}

enum Scan { kInt, kFloat, kDouble, kStrings };

// range(0): the scan; range(1): 0 for the default settings, 1 for a narrow search
// that prints almost nothing (minstrlen 32 for strings).
void BM_Scan(benchmark::State& state) {
    const std::vector<unsigned char>& data = randomData();
    const InputData input{data.data(), static_cast<std::int32_t>(data.size())};
    ScanSettings settings;
    if (state.range(1) == 1) {
        settings.min = 99;
        settings.max = 101;
        settings.minstrlen = 32;
    }
    NullSink out;
    const ScanCopy& scans = scansHere();
    for (auto _ : state) {
        switch (state.range(0)) {
            case kInt: scans.scanInt(input, settings, out.sink); break;
            case kFloat: scans.scanFloat(input, settings, out.sink); break;
            case kDouble: scans.scanDouble(input, settings, out.sink); break;
            case kStrings: scans.scanStrings(input, settings, out.sink); break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Scan)
    ->ArgNames({"scan", "narrow"})
    ->ArgsProduct({{kInt, kFloat, kDouble, kStrings}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Bytes held as the tool holds its data: in 2 MiB pages where the kernel
// gives them, so that the scan streams through them without a TLB miss every
// 4 KiB.
struct PagedBytes {
    unsigned char* bytes;
    std::size_t size;
};

PagedBytes pagedInput(const std::string& kind, std::size_t size) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::vector<unsigned char> data = bench_input::makeInput(kind, size);
    const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    auto* bytes = static_cast<unsigned char*>(std::aligned_alloc(kHugePage, rounded));
    ::madvise(bytes, rounded, MADV_HUGEPAGE);
    std::memcpy(bytes, data.data(), size);
    return {bytes, size};
}

// The STRINGS section alone at the default minstrlen, over 64 MiB of each
// input that bench/run uses: range(0) 0 for the structured records, 1 for
// random bytes; range(1) 0 for the processor's copy, 1 for the baseline.
void BM_Strings(benchmark::State& state) {
    static const PagedBytes inputs[] = {pagedInput("structured", 64 << 20),
                                        pagedInput("random", 64 << 20)};
    const PagedBytes& data = inputs[state.range(0)];
    const InputData input{data.bytes, static_cast<std::int32_t>(data.size)};
    const ScanSettings settings;
    NullSink out;
    const ScanCopy& scans = state.range(1) == 0 ? scansHere() : baselineScans();
    for (auto _ : state) {
        scans.scanStrings(input, settings, out.sink);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size));
}
BENCHMARK(BM_Strings)
    ->ArgNames({"random", "baseline"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
