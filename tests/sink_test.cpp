#include "scan/output/sink.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scan/numbers/number_lines.hpp"
#include "scan/output/hex_offset.hpp"
#include "scan/output/text_line.hpp"
#include "tests/test_support.hpp"

namespace {

// The kernels that these tests call directly are the baseline copy's.
using namespace baseline_copy;

std::string expectedLine(std::uint32_t offset, const char* conversion, double real,
                         std::int32_t integer) {
    char line[512];
    const std::string format = std::string("%04x: ") + conversion + "\n";
    if (conversion[1] == 'f') {
        std::snprintf(line, sizeof line, format.c_str(), offset, real);
    } else {
        std::snprintf(line, sizeof line, format.c_str(), offset, integer);
    }
    return line;
}

// Below this magnitude a number may take the eight-digit path.
constexpr double kEightDigitBound = 99999999;

// The lines of the patterns as a scan prints them, in full batches, in every
// copy that the processor runs, which must agree; offsets[i] goes with patterns[i].
template <typename Bits>
std::string printedLines(const std::vector<std::uint32_t>& offsets,
                         const std::vector<Bits>& patterns, bool real, bool eightDigits = false) {
    const std::vector<BatchWriter<Bits>> writers = runnableWriters<Bits>(real, eightDigits);
    std::string baseline;
    for (const BatchWriter<Bits> put : writers) {
        std::string captured;
        Sink out = memorySink(captured);
        Matches<Bits> batch;
        for (std::size_t first = 0; first < patterns.size(); first += batch.kCapacity) {
            batch.count = static_cast<unsigned>(
                std::min<std::size_t>(batch.kCapacity, patterns.size() - first));
            for (unsigned k = 0; k < batch.count; ++k) {
                batch.offsets[k] = offsets[first + k];
                batch.bits[k] = patterns[first + k];
            }
            clearUnusedLanes(batch);
            put(out, batch);
        }
        flushSink(out);
        if (put == writers.front()) {
            baseline = std::move(captured);
        } else {
            EXPECT_TRUE(captured == baseline) << "the AVX2 copy's lines differ from the baseline's";
        }
    }
    return baseline;
}

template <typename Bits>
std::string printedLines(std::uint32_t offset, const std::vector<Bits>& patterns, bool real,
                         bool eightDigits = false) {
    return printedLines(std::vector<std::uint32_t>(patterns.size(), offset), patterns, real,
                        eightDigits);
}

// Every value but -2^31, which no INT line can hold (both bounds are strict).
TEST(Sink, IntLinesMatchTheCLibrary) {
    std::vector<std::uint32_t> values;
    for (const std::int32_t value : {1, -1, 9, 10, 42, -10000000, 99999999, 100000000, -999999999,
                                     1000000000, 2147483647, -2147483647}) {
        values.push_back(static_cast<std::uint32_t>(value));
    }
    std::mt19937 random(1);
    for (int i = 0; i < 10000; ++i) {
        // Every count of digits alike.
        const auto value =
            std::min(static_cast<std::uint32_t>(random()) >> (random() % 32), 0x7fffffffu);
        values.push_back(random() % 2 == 0 ? value : 0u - value);
    }
    // Every width of the offset, and each side of where it grows.
    for (const std::uint32_t offset :
         {0u, 0xfu, 0xffffu, 0x10000u, 0xfffffu, 0x100000u, 0xffffffu, 0x1000000u, 0xfffffffu,
          0x10000000u, 0x7ffffffeu, 0xffffffffu}) {
        std::string expected;
        std::vector<std::uint32_t> eightDigitValues;
        std::string eightDigitExpected;
        for (const std::uint32_t value : values) {
            const auto integer = static_cast<std::int32_t>(value);
            expected += expectedLine(offset, "%d", 0, integer);
            if (std::abs(integer) < kEightDigitBound) {
                eightDigitValues.push_back(value);
                eightDigitExpected += expectedLine(offset, "%d", 0, integer);
            }
        }
        EXPECT_EQ(printedLines<std::uint32_t>(offset, values, false), expected);
        EXPECT_EQ(printedLines<std::uint32_t>(offset, eightDigitValues, false, true),
                  eightDigitExpected);
    }
    // Offsets that change width within a batch.
    std::vector<std::uint32_t> offsets(values.size());
    std::string expected;
    for (std::size_t i = 0; i < values.size(); ++i) {
        offsets[i] = 0xfff0 + static_cast<std::uint32_t>(i);
        expected += expectedLine(offsets[i], "%d", 0, static_cast<std::int32_t>(values[i]));
    }
    EXPECT_EQ(printedLines<std::uint32_t>(offsets, values, false), expected);
    // A width that changes inside a group of eight, in a last batch whose
    // lanes past its count hold the first batch's offsets, of the first width.
    std::vector<std::uint32_t> crossing;
    std::string crossingExpected;
    for (std::uint32_t i = 0; i < 256 + 5; ++i) {
        crossing.push_back(i < 256 ? i : 0xfffd + (i - 256));
        crossingExpected +=
            expectedLine(crossing.back(), "%d", 0, static_cast<std::int32_t>(values[i]));
    }
    const std::vector<std::uint32_t> someValues(values.begin(), values.begin() + 256 + 5);
    EXPECT_EQ(printedLines<std::uint32_t>(crossing, someValues, false), crossingExpected);
}

// Checks one real line per value against snprintf.
template <typename Real>
void expectRealLinesMatchOnOnePath(const std::vector<Real>& values, bool eightDigits) {
    using Bits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;
    std::vector<Bits> patterns;
    std::string expected;
    for (const Real value : values) {
        patterns.push_back(std::bit_cast<Bits>(value));
        expected += expectedLine(0x1234, "%f", static_cast<double>(value), 0);
    }
    const std::string captured = printedLines(0x1234, patterns, true, eightDigits);
    ASSERT_EQ(captured.size(), expected.size());
    // Report the first differing line rather than two huge strings.
    std::size_t line = 0;
    for (std::size_t at = 0; at < captured.size(); ++at) {
        if (captured[at] != expected[at]) {
            FAIL() << "line " << line << ": value " << values[line];
        }
        line += captured[at] == '\n';
    }
}

// Both paths: the eight-digit one takes the values below its bound.
template <typename Real>
void expectRealLinesMatch(const std::vector<Real>& all) {
    for (const bool eightDigits : {false, true}) {
        std::vector<Real> values;
        for (const Real value : all) {
            if (!eightDigits || std::fabs(value) < kEightDigitBound) {
                values.push_back(value);
            }
        }
        SCOPED_TRACE(eightDigits ? "eight digits" : "any number of digits");
        expectRealLinesMatchOnOnePath(values, eightDigits);
    }
}

TEST(Sink, RealLinesMatchTheCLibrary) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1e-9,
                                  0.5e-6,
                                  1.5e-6,
                                  2.5e-6,
                                  0.0000005,
                                  std::nextafter(0.0000005, 0.0),
                                  std::nextafter(0.0000005, 1.0),
                                  9999999.9999995,
                                  std::nextafter(1e7, 0.0),
                                  std::nextafter(1e7, 0.0) - 1e-9,
                                  99999998.9999996,
                                  std::nextafter(99999999.0, 0.0),
                                  2147483646.5,
                                  -2147483647.9999998,
                                  std::nextafter(2147483648.0, 0.0),
                                  5e-324,
                                  -5e-324,
                                  2.2250738585072014e-308,
                                  0.1f};
    // Exact halves at the sixth decimal are the odd multiples of 2^-7.
    for (std::uint64_t k = 1; k < (1u << 16); k += 2) {
        values.push_back(static_cast<double>(k) / 128);
        values.push_back(-static_cast<double>(k) / 128);
    }
    for (std::uint64_t k = (std::uint64_t{1} << 38) - 5001; k < (std::uint64_t{1} << 38); k += 2) {
        values.push_back(static_cast<double>(k) / 128);
    }
    std::mt19937_64 random(2);
    // Doubles next to a half at the sixth decimal, where the rounding of
    // value * 10^6 decides the last digit: a few units in the last place either side.
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t whole = random() >> (random() % 64);
        const double half = (static_cast<double>(whole % 2147483646000000u) + 0.5) / 1e6;
        double below = half;
        double above = half;
        for (int step = 0; step < 3; ++step) {
            values.push_back(below);
            values.push_back(-above);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
        }
    }
    // Random doubles below 2^31 in magnitude (all that a DOUBLE line can
    // hold), every exponent alike, subnormals included.
    for (int i = 0; i < 2000000; ++i) {
        const std::uint64_t exponent = random() % (1023 + 31);
        const std::uint64_t bits = (random() & 0x800fffffffffffffu) | (exponent << 52);
        values.push_back(std::bit_cast<double>(bits));
    }
    expectRealLinesMatch(values);
}

