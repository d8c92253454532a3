// The tool's report reaches standard output whole however the writes to it
// answer: with a part of what was asked (a slow pipe, a signal in the middle
// of a write), with EINTR (a signal before anything was written), or with
// EAGAIN (a non-blocking pipe that is full). A library loaded into the tool
// (tests/short_writes.cpp) makes these answers up at random, or lets real
// ones through, and counts them.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/tool_process.hpp"

namespace {

// The input: "ab" and a zero byte, again and again; each "ab" is a line of the
// report but the last, whose zero byte is the last byte read and is never
// examined. About 5.5 MiB of report, many times the largest pipe.
constexpr std::size_t kRuns = std::size_t{1} << 19;
constexpr char kInput[] = "runs.bin";

std::string expectedReport() {
    std::string text = std::string("\nProcessing ") + kInput + ":\n\nSTRINGS:\n";
    char line[32];
    for (std::size_t i = 0; i + 1 < kRuns; ++i) {
        std::snprintf(line, sizeof line, "%04lx: ab\n", static_cast<unsigned long>(3 * i));
        text += line;
    }
    return text;
}

// The answers of the tool's writes that were not a whole write, as counted.
struct Answers {
    bool whole = false;  // the run delivered the whole report, and only it
    unsigned long shortWrites = 0;
    unsigned long interrupted = 0;
    unsigned long again = 0;
};

class ShortWrites : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        fixtures = new TempDirectory;
        std::string input;
        for (std::size_t i = 0; i < kRuns; ++i) {
            input.append("ab\0", 3);
        }
        writeFile(fixtures->path + "/" + kInput, input);
        expected = new std::string(expectedReport());
    }
    static void TearDownTestSuite() {
        delete fixtures;
        delete expected;
    }

    void SetUp() override {
#ifndef TOVRAKEL_WRITES_SHIM
        GTEST_SKIP() << "no library to load into the tool here";
#else
        if (underEmulator()) {
            GTEST_SKIP() << "the library would be loaded into the emulator";
        }
#endif
    }

    // Runs the tool on the input with the library loaded, `mode` telling it
    // what to do; the whole report must arrive, with nothing on standard
    // error and status 0. Returns what the library counted.
    static Answers run(const std::string& mode, ToolRun tool = {}) {
        const std::string log = fixtures->path + "/writes.log";
        std::remove(log.c_str());
        tool.arguments = {"-string", "-minstrlen", "1", "-length", std::to_string(3 * kRuns),
                          kInput};
        tool.directory = fixtures->path;
#ifdef TOVRAKEL_WRITES_SHIM
        tool.environment.push_back(std::string("LD_PRELOAD=") + TOVRAKEL_WRITES_SHIM);
#endif
        tool.environment.push_back("TOVRAKEL_WRITES=" + mode);
        tool.environment.push_back("TOVRAKEL_WRITES_LOG=" + log);
        // A sanitizer's run-time library, when it is shared, must otherwise come first.
        const char* const asan = std::getenv("ASAN_OPTIONS");
        tool.environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                   ":verify_asan_link_order=0");
        const ToolOutcome outcome = runBuiltTool(tool);
        EXPECT_FALSE(outcome.signaled) << "signal " << outcome.status;
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out.size(), expected->size());
        EXPECT_TRUE(outcome.out == *expected) << "the report differs";
        Answers answers;
        answers.whole = !outcome.signaled && outcome.status == 0 && outcome.err.empty() &&
                        outcome.out == *expected;
        const std::string counts = readFile(log);
        EXPECT_EQ(std::sscanf(counts.c_str(), "short %lu interrupted %lu again %lu",
                              &answers.shortWrites, &answers.interrupted, &answers.again),
                  3)
            << "the library was not loaded";
        return answers;
    }

    static TempDirectory* fixtures;
    static std::string* expected;
};

TempDirectory* ShortWrites::fixtures = nullptr;
std::string* ShortWrites::expected = nullptr;

TEST_F(ShortWrites, RandomPartsInterruptionsAndRefusals) {
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        const Answers answers = run(std::string("short:") + seed);
        EXPECT_GT(answers.shortWrites, 0u);
        EXPECT_GT(answers.interrupted, 0u);
        EXPECT_GT(answers.again, 0u);
    }
}

#ifndef _WIN32
// A slow reader: small reads, and a pause after each, in which the tool's
// write waits for room in the pipe and a signal may meet it there.
void waitBriefly() {
    ::usleep(300);
}
void stopAndContinue(int child) {
    ::kill(child, SIGSTOP);
    waitBriefly();
    ::kill(child, SIGCONT);
    waitBriefly();
}
// The first signal meets a write that has written a part, the second the
// write that follows, which waits with nothing written yet.
void signalHandler(int child) {
    ::kill(child, SIGUSR1);
    waitBriefly();
    ::kill(child, SIGUSR1);
    waitBriefly();
}
void readSlowly(int) {
    waitBriefly();
}
#endif

// Real pipes and real signals: whether a write is cut short depends on when
// each signal arrives, so each case is run until its answers were met, a few
// times at most; every run must deliver the whole report.
TEST_F(ShortWrites, SlowPipeAndSignals) {
#ifdef _WIN32
    GTEST_SKIP() << "no signals to send";
#else
    // Each case must meet writes cut short, and some also EINTR or EAGAIN.
    struct Case {
        const char* what;
        const char* mode;
        void (*afterRead)(int child);
        bool nonBlocking;
        bool interrupts;
    };
    const Case cases[] = {
        {"stopped and continued", "count", stopAndContinue, false, false},
        {"SIGUSR1 handled without SA_RESTART", "handler", signalHandler, false, true},
        {"SIGUSR1 handled with SA_RESTART", "handler-restart", signalHandler, false, false},
        {"a non-blocking pipe", "count", readSlowly, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool met = false;
        bool whole = true;
        for (int attempt = 0; attempt < 5 && !met && whole; ++attempt) {
            ToolRun slow;
            slow.readSize = std::size_t{1} << 14;
            slow.afterRead = c.afterRead;
            slow.nonBlockingOutput = c.nonBlocking;
            const Answers answers = run(c.mode, slow);
            whole = answers.whole;
            met = answers.shortWrites > 0 && (!c.interrupts || answers.interrupted > 0) &&
                  (!c.nonBlocking || answers.again > 0);
        }
        EXPECT_TRUE(met || !whole) << "the writes were never cut short as this case needs";
    }
#endif
}

}  // namespace
