// Runs the four scans on arbitrary bytes under arbitrary settings, directly
// and through tovrakel_report, and requires output identical to the plain
// reference implementation.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "scan/dispatch/scan.hpp"
#include "tests/reference/reference_report.hpp"
#include "tests/test_support.hpp"

namespace {

int appendTo(void* context, const char* bytes, std::size_t count) {
    static_cast<std::string*>(context)->append(bytes, count);
    return 0;
}

void expectSame(const std::string& actual, const std::string& expected, const char* what) {
    if (actual == expected) {
        return;
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    std::fprintf(stderr, "%s differs from the reference at byte %zu\n", what, at);
    std::fprintf(stderr, "tool:      %.80s\nreference: %.80s\n", actual.c_str() + at,
                 expected.c_str() + at);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t flags = 0;
    const ScanSettings settings = takeSettings(data, size, flags);
    if (size == 0) {
        return 0;
    }
    // Exactly n bytes of data, so that any access beyond them is caught.
    const auto n = static_cast<std::int32_t>(size);
    auto* bytes = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(bytes, data, size);
    const InputData input{bytes, n};

    std::string actual;
    Sink out = memorySink(actual);
    scanSections(input, settings, out);
    flushSink(out);
    const std::string expected = referenceSections(bytes, n, settings);
    expectSame(actual, expected, "output");
    // The same report through the library's C interface.
    const tovrakel_settings c = cSettingsOf(settings);
    std::string report;
    if (tovrakel_report(bytes, size, &c, appendTo, &report) != 0) {
        std::abort();
    }
    expectSame(report, expected, "tovrakel_report");
    std::free(bytes);
    return 0;
}
