// The tool at the limits of its inputs: every row runs the built binary and
// compares the whole output with the plain reference implementation.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/run_driver.hpp"
#include "tests/reference/reference_report.hpp"
#include "tests/test_support.hpp"
#include "tests/tool_process.hpp"

namespace {

#ifdef TOVRAKEL_SANITIZED
// Starts the built tool with extreme arguments or inputs and compares its output and exit status
// with an expectation. expectedReport makes that from the file's bytes, the settings that
// parseCommandLine reads and the sections of referenceSections; where that can't serve, the tests
// spell the text out. The fixture files are written once, before the first test, into a directory
// that the tests share and add files to. Memory checks stand at the end of their tests, because
// they may skip.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr char kNoPeakMemory[] =
    "peak memory is measured in native POSIX builds without a sanitizer only";

// What the tool must print for these arguments on a file holding `bytes`.
std::string expectedReport(const std::vector<std::string>& arguments, const std::string& bytes) {
    std::vector<const char*> argv{"tovrakel"};
    for (const std::string& a : arguments) {
        argv.push_back(a.c_str());
    }
    const Settings settings = parseCommandLine(static_cast<int>(argv.size()), argv.data()).settings;
    // Where the largest length doesn't fit, asking for exactly 2147483647 bytes is expected to
    // fail, whatever the file holds.
    if (!kLargestLengthFits && settings.length == std::numeric_limits<std::int32_t>::max()) {
        return "Could not allocate buffers!\n\n";
    }
    // The shorter of the two counts: length 4 on nine.bin gives 4, length 2147483647 on the 133
    // bytes of varied.bin gives 133. A negative length must not reach this line, as n would be
    // negative; the row that has one spells its text out.
    const std::int64_t n = std::min<std::int64_t>(settings.length, std::ssize(bytes));
    if (n == 0) {
        return "No data read!\n\n";
    }
    return std::string("\nProcessing ") + settings.inputfile + ":\n" +
           referenceSections(reinterpret_cast<const unsigned char*>(bytes.data()), n,
                             scanSettingsOf(scanSettings(settings)));
}

class Limits : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        fixtures = new TempDirectory;
        writeFile(path("nine.bin"), std::string("\x2a\0\0\0\0\0\xf0\x3f\0", 9));
        std::string varied;
        // A fixed seed and arithmetic that wraps at 2^32 give the same 96 bytes on each run. With
        // the 20 and 17 bytes added below, the file has 133.
        std::uint32_t state = 12345;
        for (int i = 0; i < 96; ++i) {
            state = state * 1103515245u + 12345u;
            varied += static_cast<char>(state >> 24);
        }
        varied += std::string("\xff\xff\xff\x7f\0\0\0\x80\0\0\0\0\0\0\0\x80\x01\0\0\0", 20);
        varied += std::string("\0\0\x80\x3f\0\0\xc0\x7f\0\0\x80\xff\xff\xff\xff\xce\0", 17);
        writeFile(path("varied.bin"), varied);
        // Runs of one, two and three letters, each closed by a zero byte, lie around the small
        // minimum lengths of ShortestTextRun, and %s%n would show if text were used as a format.
        writeFile(path("text.bin"), std::string("A\0BC\0DEF\0 ~\t%s%n\x7f\x80xyzw\xff\0", 24));
    }
    static void TearDownTestSuite() { delete fixtures; }

    static std::string path(const std::string& name) { return fixtures->path + "/" + name; }

    // The tool starts in the fixture directory, so the rows name files without a path and the
    // report's heading is the same wherever the directory lies.
    static ToolOutcome run(const std::vector<std::string>& arguments) {
        ToolRun run;
        run.arguments = arguments;
        run.directory = fixtures->path;
        return runBuiltTool(run);
    }

    // Each row: the arguments, the last of which names a fixture file.
    static void expectRowsMatchTheReference(const std::vector<std::vector<std::string>>& rows) {
        for (const auto& arguments : rows) {
            SCOPED_TRACE(describe(arguments));
            const std::string expected =
                expectedReport(arguments, readFile(path(arguments.back())));
            const ToolOutcome outcome = run(arguments);
            EXPECT_EQ(outcome.out, withLineEnds(expected));
            EXPECT_EQ(outcome.err, "");
            EXPECT_FALSE(outcome.signaled);
            // A report begins with the empty line before Processing, while the messages of
            // expectedReport begin with a letter; so the first character tells success, status 0,
            // from failure, status 1.
            EXPECT_EQ(outcome.status, expected[0] == '\n' ? 0 : 1);
        }
    }

    static TempDirectory* fixtures;
};

TempDirectory* Limits::fixtures = nullptr;

