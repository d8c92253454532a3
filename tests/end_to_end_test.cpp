// Runs the built binary with real argument vectors on fixture files and pins
// the whole standard output, standard error and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
};

// stdoutPath: when set, standard output goes to that file instead of a pipe.
Outcome run(const std::string& directory, const std::vector<std::string>& arguments,
            const char* stdoutPath = nullptr) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(TOVRAKEL_BINARY)};
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const int out = stdoutPath ? ::open(stdoutPath, O_WRONLY) : outPipe[1];
        ::dup2(out, STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(TOVRAKEL_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    Outcome outcome;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* targets[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0) {
        ::poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[65536];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                targets[i]->append(chunk, static_cast<std::size_t>(got));
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class EndToEnd : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tovrakel-e2e-XXXXXX";
        directory = ::mkdtemp(pattern);
        writeFile(directory + "/empty.bin", "");
        writeFile(directory + "/one.bin", "A");
        writeFile(directory + "/notext.bin", std::string("\x00\x01\x02\x03\x04", 5));
        writeFile(directory + "/mixed.bin",
                  std::string("\x2a\0\0\0\0\0\x80\x3f\0\0\0\0\0\0\xf0\x3fhi!\0\0", 21));
        writeFile(directory + "/%s %n.bin", "abc\n\n");
        writeFile(directory + "/-data.bin", "abc\n\n");
        writeFile(directory + "/caf\xc3\xa9.bin", "abc\n\n");
    }
    static void TearDownTestSuite() {
        const std::string command = "rm -rf '" + directory + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    static std::string directory;
};

std::string EndToEnd::directory;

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
        {{"."}, "No data read!\n\n", 1},
        {{"one.bin"}, std::string("\nProcessing one.bin:\n") + kAllHeaders, 0},
        {{"-string", "-int", "one.bin"},
         "\nProcessing one.bin:\n\nINT (4 bytes):\n\nSTRINGS:\n",
         0},
        {{"-string", "notext.bin"}, "\nProcessing notext.bin:\n\nSTRINGS:\n", 0},
        {{"mixed.bin"}, std::string("\nProcessing mixed.bin:\n") + kMixedReport, 0},
        {{"-length", "2147483647", "mixed.bin"},
         std::string("\nProcessing mixed.bin:\n") + kMixedReport,
         0},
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
        std::string trace;
        for (const std::string& a : c.arguments) {
            trace += "'" + a + "' ";
        }
        SCOPED_TRACE(trace);
        const Outcome outcome = run(directory, c.arguments);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, c.status);
    }
}

TEST_F(EndToEnd, FullOutputDeviceIsAFailure) {
    const Outcome outcome = run(directory, {"mixed.bin"}, "/dev/full");
    EXPECT_EQ(outcome.err, "tovrakel: could not write standard output: No space left on device\n");
    EXPECT_EQ(outcome.status, 1);
}

// Runs a report of about 20 MB into a pipe whose reader leaves after the
// first bytes; gives the raw wait status and what reached standard error.
int runIntoClosedPipe(const std::string& directory, void (*pipeSignal)(int), std::string& err) {
    writeFile(directory + "/large.bin", std::string(1 << 20, '\x01'));
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe";
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        std::signal(SIGPIPE, pipeSignal);
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        ::execl(TOVRAKEL_BINARY, TOVRAKEL_BINARY, "-int", "-max", "2147483647", "-length",
                "1048576", "large.bin", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    char first[16];
    EXPECT_GT(::read(outPipe[0], first, sizeof first), 0);
    ::close(outPipe[0]);
    char chunk[4096];
    for (ssize_t got; (got = ::read(errPipe[0], chunk, sizeof chunk)) > 0;) {
        err.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(errPipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST_F(EndToEnd, ClosedPipeEndsTheRunAsForAnyFilter) {
    std::string err;
    const int status = runIntoClosedPipe(directory, SIG_DFL, err);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(err, "");
}

TEST_F(EndToEnd, ClosedPipeWithSigpipeIgnoredEndsQuietly) {
    std::string err;
    const int status = runIntoClosedPipe(directory, SIG_IGN, err);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(err, "");
}

TEST_F(EndToEnd, SampleShowsEverySection) {
    const Outcome outcome = run(directory, {TOVRAKEL_SAMPLE});
    EXPECT_EQ(outcome.status, 0);
    for (const char* header : {"\nINT (4 bytes):\n0", "\nFLOAT (4 bytes):\n0",
                               "\nDOUBLE (8 bytes):\n0", "\nSTRINGS:\n0"}) {
        EXPECT_NE(outcome.out.find(header), std::string::npos) << header;
    }
}

}  // namespace
