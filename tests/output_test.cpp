// The tool's standard output: line ends, failures and a reader that leaves.
#include "app/output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/wait.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/line_ends.hpp"

namespace {

// Whatever the pieces in which the lines reach a file, each of their line
// feeds arrives there as the platform's line end, and nothing else changes.
TEST(Output, FileGetsThePlatformsLineEnds) {
    // Larger than the buffer, and than the pieces in which line ends are converted.
    constexpr std::size_t kLarge = std::size_t{1} << 16;
    std::string text = "\nstart\n\n";
    text += std::string(kOutputCapacity - text.size() - 1, 'x') + "\n\n";
    for (std::size_t i = 0; i < 3 * kLarge; ++i) {
        text += i % 7 == 0 ? '\n' : static_cast<char>('a' + i % 26);
    }
    const std::string big(2 * kLarge, '\n');
    const std::string path =
        ::testing::TempDir() + "tovrakel-output-" + std::to_string(::getpid()) + ".txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    Output out = fdOutput(fd);
    writeOutput(out, text);
    writeOutput(out, "abcd: line\n");
    writeOutput(out, big);
    writeOutput(out, "end\n");
    flushOutput(out);
    ::close(fd);
    EXPECT_EQ(out.state, OutputState::open);
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    in.close();
    std::remove(path.c_str());
    EXPECT_TRUE(written == withLineEnds(text + "abcd: line\n" + big + "end\n"));
}

TEST(Output, FullDeviceFails) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full";
#else
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    Output out = fdOutput(fd);
    writeOutput(out, "x");
    EXPECT_TRUE(outputOpen(out));
    flushOutput(out);
    EXPECT_EQ(out.state, OutputState::failed);
    EXPECT_EQ(out.error, ENOSPC);
    writeOutput(out, "dropped");
    flushOutput(out);
    EXPECT_EQ(out.state, OutputState::failed);
    ::close(fd);
#endif
}

TEST(Output, ClosedPipeIsNotAFailure) {
    int ends[2];
#ifdef _WIN32
    ASSERT_EQ(::_pipe(ends, 4096, _O_BINARY), 0);
    ::close(ends[0]);
    Output out = fdOutput(ends[1]);
    writeOutput(out, "x");
    flushOutput(out);
#else
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    Output out = fdOutput(ends[1]);
    writeOutput(out, "x");
    flushOutput(out);
    std::signal(SIGPIPE, previous);
#endif
    EXPECT_EQ(out.state, OutputState::closed);
    ::close(ends[1]);
}

// A pipe that could be enlarged is, once more than 64 KiB went into it, and
// every byte arrives in order. The output is written in a child process while
// the test reads.
TEST(Output, PipeGetsEveryByteAndIsEnlarged) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes keep the size they are made with on Windows";
#else
    std::string expected = "\nProcessing x:\n";
    for (int i = 0; expected.size() < (std::size_t{3} << 20); ++i) {
        expected += std::to_string(i) + std::string(static_cast<std::size_t>(i % 83), 'p') + "\n";
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ends[0]);
        Output out = fdOutput(ends[1]);
        fitPipe(out);
        writeOutput(out, std::string_view(expected).substr(0, 15));
#ifdef __linux__
        const int before = ::fcntl(ends[1], F_GETPIPE_SZ);
#endif
        // In pieces as large as the library's, as a report arrives.
        for (std::size_t at = 15; at < expected.size(); at += 65000) {
            writeOutput(out, std::string_view(expected).substr(at, 65000));
        }
        flushOutput(out);
        bool fitted = out.state == OutputState::open;
#ifdef __linux__
        // An emulator may not pass the pipe's size on; the pipe then stays as it is.
        const int after = ::fcntl(ends[1], F_GETPIPE_SZ);
        fitted = fitted && (before <= 0 || before >= (1 << 20) || after > before);
#endif
        ::_exit(fitted ? 0 : 1);
    }
    ::close(ends[1]);
    std::string received;
    char piece[1 << 16];
    for (ssize_t size; (size = ::read(ends[0], piece, sizeof piece)) > 0;) {
        received.append(piece, static_cast<std::size_t>(size));
    }
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(received == expected);
#endif
}

}  // namespace