TEST(Sink, FloatLinesMatchTheCLibrary) {
    std::vector<float> values = {0.0f,        -0.0f,           1.0f,
                                 0.1f,        1e-8f,           -1e-9f,
                                 4.7e-7f,     5e-7f,           std::nextafter(1e7f, 0.0f),
                                 99999992.0f, 2147483520.0f,   -2147483520.0f,
                                 1e-45f,      1.17549435e-38f, 131072.5f,
                                 0.0078125f,  0.0234375f};
    std::mt19937 random(3);
    for (int i = 0; i < 1000000; ++i) {
        // Every exponent below 2^31, subnormals included.
        const auto exponent = static_cast<std::uint32_t>(random() % (127 + 31));
        const auto bits = static_cast<std::uint32_t>(random() & 0x807fffffu) | (exponent << 23);
        values.push_back(std::bit_cast<float>(bits));
    }
    expectRealLinesMatch(values);
}

#if defined(TOVRAKEL_CHECK_LANES)
// The check of the lanes itself: a lane past the count that was not cleared,
// and holds what no line can, stops the writer.
TEST(SinkDeathTest, UnclearedLanesAreCaught) {
    const struct {
        bool real;
        std::uint32_t bits;
    } cases[] = {{false, 0x80000000u}, {true, 0x7fc00000u}, {true, 0x4f000000u}};  // 2^31
    for (const auto& c : cases) {
        std::string captured;
        Sink out = memorySink(captured);
        Matches<std::uint32_t> batch;
        batch.count = 1;
        batch.bits[0] = 1;
        batch.bits[5] = c.bits;
        EXPECT_DEATH(putBatchHere<false>(out, batch, c.real), "outside its domain") << c.bits;
    }
}
#endif