// Sizes 0 to 9 go from no data to windows of four and eight bytes that just don't fit, just fit or
// fit at a second offset. Five steps, ten sizes and two forms make 100 runs.
TEST_F(Limits, StepsOnEverySmallSize) {
    std::vector<std::vector<std::string>> rows;
    for (const char* align : {"2147483647", "-2147483648", "0", "1", "x"}) {
        for (int size = 0; size <= 9; ++size) {
            rows.push_back({"-align", align, "-length", std::to_string(size), "nine.bin"});
            rows.push_back({"-swap", "-smallfloat", "-1", "-align", align, "-length",
                            std::to_string(size), "nine.bin"});
        }
    }
    expectRowsMatchTheReference(rows);
}

// The pairs take in the whole range, reversed and equal bounds, and bounds one apart at both ends
// of it, where adding 1 to the upper one would overflow 32 bits. 4294967295 and 4294967297 lie
// outside that range altogether.
TEST_F(Limits, Bounds) {
    std::vector<std::vector<std::string>> rows;
    const std::pair<const char*, const char*> bounds[] = {
        {"-2147483648", "2147483647"}, {"2147483647", "-2147483648"},  {"7", "7"},  {"7", "8"},
        {"2147483646", "2147483647"},  {"-2147483648", "-2147483647"}, {"-1", "1"}, {"0", "2"},
        {"4294967295", "4294967297"},
    };
    for (const auto& [min, max] : bounds) {
        rows.push_back({"-min", min, "-max", max, "varied.bin"});
        rows.push_back({"-min", min, "-max", max, "-smallfloat", "-1", "varied.bin"});
        rows.push_back({"-min", min, "-max", max, "-swap", "-align", "4", "varied.bin"});
    }
    // 1e999 is beyond a double's range, 1e-320 is subnormal as a double and too small for a float,
    // and -x looks like an option.
    for (const char* smallfloat : {"1e999", "-1e999", "nan", "-0", "0", "1e-320", "0.5", "-x"}) {
        rows.push_back({"-float", "-double", "-smallfloat", smallfloat, "varied.bin"});
    }
    expectRowsMatchTheReference(rows);
}

TEST_F(Limits, ShortestTextRun) {
    std::vector<std::vector<std::string>> rows;
    for (const char* minstrlen :
         {"-2147483648", "-1", "0", "1", "2", "3", "4", "22", "2147483646", "2147483647"}) {
        rows.push_back({"-string", "-minstrlen", minstrlen, "text.bin"});
    }
    rows.push_back({"-minstrlen", "0", "-length", "2147483647", "text.bin"});
    expectRowsMatchTheReference(rows);
}

TEST_F(Limits, FilesThatAreNotPlainData) {
#ifdef _WIN32
    const std::string nullDevice = "NUL";
#else
    const std::string nullDevice = "/dev/null";
#endif
    // These rows have no file bytes to hand to the reference, so their texts are spelled out. The
    // one with -length -1 expects the allocation message although it names a directory.
    const struct {
        std::vector<std::string> arguments;
        const char* out;
    } cases[] = {
        {{"."}, kCurrentDirectoryReport},
        {{nullDevice}, "No data read!\n\n"},
        {{"-length", kLargestLength, nullDevice},
         kLargestLengthFits ? "No data read!\n\n" : "Could not allocate buffers!\n\n"},
        {{"/nonexistent/file"}, "Could not open /nonexistent/file!\n\n"},
        {{"-length", "-1", "."}, "Could not allocate buffers!\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.arguments));
        const ToolOutcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.out, withLineEnds(c.out));
        EXPECT_EQ(outcome.status, 1);
    }
}

TEST_F(Limits, FifoDeliversFewerBytesThanAsked) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFO in the file system";
#else
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes("\x2a\0\0\0\0abc\0\0", 10);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs a process of
    // its own, which waits there for the tool.
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        // Two writes, so that the reader sees the data arrive in pieces.
        const bool ok = ::write(fd, bytes.data(), 4) == 4 && ::usleep(20000) == 0 &&
                        ::write(fd, bytes.data() + 4, bytes.size() - 4) == 6;
        ::_exit(ok ? 0 : 1);
    }
    // Must come before waitpid, or the writer would never get past its open. A single read may
    // return just the first 4 of the 10 bytes, so the expected report needs reading on to the end.
    const ToolOutcome outcome = run({"fifo"});
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(outcome.out, expectedReport({"fifo"}, bytes));
    EXPECT_EQ(outcome.status, 0);
#endif
}

