// The scans against the plain reference implementation on many seeded random
// inputs and settings: the same comparison as the scan fuzz target, run by
// every build, so that the vector paths of this compiler and processor are
// covered too; the library's report and finds are held to it as well.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scan/scan.hpp"
#include "tests/find_lines.hpp"
#include "tests/reference/reference_report.hpp"
#include "tests/test_support.hpp"

using tovrakel::Settings;

namespace {

template <typename T, std::size_t N>
T pick(std::mt19937_64& random, const T (&choices)[N]) {
    return choices[random() % N];
}

Settings randomSettings(std::mt19937_64& random) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    Settings s;
    s.searchint = s.searchfloat = s.searchdouble = s.searchstring = true;
    s.swap = (random() & 1) != 0;
    const std::int32_t aligns[] = {1, 1, 1, 2, 4, 8, 0, 3, 5, 16, -1, lowest, highest};
    s.align = pick(random, aligns);
    const std::int32_t bounds[] = {-10000000, 10000000, lowest, highest, 0, 1, -1, 99, 101, 255};
    s.min = (random() & 3) == 0 ? static_cast<std::int32_t>(random()) : pick(random, bounds);
    s.max = (random() & 3) == 0 ? static_cast<std::int32_t>(random()) : pick(random, bounds);
    const double thresholds[] = {1e-8,     0.0,       -0.0,
                                 -1.0,     0.1,       1e7,
                                 infinity, -infinity, std::numeric_limits<double>::quiet_NaN(),
                                 5e-324,   1.5};
    s.smallfloat = (random() & 3) == 0 ? std::bit_cast<double>(random()) : pick(random, thresholds);
    const std::int32_t lengths[] = {3, 0, 1, 2, 4, 31, 32, 63, 64, 65, 100, lowest, highest};
    s.minstrlen = pick(random, lengths);
    return s;
}

std::vector<unsigned char> randomBytes(std::mt19937_64& random) {
    const std::size_t sizes[] = {1,  2,  4,  5,  8,  9,   31,  33,   39,
                                 40, 64, 65, 75, 76, 100, 257, 1000, 5000};
    std::vector<unsigned char> bytes(sizes[random() % std::size(sizes)]);
    const unsigned kind = random() % 4;
    for (auto& b : bytes) {
        switch (kind) {
            case 0: b = static_cast<unsigned char>(random()); break;
            case 1:
                b = (random() % 8 == 0) ? 0 : static_cast<unsigned char>(0x20 + random() % 95);
                break;
            case 2: b = static_cast<unsigned char>(random() % 3 == 0 ? random() : 0); break;
            default:
                b = static_cast<unsigned char>(pick(random, {0x00, 0x3f, 0x80, 0x41, 0xff, 0x7f}));
                break;
        }
    }
    return bytes;
}

int appendTo(void* context, const char* bytes, std::size_t count) {
    static_cast<std::string*>(context)->append(bytes, count);
    return 0;
}

std::string describe(int round, std::int32_t n, const Settings& settings) {
    std::ostringstream text;
    text << "round " << round << ": n=" << n << " align=" << settings.align
         << " swap=" << settings.swap << " min=" << settings.min << " max=" << settings.max
         << " smallfloat=" << settings.smallfloat << " minstrlen=" << settings.minstrlen;
    return text.str();
}

// What a copy of the scans prints for the selected sections.
std::string sectionsOf(const ScanCopy& scans, const InputData& input, const Settings& settings) {
    std::string printed;
    Sink out = memorySink(printed);
    scanSections(scans, input, settings, out);
    flushSink(out);
    return printed;
}

TEST(Differential, ScansMatchTheReference) {
    std::mt19937_64 random(20261222);
    for (int round = 0; round < 4000; ++round) {
        const std::vector<unsigned char> bytes = randomBytes(random);
        const Settings settings = randomSettings(random);
        const InputData input{bytes.data(), static_cast<std::int32_t>(bytes.size())};
        const std::string expected = referenceSections(bytes.data(), input.n, settings);
        for (const ScanCopy* scans : runnableScans()) {
            ASSERT_EQ(sectionsOf(*scans, input, settings), expected)
                << scans->name << " copy, " << describe(round, input.n, settings);
        }
        // The same through the library's C interface: the report, and its lines as finds.
        const tovrakel_settings c = tovrakel::detail::cSettings(settings);
        std::string report;
        ASSERT_EQ(tovrakel_report(bytes.data(), bytes.size(), &c, appendTo, &report), 0);
        ASSERT_EQ(report, expected) << describe(round, input.n, settings);
        std::string lines;
        ASSERT_EQ(tovrakel_find_all(bytes.data(), bytes.size(), &c, appendFindLine, &lines), 0);
        ASSERT_EQ(lines, withoutHeaders(expected)) << describe(round, input.n, settings);
    }
}

// Inputs for the STRINGS section alone, larger than the ones above: runs of
// every length across the chunks that the scan gathers them in, across the
// offsets' 256-byte pieces and their fifth digit, runs reaching back more
// than 32 bytes and to the data's start, and blocks full of short runs.
std::vector<unsigned char> runBytes(std::mt19937_64& random, std::size_t size, unsigned kind) {
    const unsigned char closers[] = {0x00, 0x0a, 0x1f, 0x7f, 0x80, 0xff};
    std::vector<unsigned char> bytes;
    const auto printable = [&] { return static_cast<unsigned char>(0x20 + random() % 95); };
    if (kind == 2) {
        // One run from the start, closed a few bytes before the end.
        bytes.assign(size, 'x');
        bytes[size - 3] = 0;
        return bytes;
    }
    while (bytes.size() < size) {
        if (kind == 1) {
            bytes.push_back(random() % 2 == 0 ? printable() : pick(random, closers));
            continue;
        }
        const std::size_t lengths[] = {1 + random() % 8, 28 + random() % 13, 60 + random() % 11,
                                       200 + random() % 2800};
        const std::size_t length = lengths[random() % (random() % 16 == 0 ? 4 : 3)];
        for (std::size_t i = 0; i < length; ++i) {
            bytes.push_back(printable());
        }
        for (std::size_t i = 1 + random() % 3; i > 0; --i) {
            bytes.push_back(pick(random, closers));
        }
    }
    bytes.resize(size);
    return bytes;
}

TEST(Differential, StringsOfLargerInputs) {
    std::mt19937_64 random(20261224);
    const std::size_t sizes[] = {2047, 2048, 2049, 2080, 4096 + 33, 6143, 65536 + 40, 70001};
    const std::int32_t minimums[] = {3, 0, 1, 2, 4, 31, 32, 33, 64, 65, 100};
    for (unsigned kind = 0; kind < 3; ++kind) {
        for (const std::size_t size : sizes) {
            const std::vector<unsigned char> bytes = runBytes(random, size, kind);
            const InputData input{bytes.data(), static_cast<std::int32_t>(bytes.size())};
            for (const std::int32_t minimum : minimums) {
                Settings settings;
                settings.searchint = settings.searchfloat = settings.searchdouble = false;
                settings.searchstring = true;
                settings.minstrlen = minimum;
                const std::string expected = referenceSections(bytes.data(), input.n, settings);
                for (const ScanCopy* scans : runnableScans()) {
                    ASSERT_EQ(sectionsOf(*scans, input, settings), expected)
                        << scans->name << " copy, kind " << kind << ", n=" << size
                        << ", minstrlen=" << minimum;
                }
            }
        }
    }
}

}  // namespace