// A sink whose buffer is followed by bytes that no write may touch, so that
// a write past the buffer shows in any build.
struct GuardedSink {
    Sink sink;
    unsigned char guard[64];
};

// What `write` adds to a sink after `used` bytes; checked on a guarded sink,
// then on a sink alone on the heap, past which AddressSanitizer sees a write.
template <typename Write>
std::string writtenAfter(std::size_t used, Write write) {
    const std::string filler(used, '.');
    std::string guarded;
    {
        auto out = std::make_unique<GuardedSink>();
        out->sink = memorySink(guarded);
        std::memset(out->guard, 0xa5, sizeof out->guard);
        writeText(out->sink, filler);
        write(out->sink);
        flushSink(out->sink);
        EXPECT_EQ(std::count(std::begin(out->guard), std::end(out->guard), 0xa5),
                  std::ptrdiff_t{sizeof out->guard})
            << "a write past the sink's buffer";
    }
    std::string alone;
    {
        auto out = std::make_unique<Sink>(memorySink(alone));
        writeText(*out, filler);
        write(*out);
        flushSink(*out);
    }
    EXPECT_TRUE(alone == guarded);
    return guarded.compare(0, used, filler) == 0 ? guarded.substr(used) : "(filler changed)";
}

// Lines that end one byte before the room left in the buffer, at it, and one
// byte beyond it: a text line in the room that the numeric lines reserve, at
// every width of its offset, and copied whole or in one fixed-size piece.
TEST(Sink, TextLinesThatEndAtTheRoomLeft) {
    for (const std::size_t room :
         {kLongestNumericLine, kLongestNumericLine + 1, std::size_t{100}}) {
        for (const std::uint32_t offset : {0x12u, 0x12345u, 0x123456u, 0x12345678u}) {
            const std::size_t prefix = hex_offset::digitCount(offset) + 2;
            for (const std::size_t end : {room - 1, room, room + 1}) {
                const std::string text(end - prefix - 1, 't');
                char start[16];
                std::snprintf(start, sizeof start, "%04x: ", offset);
                const std::string line = start + text + "\n";
                ASSERT_EQ(line.size(), end);
                SCOPED_TRACE("room " + std::to_string(room) + ", line " + std::to_string(end));
                EXPECT_EQ(writtenAfter(kSinkCapacity - room,
                                       [&](Sink& out) { writeTextLine(out, offset, text); }),
                          line);
                // As a scan writes a short run, with bytes to spare after it.
                const std::string readable = text + std::string(kShortText, '#');
                EXPECT_EQ(writtenAfter(kSinkCapacity - room,
                                       [&](Sink& out) {
                                           LineCursor cursor = beginLines(out);
                                           hex_offset::HexBlock hex;
                                           putTextLine(
                                               out, cursor, hex, offset,
                                               std::string_view(readable).substr(0, text.size()),
                                               readable.size());
                                           endLines(out, cursor);
                                       }),
                          line);
            }
        }
    }
}

