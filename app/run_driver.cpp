#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/command_line.hpp"
#include "app/run_driver.hpp"
#include "scan/scan.hpp"
#include "scan/sink.hpp"

namespace {

struct FreeBuffer {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};
using Buffer = std::unique_ptr<unsigned char, FreeBuffer>;

// A length of 0 still gives a valid buffer that holds no bytes; a negative one none.
Buffer requestBuffer(std::int32_t length) {
    if (length < 0) {
        return nullptr;
    }
    const std::size_t size = length == 0 ? 1 : static_cast<std::size_t>(length);
    return Buffer(static_cast<unsigned char*>(std::malloc(size)));
}

#if defined(__linux__)
// The data buffer is filled whole by the read. Backed by 2 MiB pages the
// kernel fills it several times faster than page by 4 KiB page, so a large
// one is aligned for them and marked as wanting them; pages that the read
// does not reach are still never touched.
Buffer requestDataBuffer(std::int32_t length) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (length < static_cast<std::int64_t>(kHugePage)) {
        return requestBuffer(length);
    }
    const std::size_t size = (static_cast<std::size_t>(length) + kHugePage - 1) & ~(kHugePage - 1);
    void* buffer = std::aligned_alloc(kHugePage, size);
#ifdef MADV_HUGEPAGE
    if (buffer != nullptr) {
        ::madvise(buffer, size, MADV_HUGEPAGE);  // only advice: a refusal changes nothing
    }
#endif
    return Buffer(static_cast<unsigned char*>(buffer));
}
#else
// Elsewhere the C library's own large allocations are as good as it gets.
Buffer requestDataBuffer(std::int32_t length) {
    return requestBuffer(length);
}
#endif

void writeNamed(Sink& out, std::string_view before, const char* name, std::string_view after) {
    writeText(out, before);
    writeText(out, name);
    writeText(out, after);
}

void reportOutputFailure(const Sink& out) {
    // Nothing more can be done if standard error fails too.
    Sink err = fdSink(STDERR_FILENO);
    writeText(err, "tovrakel: could not write standard output: ");
    writeText(err, std::strerror(out.error));
    writeText(err, "\n");
    flushSink(err);
}

}  // namespace

int runScan(const Settings& settings, Sink& out) {
    // Both requests are made before either is tested.
    const Buffer data = requestDataBuffer(settings.length);
    const Buffer textRun = requestBuffer(settings.length);
    if (!data || !textRun) {
        writeText(out, "Could not allocate buffers!\n\n");
        return 1;
    }
    std::FILE* file = std::fopen(settings.inputfile, "rb");
    if (file == nullptr) {
        writeNamed(out, "Could not open ", settings.inputfile, "!\n\n");
        return 1;
    }
    const std::size_t count =
        std::fread(data.get(), 1, static_cast<std::size_t>(settings.length), file);
    std::fclose(file);
    if (count == 0) {
        writeText(out, "No data read!\n\n");
        return 1;
    }
    const InputData input{data.get(), static_cast<std::int32_t>(count)};
    writeNamed(out, "\nProcessing ", settings.inputfile, ":\n");
    scanSections(input, settings, textRun.get(), out);
    return 0;
}

int runTool(int argc, const char* const* argv, Sink& out) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    int status = 1;
    switch (commandLine.outcome) {
        case CommandLineOutcome::usage: printUsage(out); break;
        case CommandLineOutcome::noInputFile: writeText(out, "No input file!\n\n"); break;
        case CommandLineOutcome::missingValue:
            writeNamed(out, "Missing value for ", commandLine.optionWithoutValue, "!\n\n");
            break;
        case CommandLineOutcome::run: status = runScan(commandLine.settings, out); break;
    }
    flushSink(out);
    if (out.state == SinkState::failed) {
        reportOutputFailure(out);
        return 1;
    }
    // A reader that went away wanted no more; the run ends as it would have.
    return status;
}
