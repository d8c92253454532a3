#include "scan/sink.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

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

TEST(Sink, IntLinesMatchTheCLibrary) {
    const std::int32_t values[] = {1, -1, 9, 10, 42, -10000000, 2147483647, -2147483647 - 1};
    const std::uint32_t offsets[] = {0, 0xf, 0xffff, 0x10000, 0x7ffffffe, 0xffffffff};
    std::mt19937 random(1);
    for (const std::uint32_t offset : offsets) {
        std::string captured;
        std::string expected;
        Sink out = memorySink(captured);
        for (const std::int32_t value : values) {
            writeIntLine(out, offset, value);
            expected += expectedLine(offset, "%d", 0, value);
        }
        for (int i = 0; i < 10000; ++i) {
            const auto value = static_cast<std::int32_t>(random());
            writeIntLine(out, offset, value);
            expected += expectedLine(offset, "%d", 0, value);
        }
        flushSink(out);
        EXPECT_EQ(captured, expected);
    }
}

// Checks one real line per value against snprintf, all values in one sink.
void expectRealLinesMatch(const std::vector<double>& values) {
    std::string captured;
    std::string expected;
    Sink out = memorySink(captured);
    for (const double value : values) {
        writeRealLine(out, 0x1234, value);
        expected += expectedLine(0x1234, "%f", value, 0);
    }
    flushSink(out);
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
    // Random doubles below 2^32 in magnitude, every exponent alike, subnormals included.
    for (int i = 0; i < 2000000; ++i) {
        const std::uint64_t exponent = random() % (1023 + 32);
        const std::uint64_t bits = (random() & 0x800fffffffffffffu) | (exponent << 52);
        values.push_back(std::bit_cast<double>(bits));
    }
    expectRealLinesMatch(values);
}

TEST(Sink, FloatLinesMatchTheCLibrary) {
    std::string captured;
    std::string expected;
    Sink out = memorySink(captured);
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 0.1f,
                                 1e-8f,
                                 -1e-9f,
                                 4.7e-7f,
                                 5e-7f,
                                 std::nextafter(1e7f, 0.0f),
                                 2147483520.0f,
                                 -2147483520.0f,
                                 1e-45f,
                                 1.17549435e-38f,
                                 131072.5f,
                                 0.0078125f,
                                 0.0234375f};
    std::mt19937 random(3);
    for (int i = 0; i < 1000000; ++i) {
        // Every exponent below 2^31, subnormals included.
        const auto exponent = static_cast<std::uint32_t>(random() % (127 + 31));
        const auto bits = static_cast<std::uint32_t>(random() & 0x807fffffu) | (exponent << 23);
        values.push_back(std::bit_cast<float>(bits));
    }
    for (const float value : values) {
        writeRealLine(out, 0x10, value);
        expected += expectedLine(0x10, "%f", value, 0);
    }
    flushSink(out);
    EXPECT_TRUE(captured == expected);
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

TEST(Sink, FullDeviceFails) {
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    Sink out = fdSink(fd);
    writeText(out, "x");
    EXPECT_TRUE(sinkOpen(out));
    flushSink(out);
    EXPECT_EQ(out.state, SinkState::failed);
    EXPECT_EQ(out.error, ENOSPC);
    writeText(out, "dropped");
    flushSink(out);
    EXPECT_EQ(out.state, SinkState::failed);
    ::close(fd);
}

TEST(Sink, ClosedPipeIsNotAFailure) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    Sink out = fdSink(ends[1]);
    writeText(out, "x");
    flushSink(out);
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(out.state, SinkState::closed);
    ::close(ends[1]);
}

}  // namespace
