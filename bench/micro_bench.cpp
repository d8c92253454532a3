// Micro-benchmarks: formatting one report line, against snprintf, and each
// scan's pass over data in memory, written to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <random>
#include <vector>

#include "scan/scan.hpp"

namespace {

constexpr std::size_t kSamples = 4096;  // a power of two, so that picking one costs no division

// Reals as the FLOAT section meets them on random data: magnitudes 1e-8 to 1e7.
std::vector<double> sampleReals() {
    std::mt19937_64 random(7);
    std::vector<double> values;
    while (values.size() < kSamples) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if ((f > 1e-8 || f < -1e-8) && f > -1e7 && f < 1e7) {
            values.push_back(f);
        }
    }
    return values;
}

std::vector<std::int32_t> sampleInts() {
    std::mt19937 random(8);
    std::vector<std::int32_t> values(kSamples);
    for (auto& v : values) {
        v = static_cast<std::int32_t>(random() % 20000000) - 10000000;
    }
    return values;
}

struct NullSink {
    int fd = ::open("/dev/null", O_WRONLY);
    Sink sink = fdSink(fd);
    ~NullSink() {
        flushSink(sink);
        ::close(fd);
    }
};

// One line per iteration at offsets 0, 4, 8, ... with values taken in turn,
// written by the tool as the scans write them (one cursor for the whole run).
template <typename Value, typename Put>
void toolLines(benchmark::State& state, const std::vector<Value>& values, Put put) {
    NullSink out;
    LineCursor cursor = beginLines(out.sink);
    std::size_t i = 0;
    for (auto _ : state) {
        put(out.sink, cursor, static_cast<std::uint32_t>(i * 4), values[i & (kSamples - 1)]);
        ++i;
    }
    endLines(out.sink, cursor);
    state.SetItemsProcessed(state.iterations());
}

// The same lines formatted by snprintf.
template <typename Value>
void snprintfLines(benchmark::State& state, const std::vector<Value>& values, const char* format) {
    char line[64];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(
            line, sizeof line, format, static_cast<unsigned>(i * 4), values[i & (kSamples - 1)]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RealLine(benchmark::State& state) {
    toolLines(state, sampleReals(), [](Sink& out, LineCursor& cursor, std::uint32_t p, double v) {
        putRealLine(out, cursor, p, v);
    });
}
BENCHMARK(BM_RealLine);

void BM_RealLineSnprintf(benchmark::State& state) {
    snprintfLines(state, sampleReals(), "%04x: %f\n");
}
BENCHMARK(BM_RealLineSnprintf);

void BM_IntLine(benchmark::State& state) {
    toolLines(state, sampleInts(),
              [](Sink& out, LineCursor& cursor, std::uint32_t p, std::int32_t v) {
                  putIntLine(out, cursor, p, v);
              });
}
BENCHMARK(BM_IntLine);

void BM_IntLineSnprintf(benchmark::State& state) {
    snprintfLines(state, sampleInts(), "%04x: %d\n");
}
BENCHMARK(BM_IntLineSnprintf);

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
    std::vector<unsigned char> textRun(data.size());
    Settings settings;
    if (state.range(1) == 1) {
        settings.min = 99;
        settings.max = 101;
        settings.minstrlen = 32;
    }
    NullSink out;
    for (auto _ : state) {
        switch (state.range(0)) {
            case kInt: scanInt(input, settings, out.sink); break;
            case kFloat: scanFloat(input, settings, out.sink); break;
            case kDouble: scanDouble(input, settings, out.sink); break;
            case kStrings: scanStrings(input, settings, textRun.data(), out.sink); break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Scan)
    ->ArgNames({"scan", "narrow"})
    ->ArgsProduct({{kInt, kFloat, kDouble, kStrings}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