// Batches of the longest numeric lines of each kind whose room, as the writers
// reserve it, ends one byte before the room left in the buffer, at it, and
// one byte beyond it.
template <typename Bits>
void expectBatchesAtTheRoomLeft(bool real, Bits longest, const std::string& longestLine) {
    // The eight-digit path takes numbers of eight digits at most before the point.
    const bool eightDigitsToo = longestLine.find_first_of(".\n") - longestLine.find('-') <= 9;
    for (const bool eightDigits : {false, true}) {
        if (eightDigits && !eightDigitsToo) {
            continue;
        }
        for (const BatchWriter<Bits> put : runnableWriters<Bits>(real, eightDigits)) {
            for (const unsigned count : {1u, 7u, 8u, 9u, 256u}) {
                Matches<Bits> batch;
                batch.count = count;
                std::string lines;
                for (unsigned k = 0; k < count; ++k) {
                    batch.offsets[k] = 0xffffffff;
                    batch.bits[k] = longest;
                    lines += longestLine;
                }
                clearUnusedLanes(batch);
                const std::size_t reserved = count * kLongestNumericLine;
                for (const std::size_t room : {reserved - 1, reserved, reserved + 1}) {
                    SCOPED_TRACE(longestLine + " times " + std::to_string(count) + ", room " +
                                 std::to_string(room));
                    EXPECT_EQ(writtenAfter(kSinkCapacity - room,
                                           [&](Sink& out) { EXPECT_TRUE(put(out, batch)); }),
                              lines);
                }
            }
        }
    }
}

TEST(Sink, NumericBatchesThatEndAtTheRoomLeft) {
    const std::uint32_t last = 0xffffffff;
    for (const std::int32_t value : {-2147483647, -99999999}) {
        expectBatchesAtTheRoomLeft<std::uint32_t>(false, static_cast<std::uint32_t>(value),
                                                  expectedLine(last, "%d", 0, value));
    }
    const float single = -2147483520.0f;
    expectBatchesAtTheRoomLeft<std::uint32_t>(true, std::bit_cast<std::uint32_t>(single),
                                              expectedLine(last, "%f", single, 0));
    for (const double value : {std::nextafter(-2147483648.0, 0.0), -99999998.9999996}) {
        expectBatchesAtTheRoomLeft<std::uint64_t>(true, std::bit_cast<std::uint64_t>(value),
                                                  expectedLine(last, "%f", value, 0));
    }
}

TEST(Sink, TextLongerThanTheBufferArrivesWhole) {
    std::string captured;
    Sink out = memorySink(captured);
    const std::string big(3 * kSinkCapacity + 5, 'x');
    writeText(out, "ab");
    writeTextLine(out, 0x10, big);
    writeText(out, "cd");
    flushSink(out);
    EXPECT_EQ(captured, "ab0010: " + big + "\ncd");
}

}  // namespace
