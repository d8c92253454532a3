// Runs the built binary with real argument vectors on fixture files and pins
// the whole standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tool_process.hpp"

namespace {

// The tests share one directory of fixture files, made once for the suite and removed after the
// last test. The built tool runs with that directory as its working directory, so arguments can be
// bare file names and the expected text holds no path that changes from run to run.
class EndToEnd : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        fixtures = new TempDirectory;
        const std::string& d = fixtures->path;
        writeFile(d + "/empty.bin", "");
        writeFile(d + "/one.bin", "A");
        // The length is given because the literal starts with a zero byte; without it the string
        // would end there and be empty. No byte here is printable, so STRINGS stays empty.
        writeFile(d + "/notext.bin", std::string("\x00\x01\x02\x03\x04", 5));
        // The bytes are 42 as an integer at 0, 1.0 as a float at 4, 1.0 as a double at 8, then
        // "hi!" at 16 and two zeros. The double's last byte, 0x3f, is also '?', so the text run
        // starts at 15.
        writeFile(d + "/mixed.bin",
                  std::string("\x2a\0\0\0\0\0\x80\x3f\0\0\0\0\0\0\xf0\x3fhi!\0\0", 21));
        // A name used as a printf format would break on "%s %n.bin", and "-data.bin" looks like an
        // option but must still be opened as a file.
        for (const char* name : {"%s %n.bin", "-data.bin", "caf\xc3\xa9.bin", " spaced "}) {
            writeFile(d + "/" + name, "abc\n\n");
        }
    }
    static void TearDownTestSuite() { delete fixtures; }

    // Covers the plain runs. A test that needs another standard output, a reader that leaves early
    // or a signal setting fills in its own ToolRun.
    static ToolOutcome run(std::vector<std::string> arguments) {
        ToolRun run;
        run.arguments = std::move(arguments);
        run.directory = fixtures->path;
        return runBuiltTool(run);
    }

    // Static because SetUpTestSuite is static and googletest makes a new fixture object for each
    // test.
    static TempDirectory* fixtures;
};

TempDirectory* EndToEnd::fixtures = nullptr;

// Expected when there are no arguments at all, along with status 1. It is compared as a whole, so
// its spelling and spacing are pinned too.
const char kUsage[] =
    "This program searchs for numbers and strings in a binary file.\n\n"
    "USAGE: tovrakel [-all] [-int] [-float] [-double] [-string]\n"
    "                [-swap] [-align n] [-length m] [-min a] [-max b]\n"
    "                [-smallfloat s] [-minstrlen c] <inputfile>\n\n"
    "-int        Search for 4-byte integer values\n"
    "-float      Search for 4-byte float values\n"
    "-double     Search for 8-byte double values\n"
    "-string     Search for strings\n"
    "-all        All of the above (Default)\n"
    "-swap       Byte-swap numeric values\n"
    "-align      Only look for numeric values on n-byte boundaries (default=1)\n"
    "-length     Look at first m bytes of file only (default=1024)\n"
    "-min        Only report numeric values greater than this value (Default=-10^7)\n"
    "-max        Only report numeric values less than this value (Default = 10^7)\n"
    "-smallfloat Don't report float/double values smaller than +/- s (Default=10^-8)\n"
    "-minstrlen  Don't report strings less than c characters long (Default=3)\n";

const char kAllHeaders[] =
    "\nINT (4 bytes):\n\nFLOAT (4 bytes):\n\nDOUBLE (8 bytes):\n\nSTRINGS:\n";

// The integer at 5 is 00 80 3f 00, or 0x3f8000 = 4161536. The double at 0 is 2^-7 = 0.0078125 plus
// the low byte 0x2a, just above the half, so it prints as 0.007813. There is no line for 0011,
// although 69 21 00 00 is 8553: the last offset at which a group still fits gets none.
const char kMixedReport[] =
    "\nINT (4 bytes):\n0000: 42\n0005: 4161536\n0006: 16256\n0007: 63\n0010: 2189672\n"
    "\nFLOAT (4 bytes):\n0004: 1.000000\n000c: 1.875000\n"
    "\nDOUBLE (8 bytes):\n0000: 0.007813\n0008: 1.000000\n"
    "\nSTRINGS:\n000f: ?hi!\n";

struct Case {
    std::vector<std::string> arguments;
    std::string out;
    int status;
};

