// The scans against the plain reference implementation on many seeded random
// inputs and settings: the same comparison as the scan fuzz target, run by
// every build, so that the vector paths of this compiler and processor are
// covered too. Each copy that the processor has runs, its scans and its
// finds; the library's report and finds, in the copy that it picks, are held
// to the reference as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scan/dispatch/scan.hpp"
#include "scan/walk/bit_ranges.hpp"
#include "tests/find_lines.hpp"
#include "tests/reference/reference_report.hpp"
#include "tests/test_support.hpp"

using Settings = ScanSettings;

namespace {

template <typename T, std::size_t N>
T pick(std::mt19937_64& random, const T (&choices)[N]) {
    return choices[random() % N];
}

// A count below n, as a size of this target (32 bits on some).
std::size_t below(std::mt19937_64& random, std::size_t n) {
    return static_cast<std::size_t>(random() % n);
}

Settings randomSettings(std::mt19937_64& random) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    Settings s;
    // Every section mostly, else any selection of them (none too).
    const unsigned sections = (random() & 3) == 0 ? static_cast<unsigned>(random()) : 15u;
    s.searchint = (sections & 1) != 0;
    s.searchfloat = (sections & 2) != 0;
    s.searchdouble = (sections & 4) != 0;
    s.searchstring = (sections & 8) != 0;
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
         << " sections=" << settings.searchint << settings.searchfloat << settings.searchdouble
         << settings.searchstring << " swap=" << settings.swap << " min=" << settings.min
         << " max=" << settings.max << " smallfloat=" << settings.smallfloat
         << " minstrlen=" << settings.minstrlen;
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

// A copy's finds as the report's lines. The receiver refuses the find of
// count stopAfter (none when it is 0), which ends the finds with its status.
struct FoundLines {
    unsigned stopAfter = 0;
    unsigned count = 0;
    std::string lines;
};
constexpr int kStopStatus = 7;

FoundLines findsOf(const FindCopy& finds, const InputData& input, const Settings& settings,
                   unsigned stopAfter, int& status) {
    FoundLines found;
    found.stopAfter = stopAfter;
    FindReceiver receiver{[](void* context, const tovrakel_find* find) {
                              auto& f = *static_cast<FoundLines*>(context);
                              f.lines += findLine(*find);
                              return ++f.count == f.stopAfter ? kStopStatus : 0;
                          },
                          &found, 0};
    finds.findSections(input, settings, receiver);
    status = receiver.status;
    return found;
}

// The first `count` lines of the text.
std::string firstLines(const std::string& text, unsigned count) {
    std::size_t end = 0;
    for (unsigned k = 0; k < count; ++k) {
        end = text.find('\n', end) + 1;
    }
    return text.substr(0, end);
}

// Every copy's sections of the bytes, and every copy's finds, against the
// reference's report, which is left in `expected`. The finds stop once at a
// find that the round picks, too.
void expectEveryCopyMatches(const std::vector<unsigned char>& bytes, const Settings& settings,
                            int round, std::string& expected) {
    const InputData input{bytes.data(), static_cast<std::int32_t>(bytes.size())};
    expected = referenceSections(bytes.data(), input.n, settings);
    for (const ScanCopy* scans : runnableScans()) {
        ASSERT_EQ(sectionsOf(*scans, input, settings), expected)
            << scans->name << " copy, " << describe(round, input.n, settings);
    }
    const std::string lines = withoutHeaders(expected);
    const auto lineCount = static_cast<unsigned>(std::count(lines.begin(), lines.end(), '\n'));
    for (const FindCopy* finds : runnableFinds()) {
        const std::string where =
            std::string(finds->name) + " copy's finds, " + describe(round, input.n, settings);
        int status = -1;
        ASSERT_EQ(findsOf(*finds, input, settings, 0, status).lines, lines) << where;
        ASSERT_EQ(status, 0) << where;
        if (lineCount > 0) {
            const unsigned stopAfter = 1 + static_cast<unsigned>(round) % lineCount;
            const FoundLines stopped = findsOf(*finds, input, settings, stopAfter, status);
            ASSERT_EQ(status, kStopStatus) << "stopped at " << stopAfter << ", " << where;
            ASSERT_EQ(stopped.lines, firstLines(lines, stopAfter))
                << "stopped at " << stopAfter << ", " << where;
        }
    }
}

TEST(Differential, ScansMatchTheReference) {
    std::mt19937_64 random(20261222);
    for (int round = 0; round < 4000; ++round) {
        const std::vector<unsigned char> bytes = randomBytes(random);
        const Settings settings = randomSettings(random);
        std::string expected;
        ASSERT_NO_FATAL_FAILURE(expectEveryCopyMatches(bytes, settings, round, expected));
        const auto n = static_cast<std::int32_t>(bytes.size());
        // The same through the library's C interface: the report, and its lines as finds.
        const tovrakel_settings c = cSettingsOf(settings);
        std::string report;
        ASSERT_EQ(tovrakel_report(bytes.data(), bytes.size(), &c, appendTo, &report), 0);
        ASSERT_EQ(report, expected) << describe(round, n, settings);
        std::string lines;
        ASSERT_EQ(tovrakel_find_all(bytes.data(), bytes.size(), &c, appendFindLine, &lines), 0);
        ASSERT_EQ(lines, withoutHeaders(expected)) << describe(round, n, settings);
    }
}

// Patterns at and next to the ends of a section's ranges: the ends, one
// below and one above, and the patterns that share an end's top 16 or 32
// bits but not its low ones (where a walk that tests top bits first must
// look at the whole value).
template <typename Bits>
std::vector<Bits> edgePatterns(const BitRanges<Bits>& ranges) {
    std::vector<Bits> patterns;
    if (ranges.empty) {
        return patterns;
    }
    constexpr int width = 8 * sizeof(Bits);
    for (int i = 0; i < 2; ++i) {
        for (const Bits end :
             {ranges.first[i], static_cast<Bits>(ranges.first[i] + ranges.span[i])}) {
            patterns.insert(patterns.end(),
                            {end, static_cast<Bits>(end - 1), static_cast<Bits>(end + 1)});
            for (const int low : {width / 2, width - 16}) {
                const Bits lowBits = static_cast<Bits>((Bits{1} << low) - 1);
                const Bits step = static_cast<Bits>(Bits{1} << low);
                patterns.insert(
                    patterns.end(),
                    {static_cast<Bits>(end & ~lowBits), static_cast<Bits>(end | lowBits),
                     static_cast<Bits>(end - step), static_cast<Bits>(end + step)});
            }
        }
    }
    return patterns;
}

// Each pattern, in the byte order that the settings read, at places along
// the data: at multiples of 8, which every step of the walk visits, and
// anywhere.
template <typename Bits>
void placePatterns(const std::vector<Bits>& patterns, bool swap, std::mt19937_64& random,
                   std::vector<unsigned char>& bytes) {
    for (const Bits pattern : patterns) {
        for (int copy = 0; copy < 2; ++copy) {
            unsigned char group[sizeof(Bits)];
            std::memcpy(group, &pattern, sizeof group);
            if (swap) {
                std::reverse(group, group + sizeof group);
            }
            std::size_t at = below(random, bytes.size() - sizeof group);
            if (copy == 0) {
                at &= ~std::size_t{7};
            }
            std::memcpy(bytes.data() + at, group, sizeof group);
        }
    }
}

TEST(Differential, EveryCopyAtTheEndsOfTheRanges) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    struct Bounds {
        std::int32_t min;
        std::int32_t max;
        double smallfloat;
    };
    const Bounds bounds[] = {{-10000000, 10000000, 1e-8}, {99, 101, 1e-8},   {-1, 1, 0.0},
                             {lowest, highest, -1.0},     {-5, 1000, 0.5},   {0, 10000000, 1e-8},
                             {-10000000, 0, 1e-8},        {1233, 1235, 1e-8}};
    std::mt19937_64 random(20261224);
    for (const Bounds& b : bounds) {
        for (const bool swap : {false, true}) {
            for (const std::int32_t align : {1, 2, 4, 8}) {
                Settings settings;
                settings.searchint = settings.searchfloat = settings.searchdouble = true;
                settings.searchstring = false;
                settings.min = b.min;
                settings.max = b.max;
                settings.smallfloat = b.smallfloat;
                settings.swap = swap;
                settings.align = align;
                for (int round = 0; round < 4; ++round) {
                    std::vector<unsigned char> bytes(3000 + below(random, 200));
                    for (auto& byte : bytes) {
                        byte = random() % 4 == 0 ? static_cast<unsigned char>(random()) : 0;
                    }
                    placePatterns(edgePatterns(intRanges(settings)), swap, random, bytes);
                    placePatterns(edgePatterns(floatRanges(settings)), swap, random, bytes);
                    placePatterns(edgePatterns(doubleRanges(settings)), swap, random, bytes);
                    std::string expected;
                    ASSERT_NO_FATAL_FAILURE(
                        expectEveryCopyMatches(bytes, settings, round, expected));
                }
            }
        }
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
        const std::size_t lengths[] = {1 + below(random, 8), 28 + below(random, 13),
                                       60 + below(random, 11), 200 + below(random, 2800)};
        const std::size_t length = lengths[below(random, random() % 16 == 0 ? 4 : 3)];
        for (std::size_t i = 0; i < length; ++i) {
            bytes.push_back(printable());
        }
        for (std::size_t i = 1 + below(random, 3); i > 0; --i) {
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
