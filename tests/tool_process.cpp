/*
 * Starts a program as a child process, collects what it writes to both output streams and then
 * waits for its end, once with Win32 calls and once with POSIX ones. A run whose pipes cannot be
 * made returns the outcome with its default status of -1. On POSIX, the emulator's words, if the
 * build defines them, go in front of the program, and they also decide whether peak memory counts
 * as measured. The remaining helpers handle paths, temporary directories and whole files.
 */
#include "tests/tool_process.hpp"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The command that runs the target's programs on this machine, word by word;
// none when they run natively.
std::vector<std::string> emulatorWords() {
    std::vector<std::string> words;
#ifdef TOVRAKEL_EMULATOR
    std::istringstream command(TOVRAKEL_EMULATOR);
    // Splits at blanks only, without regard to quotes, so no single word can contain a blank.
    for (std::string word; command >> word;) {
        words.push_back(word);
    }
#endif
    return words;
}

}  // namespace

#ifdef _WIN32

namespace {

// One word of a command line as the C runtime's start-up code splits it
// again: quoted when it holds a blank or a quote or is empty, with the
// backslashes before a quote, and before the closing one, doubled.
std::string quoted(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
        return word;
    }
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote gives 2 * 1 + 1 = 3 and then the quote; before other
        // characters the count stays as it was.
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, '\\');
    return text + '"';
}

struct PipeReader {
    HANDLE pipe;
    std::string* text;
};

DWORD WINAPI readPipe(void* context) {
    const auto* reader = static_cast<const PipeReader*>(context);
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(reader->pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        reader->text->append(chunk, got);
    }
    return 0;
}

}  // namespace

ToolOutcome runBuiltTool(const ToolRun& run) {
    ToolOutcome outcome;
    // Both ends start out inheritable and the read ends are taken back below, so that the child
    // holds only the ends it writes to.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherited, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherited, 0)) {
        return outcome;
    }
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    // The pipe then has no writer left, so the read loop ends at once and `out` stays empty. The
    // file must already exist.
    if (run.stdoutPath != nullptr) {
        ::CloseHandle(outWrite);
        outWrite = ::CreateFileA(run.stdoutPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherited, OPEN_EXISTING, 0, nullptr);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    const std::string binary = toolPath(run.binary);
    std::string command = quoted(binary);
    for (const std::string& argument : run.arguments) {
        command += ' ' + quoted(argument);
    }
    PROCESS_INFORMATION child{};
    // The write ends are closed right after this, started or not: while the parent held one, the
    // reads would never come to an end.
    const BOOL started = ::CreateProcessA(binary.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, run.directory.c_str(), &startup, &child);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (!started) {
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        outcome.status = 127;
        return outcome;
    }
    // Standard error on a thread of its own, so that neither pipe fills up
    // while the other one is read.
    PipeReader errReader{errRead, &outcome.err};
    const HANDLE errThread = ::CreateThread(nullptr, 0, readPipe, &errReader, 0, nullptr);
    char chunk[65536];
    DWORD got = 0;
    // Reading comes before waiting for the process, because a child blocked on a full pipe would
    // never exit.
    while (::ReadFile(outRead, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        outcome.out.append(chunk, got);
        if (run.closeAfterFirstRead) {
            break;
        }
    }
    ::CloseHandle(outRead);
    ::WaitForSingleObject(errThread, INFINITE);
    ::CloseHandle(errThread);
    ::CloseHandle(errRead);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    outcome.status = static_cast<int>(status);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    return outcome;
}

bool measuresPeakMemory() {
    return false;
}

// "/tmp/a" becomes "Z:\tmp\a"; relative and empty paths come back unchanged.
std::string toolPath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return path;
    }
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

TempDirectory::TempDirectory() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::string prefix = "tovrakel-test-" + std::to_string(::GetCurrentProcessId()) + "-";
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path candidate = base / (prefix + std::to_string(attempt));
        // False means that the name is taken, so the next number is tried; other failures throw
        // and so end the loop.
        if (std::filesystem::create_directory(candidate)) {
            path = candidate.string();
            return;
        }
    }
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

