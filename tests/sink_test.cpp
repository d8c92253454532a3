#include "scan/sink.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>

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

TEST(Sink, RealLinesMatchTheCLibrary) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1e-9,
                             0.5e-6,
                             1.5e-6,
                             2.5e-6,
                             0.0000005,
                             9999999.9999995,
                             2147483646.5,
                             -2147483647.9999998,
                             5e-324,
                             0.1f};
    std::string captured;
    std::string expected;
    Sink out = memorySink(captured);
    for (const double value : values) {
        writeRealLine(out, 0x1234, value);
        expected += expectedLine(0x1234, "%f", value, 0);
    }
    std::mt19937_64 random(2);
    for (int i = 0; i < 100000; ++i) {
        const double value = std::bit_cast<double>(random() & 0xc1dfffffffffffffu);
        writeRealLine(out, 7, value);
        expected += expectedLine(7, "%f", value, 0);
    }
    flushSink(out);
    EXPECT_EQ(captured, expected);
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