TEST_F(Limits, UnreadableFile) {
    writeFile(path("secret.bin"), "secret\0\0");
#ifdef _WIN32
    // What keeps a program from a file here: another one that holds it open
    // and shares it with none.
    const HANDLE held = ::CreateFileA(path("secret.bin").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ToolOutcome outcome = run({"secret.bin"});
    ::CloseHandle(held);
#else
    ASSERT_EQ(::chmod(path("secret.bin").c_str(), 0), 0);
    ToolRun run;
    run.arguments = {"secret.bin"};
    run.directory = fixtures->path;
    if (::geteuid() == 0) {
        // Root reads any file: run as the user nobody instead, with a copy of
        // the binary where nobody can reach it.
        ASSERT_EQ(::chmod(fixtures->path.c_str(), 0755), 0);
        run.binary = path("tovrakel");
        writeFile(run.binary, readFile(TOVRAKEL_BINARY));
        ASSERT_EQ(::chmod(run.binary.c_str(), 0755), 0);
        run.unprivileged = true;
    }
    const ToolOutcome outcome = runBuiltTool(run);
    if (outcome.status == 126 || outcome.status == 127) {
        GTEST_SKIP() << "the user nobody cannot run the binary here (status " << outcome.status
                     << ")";
    }
#endif
    EXPECT_EQ(outcome.out, withLineEnds("Could not open secret.bin!\n\n"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 1);
}

TEST_F(Limits, LargestLengthOnASmallFileTouchesLittleMemory) {
    const std::vector<std::string> arguments{"-length", kLargestLength, "varied.bin"};
    const ToolOutcome outcome = run(arguments);
    EXPECT_EQ(outcome.out, withLineEnds(expectedReport(arguments, readFile(path("varied.bin")))));
    EXPECT_EQ(outcome.status, kLargestLengthFits ? 0 : 1);
    // The output is compared before this skip, so it counts in every build.
    if (kSanitized || !measuresPeakMemory()) {
        GTEST_SKIP() << kNoPeakMemory;
    }
    // Both buffers are requested at full size but only what is used is touched.
    EXPECT_LT(outcome.peakKiB, 16 * 1024);
}

// A sparse file larger than 2 GiB: exactly 2147483647 bytes are read, and
// what lies at the very end of them shows the walk's and the run's bounds.
TEST_F(Limits, SparseFileBeyondTwoGibibytes) {
    const std::string big = path("big.bin");
#ifdef _WIN32
    // Here the file grows to its size first and a stream writes into it.
    writeFile(big, "");
    std::filesystem::resize_file(big, std::uintmax_t{3} << 30);
    std::fstream file(big, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file);
    const auto put = [&file](std::int64_t offset, const std::string& bytes) {
        return static_cast<bool>(file.seekp(offset).write(bytes.data(), std::ssize(bytes)));
    };
#else
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, std::int64_t{3} << 30), 0);
    const auto put = [fd](std::int64_t offset, const std::string& bytes) {
        return ::pwrite(fd, bytes.data(), bytes.size(), offset) == std::ssize(bytes);
    };
#endif
    // Reading 2147483647 bytes ends after offset 0x7ffffffe. The 42 lies on a multiple of 4, as
    // -align 4 needs, and hello is closed at 0x7ffffff5. Of the letters from 0x7ffffff8 on, seven
    // are read, and the end comes before a zero byte does.
    ASSERT_TRUE(put(0x7fffffe0, std::string("\x2a\0\0\0", 4)));
    ASSERT_TRUE(put(0x7ffffff0, std::string("hello\0", 6)));
    // Open when the read ends: never reported.
    ASSERT_TRUE(put(0x7ffffff8, "ABCDEFGHIJKLMNOP"));
    // Beyond the bytes read.
    ASSERT_TRUE(put(0x80000010, std::string("\x07\0\0\0", 4)));
#ifdef _WIN32
    file.close();
#else
    ::close(fd);
#endif

    // Also where the whole length can't be had, such a file opens.
    const ToolOutcome start = run({"-string", "-length", "16", "big.bin"});
    // The first 16 bytes are zeros, so the heading stands without a line.
    EXPECT_EQ(start.out, withLineEnds("\nProcessing big.bin:\n\nSTRINGS:\n"));
    const ToolOutcome outcome = run(
        {"-int", "-string", "-align", "4", "-max", "100", "-length", kLargestLength, "big.bin"});
    std::remove(big.c_str());
    // Spelled out, since expectedReport would need the file's bytes in the test's own memory.
    EXPECT_EQ(
        outcome.out,
        withLineEnds(kLargestLengthFits ? "\nProcessing big.bin:\n\nINT (4 bytes):\n7fffffe0: 42\n"
                                          "\nSTRINGS:\n7ffffff0: hello\n"
                                        : "Could not allocate buffers!\n\n"));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, kLargestLengthFits ? 0 : 1);
    if (kSanitized || !measuresPeakMemory()) {
        GTEST_SKIP() << kNoPeakMemory;
    }
    // In KiB, 2097152 + 16384 = 2113536, or 2 GiB and 16 MiB: the input may be resident in full, a
    // second buffer of that size may not.
    EXPECT_LT(outcome.peakKiB, (std::int64_t{2} << 20) + 16 * 1024);
}

}  // namespace
