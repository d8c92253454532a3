#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <tovrakel/tovrakel.hpp>

#include "app/command_line.hpp"
#include "app/output.hpp"
#include "app/run_driver.hpp"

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

void writeNamed(Output& out, std::string_view before, const char* name, std::string_view after) {
    writeOutput(out, before);
    writeOutput(out, name);
    writeOutput(out, after);
}

void reportOutputFailure(const Output& out) {
    // Nothing more can be done if standard error fails too.
    Output err = fdOutput(STDERR_FILENO);
    writeOutput(err, "tovrakel: could not write standard output: ");
    writeOutput(err, std::strerror(out.error));
    writeOutput(err, "\n");
    flushOutput(err);
}

}  // namespace

tovrakel::Settings scanSettings(const Settings& settings) {
    tovrakel::Settings scan;
    scan.searchint = settings.searchint;
    scan.searchfloat = settings.searchfloat;
    scan.searchdouble = settings.searchdouble;
    scan.searchstring = settings.searchstring;
    scan.swap = settings.swap;
    scan.align = settings.align;
    scan.min = settings.min;
    scan.max = settings.max;
    scan.minstrlen = settings.minstrlen;
    scan.smallfloat = settings.smallfloat;
    return scan;
}

int runScan(const Settings& settings, Output& out) {
    // Both requests are made before either is tested.
    const Buffer data = requestDataBuffer(settings.length);
    const Buffer textRun = requestBuffer(settings.length);
    if (!data || !textRun) {
        writeOutput(out, "Could not allocate buffers!\n\n");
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
        writeOutput(out, "No data read!\n\n");
        return 1;
    }
    writeNamed(out, "\nProcessing ", settings.inputfile, ":\n");
    // Both buffers are requested on every run, so a length that memory cannot
    // hold twice ends it above; the scan itself writes each run from where it
    // stands in the data.
    // Into a pipe, in larger pieces (fitPipe); the block's pages are touched
    // only as far as the report fills it.
    const Buffer pieces(out.pipe ? static_cast<unsigned char*>(std::malloc(kPipePiece)) : nullptr);
    std::span<char> block;
    if (pieces) {
        block = {reinterpret_cast<char*>(pieces.get()), kPipePiece};
    }
    tovrakel::report(
        {data.get(), count}, scanSettings(settings),
        [&](std::string_view piece) {
            writeOutput(out, piece);
            return outputOpen(out) ? 0 : 1;
        },
        block);
    return 0;
}

int runTool(int argc, const char* const* argv, Output& out) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    int status = 1;
    switch (commandLine.outcome) {
        case CommandLineOutcome::usage: printUsage(out); break;
        case CommandLineOutcome::noInputFile: writeOutput(out, "No input file!\n\n"); break;
        case CommandLineOutcome::missingValue:
            writeNamed(out, "Missing value for ", commandLine.optionWithoutValue, "!\n\n");
            break;
        case CommandLineOutcome::run: status = runScan(commandLine.settings, out); break;
    }
    flushOutput(out);
    if (out.state == OutputState::failed) {
        reportOutputFailure(out);
        return 1;
    }
    // A reader that went away wanted no more; the run ends as it would have.
    return status;
}
