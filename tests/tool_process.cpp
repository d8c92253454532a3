#include "tests/tool_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    for (std::string word; command >> word;) {
        words.push_back(word);
    }
#endif
    return words;
}

[[noreturn]] void startChild(const ToolRun& run, int outWrite, int errWrite) {
    if (run.stdoutPath != nullptr) {
        outWrite = ::open(run.stdoutPath, O_WRONLY);
    }
    ::dup2(outWrite, STDOUT_FILENO);
    ::dup2(errWrite, STDERR_FILENO);
    std::signal(SIGPIPE, run.pipeSignal);
    if (run.unprivileged && ::geteuid() == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(126);
        }
    }
    if (::chdir(run.directory.c_str()) != 0) {
        ::_exit(126);
    }
    std::vector<std::string> words = emulatorWords();
    words.push_back(run.binary);
    words.insert(words.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

ToolOutcome runTool(const ToolRun& run) {
    ToolOutcome outcome;
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        return outcome;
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
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[65536];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            const bool leave = i == 0 && run.closeAfterFirstRead && got > 0;
            if (got > 0) {
                targets[i]->append(chunk, static_cast<std::size_t>(got));
            }
            if (got <= 0 || leave) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    outcome.signaled = WIFSIGNALED(status);
    outcome.status = outcome.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
    outcome.peakKiB = usage.ru_maxrss;
    return outcome;
}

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
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TempDirectory::TempDirectory() {
    char pattern[] = "/tmp/tovrakel-test-XXXXXX";
    path = ::mkdtemp(pattern);
}

TempDirectory::~TempDirectory() {
    const std::string command = "rm -rf '" + path + "'";
    [[maybe_unused]] const int ignored = std::system(command.c_str());
}
