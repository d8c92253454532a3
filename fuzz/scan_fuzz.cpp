// Runs the four scans on arbitrary bytes under arbitrary settings and
// requires output identical to the plain reference implementation.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scan/scan.hpp"
#include "tests/reference/reference_report.hpp"
#include "tests/test_support.hpp"

namespace {

// Takes the next `size` bytes of the input, or zeros once it runs out.
template <typename T>
T take(const std::uint8_t*& data, std::size_t& size) {
    unsigned char raw[sizeof(T)] = {};
    const std::size_t count = size < sizeof raw ? size : sizeof raw;
    std::memcpy(raw, data, count);
    data += count;
    size -= count;
    return std::bit_cast<T>(raw);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Settings settings;
    const auto flags = take<std::uint8_t>(data, size);
    settings.searchint = (flags & 1) != 0;
    settings.searchfloat = (flags & 2) != 0;
    settings.searchdouble = (flags & 4) != 0;
    settings.searchstring = (flags & 8) != 0 || (flags & 15) == 0;
    settings.swap = (flags & 16) != 0;
    settings.align = take<std::int32_t>(data, size);
    settings.min = take<std::int32_t>(data, size);
    settings.max = take<std::int32_t>(data, size);
    settings.smallfloat = take<double>(data, size);
    settings.minstrlen = take<std::int32_t>(data, size);
    if (size == 0) {
        return 0;
    }
    // Exactly n bytes of data and n - 1 of text-run buffer, so that any access
    // beyond what a scan may touch is caught.
    const auto n = static_cast<std::int32_t>(size);
    auto* bytes = static_cast<unsigned char*>(std::malloc(size));
    auto* textRun = static_cast<unsigned char*>(std::malloc(size - 1));
    std::memcpy(bytes, data, size);
    const InputData input{bytes, n};

    std::string actual;
    Sink out = memorySink(actual);
    scanSections(input, settings, textRun, out);
    flushSink(out);
    const std::string expected = referenceSections(bytes, n, settings);
    if (actual != expected) {
        std::size_t at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
            ++at;
        }
        std::fprintf(stderr, "output differs from the reference at byte %zu\n", at);
        std::fprintf(stderr, "tool:      %.80s\nreference: %.80s\n", actual.c_str() + at,
                     expected.c_str() + at);
        std::abort();
    }
    std::free(textRun);
    std::free(bytes);
    return 0;
}
