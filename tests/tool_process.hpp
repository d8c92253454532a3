// Runs the built tovrakel binary as a child process with a real argument
// vector and collects what it printed and how it ended.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "tests/line_ends.hpp"

struct ToolRun {
    std::string binary = TOVRAKEL_BINARY;
    std::vector<std::string> arguments;
    std::string directory = ".";       // the child's working directory
    const char* stdoutPath = nullptr;  // standard output to this file instead of a pipe
    bool closeAfterFirstRead = false;  // the reader of standard output leaves early
    void (*pipeSignal)(int) = SIG_DFL;
    bool unprivileged = false;  // drop to the user nobody when started as root
    // Where POSIX has them: NAME=VALUE set in the child's environment, a pipe
    // for standard output that is non-blocking for its writer, reads of it of
    // at most `readSize` bytes, and after each a call with the child's id
    // (which may signal it and wait: a slow reader).
    std::vector<std::string> environment;
    bool nonBlockingOutput = false;
    std::size_t readSize = 65536;
    void (*afterRead)(int child) = nullptr;
};

struct ToolOutcome {
    std::string out;
    std::string err;
    bool signaled = false;
    int status = -1;  // the exit status, or the signal number when signaled
    long peakKiB = 0;
};

ToolOutcome runBuiltTool(const ToolRun& run);

// Two buffers of the largest length, 2 GiB each, fill a 32-bit address
// space, where the program itself needs room too: there the tool says that
// it could not allocate them.
inline constexpr bool kLargestLengthFits = sizeof(void*) >= 8;
inline constexpr char kLargestLength[] = "2147483647";

// What the tool prints for the input file ".": Windows opens no directory as
// a file, elsewhere it opens and reads nothing.
#ifdef _WIN32
inline constexpr char kCurrentDirectoryReport[] = "Could not open .!\n\n";
#else
inline constexpr char kCurrentDirectoryReport[] = "No data read!\n\n";
#endif

// Whether the tool runs under an emulator, whose own memory and signals
// then stand in the way of the tool's.
bool underEmulator();

// Whether runBuiltTool measures the tool's peak memory (peakKiB): where it runs
// natively on a POSIX system.
bool measuresPeakMemory();

// A path on the build machine as the tool names it: Windows programs under
// wine see the machine's root as the drive Z:.
std::string toolPath(const std::string& path);

// The argument vector as a shell would show it, for failure messages.
std::string describe(const std::vector<std::string>& arguments);

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

// A fresh directory for temporary files, removed with everything in it at exit of scope.
struct TempDirectory {
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    std::string path;
};