// The cases also pin the order of the checks: a length of -1 fails at the buffers before the
// missing file is noticed, while a length of 0 reports the missing file before the lack of data.
// Unknown options such as -h are taken as file names, and sections keep their fixed order whatever
// the order of the options.
TEST_F(EndToEnd, ArgumentVectors) {
    const Case cases[] = {
        {{}, kUsage, 1},
        {{"-h"}, "Could not open -h!\n\n", 1},
        {{"--help"}, "Could not open --help!\n\n", 1},
        {{"-int", "-align", "4"}, "No input file!\n\n", 1},
        {{"one.bin", "-align"}, "Missing value for -align!\n\n", 1},
        {{"-smallfloat"}, "Missing value for -smallfloat!\n\n", 1},
        {{"-length", "-1", "missing.bin"}, "Could not allocate buffers!\n\n", 1},
        {{"-length", "-2147483648", "one.bin"}, "Could not allocate buffers!\n\n", 1},
        {{"missing.bin"}, "Could not open missing.bin!\n\n", 1},
        {{"./missing.bin"}, "Could not open ./missing.bin!\n\n", 1},
        {{"-length", "0", "one.bin"}, "No data read!\n\n", 1},
        {{"-length", "0", "missing.bin"}, "Could not open missing.bin!\n\n", 1},
        {{"empty.bin"}, "No data read!\n\n", 1},
        {{"."}, kCurrentDirectoryReport, 1},
        {{"one.bin"}, std::string("\nProcessing one.bin:\n") + kAllHeaders, 0},
        {{"-string", "-int", "one.bin"},
         "\nProcessing one.bin:\n\nINT (4 bytes):\n\nSTRINGS:\n",
         0},
        {{"-string", "notext.bin"}, "\nProcessing notext.bin:\n\nSTRINGS:\n", 0},
        {{"mixed.bin"}, std::string("\nProcessing mixed.bin:\n") + kMixedReport, 0},
        {{"-length", kLargestLength, "mixed.bin"},
         kLargestLengthFits ? std::string("\nProcessing mixed.bin:\n") + kMixedReport
                            : "Could not allocate buffers!\n\n",
         kLargestLengthFits ? 0 : 1},
        {{"-align", "4", "mixed.bin"},
         "\nProcessing mixed.bin:\n\nINT (4 bytes):\n0000: 42\n0010: 2189672\n"
         "\nFLOAT (4 bytes):\n0004: 1.000000\n000c: 1.875000\n"
         "\nDOUBLE (8 bytes):\n0000: 0.007813\n0008: 1.000000\n\nSTRINGS:\n000f: ?hi!\n",
         0},
        {{"-length", "9", "mixed.bin"},
         "\nProcessing mixed.bin:\n\nINT (4 bytes):\n0000: 42\n"
         "\nFLOAT (4 bytes):\n0004: 1.000000\n\nDOUBLE (8 bytes):\n0000: 0.007813\n"
         "\nSTRINGS:\n",
         0},
        {{"-string", "%s %n.bin"}, "\nProcessing %s %n.bin:\n\nSTRINGS:\n0000: abc\n", 0},
        {{"-string", "-data.bin"}, "\nProcessing -data.bin:\n\nSTRINGS:\n0000: abc\n", 0},
        {{"-string", "caf\xc3\xa9.bin"},
         "\nProcessing caf\xc3\xa9.bin:\n\nSTRINGS:\n0000: abc\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.arguments));
        const ToolOutcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.out, withLineEnds(c.out));
        // The messages for bad arguments and files are expected on standard output, so standard
        // error stays empty even when the status is 1.
        EXPECT_EQ(outcome.err, "");
        EXPECT_FALSE(outcome.signaled);
        EXPECT_EQ(outcome.status, c.status);
    }
}

TEST_F(EndToEnd, FullOutputDeviceIsAFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full";
#else
    ToolRun run;
    run.arguments = {"mixed.bin"};
    run.directory = fixtures->path;
    // Every write to /dev/full fails with ENOSPC. The report is under 300 bytes, so an error that
    // shows up only when buffered output is flushed has to be noticed as well.
    run.stdoutPath = "/dev/full";
    const ToolOutcome outcome = runBuiltTool(run);
    EXPECT_EQ(outcome.err, "tovrakel: could not write standard output: No space left on device\n");
    EXPECT_FALSE(outcome.signaled);
    EXPECT_EQ(outcome.status, 1);
#endif
}

// About 20 MB of report into a pipe whose reader leaves after the first bytes.
TEST_F(EndToEnd, ClosedPipe) {
    writeFile(fixtures->path + "/large.bin", std::string(1 << 20, '\x01'));
    ToolRun run;
    // Every group of four bytes is 0x01010101 = 16843009, above the default maximum of 10^7, hence
    // -max. Without -length only the first 1024 bytes would be read, too little to outlast the
    // reader.
    run.arguments = {"-int", "-max", "2147483647", "-length", "1048576", "large.bin"};
    run.directory = fixtures->path;
    run.closeAfterFirstRead = true;

#ifndef _WIN32
    // Windows has no SIGPIPE: there every writer sees the failed write.
    const ToolOutcome asAnyFilter = runBuiltTool(run);
    EXPECT_TRUE(asAnyFilter.signaled);
    // For a process ended by a signal, status holds the signal's number rather than an exit code.
    EXPECT_EQ(asAnyFilter.status, SIGPIPE);
    EXPECT_EQ(asAnyFilter.err, "");

    // With SIGPIPE ignored the write fails with an error instead. A reader that has left is then a
    // quiet success, unlike the full device above.
    run.pipeSignal = SIG_IGN;
#endif
    const ToolOutcome quietly = runBuiltTool(run);
    EXPECT_FALSE(quietly.signaled);
    EXPECT_EQ(quietly.status, 0);
    EXPECT_EQ(quietly.err, "");
}

TEST_F(EndToEnd, SampleShowsEverySection) {
    const ToolOutcome outcome = run({toolPath(TOVRAKEL_SAMPLE)});
    EXPECT_EQ(outcome.status, 0);
    // Each pattern ends in the first digit of an offset, so a header with no line under it does
    // not match. That digit is 0 because the default length of 1024 keeps offsets below 0x400.
    for (const char* header : {"\nINT (4 bytes):\n0", "\nFLOAT (4 bytes):\n0",
                               "\nDOUBLE (8 bytes):\n0", "\nSTRINGS:\n0"}) {
        EXPECT_NE(outcome.out.find(withLineEnds(header)), std::string::npos) << header;
    }
}

}  // namespace