#else

namespace {

// Runs in the forked child and leaves only through exec or _exit, which skips the exit handlers
// and stdio buffers copied from the parent. Status 126 means that the set-up failed, 127 that exec
// did.
[[noreturn]] void startChild(const ToolRun& run, int outWrite, int errWrite) {
    if (run.stdoutPath != nullptr) {
        outWrite = ::open(run.stdoutPath, O_WRONLY);
    }
    ::dup2(outWrite, STDOUT_FILENO);
    ::dup2(errWrite, STDERR_FILENO);
    // Ignored and default signals stay so across exec, whereas a handler function would be reset
    // to the default.
    std::signal(SIGPIPE, run.pipeSignal);
    for (const std::string& variable : run.environment) {
        const std::size_t equals = variable.find('=');
        ::setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
    }
    // The group goes first, since the process may no longer change it once it has given up root.
    if (run.unprivileged && ::geteuid() == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(126);
        }
    }
    // From here on a relative program path counts from this directory, while `stdoutPath` was
    // opened from the parent's.
    if (::chdir(run.directory.c_str()) != 0) {
        ::_exit(126);
    }
    std::vector<std::string> words = emulatorWords();
    words.push_back(run.binary);
    words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    // These pointers lead into `words`, which must not change any more before exec.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

ToolOutcome runBuiltTool(const ToolRun& run) {
    ToolOutcome outcome;
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        return outcome;
    }
    // Set before the fork, so the child's copy shares the flag; the read end keeps blocking.
    if (run.nonBlockingOutput) {
        ::fcntl(outPipe[1], F_SETFL, ::fcntl(outPipe[1], F_GETFL) | O_NONBLOCK);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        startChild(run, outPipe[1], errPipe[1]);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* targets[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0) {
        ::poll(fds, 2, -1);
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data also counts as an event: the read then returns 0 and the
            // stream is closed below.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[65536];
            // A `readSize` of 100 takes at most 100 bytes at a time, and one above 65536 is cut to
            // the buffer. It must not be 0, which would look like the end of the output.
            const std::size_t wanted = i == 0 ? std::min(run.readSize, sizeof chunk) : sizeof chunk;
            const ssize_t got = ::read(fds[i].fd, chunk, wanted);
            const bool leave = i == 0 && run.closeAfterFirstRead && got > 0;
            if (got > 0) {
                targets[i]->append(chunk, static_cast<std::size_t>(got));
                if (i == 0 && run.afterRead != nullptr) {
                    run.afterRead(child);
                }
            }
            if (got <= 0 || leave) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the loop goes on with the other stream
                // alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    outcome.signaled = WIFSIGNALED(status);
    // A child killed by SIGKILL gives `signaled` and 9, one that exits with 1 gives 1 without it.
    outcome.status = outcome.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
    outcome.peakKiB = usage.ru_maxrss;
    return outcome;
}

bool measuresPeakMemory() {
    return !underEmulator();
}

std::string toolPath(const std::string& path) {
    return path;
}

TempDirectory::TempDirectory() {
    // mkdtemp overwrites the six X in place, so this must be a writable array.
    char pattern[] = "/tmp/tovrakel-test-XXXXXX";
    path = ::mkdtemp(pattern);
}

TempDirectory::~TempDirectory() {
    const std::string command = "rm -rf '" + path + "'";
    [[maybe_unused]] const int ignored = std::system(command.c_str());
}

#endif

bool underEmulator() {
    return !emulatorWords().empty();
}

std::string describe(const std::vector<std::string>& arguments) {
    std::string text = "tovrakel";
    for (const std::string& a : arguments) {
        text += " '" + a + "'";
    }
    return text;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line ends as given, and the temporary stream is closed before the function
    // returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty one.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
