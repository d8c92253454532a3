// The calls on memory and on file ranges: the plan's threads, chunks and
// buffers, each selected section's text in turn (the range scanned once for
// each, so that the sections' lines come in the report's order without the
// whole report held), and the memory or file that the scan reads.
#include <cerrno>
#include <cstring>

#include "scan/stream/file_input.hpp"
#include "scan/stream/range_job.hpp"
#include "scan/stream/range_scan.hpp"
#include "scan/stream/threads.hpp"

namespace {

using namespace range_detail;

int runJob(Job& job, const ScanPlan& plan) {
    const std::uint64_t length = job.end - job.start;
    if (length == 0) {
        return TOVRAKEL_OK;
    }
    unsigned threads = plan.threads != 0 ? plan.threads : usableCores();
    if (threads > kMostThreads) {
        threads = kMostThreads;
    }
    job.chunkBytes = plan.chunkBytes;
    // No more threads than chunks of the smallest size.
    const std::uint64_t chunks =
        (length - 1) / (job.chunkBytes != 0 ? job.chunkBytes : kSmallestChunk) + 1;
    if (threads > chunks) {
        threads = static_cast<unsigned>(chunks);
    }
    // The reads' buffers, the workers' and the calling thread's, within kReadMemory.
    job.pieceBytes = plan.pieceBytes;
    if (job.pieceBytes == 0) {
        const std::size_t share = kReadMemory / (threads > 1 ? threads + 1 : 1);
        job.pieceBytes = share > kPieceBytes ? kPieceBytes : share;
        job.pieceBytes = job.pieceBytes < kSmallestPiece ? kSmallestPiece : job.pieceBytes;
    }
    if (plan.aloneSpan != 0) {
        job.aloneSpan = plan.aloneSpan;
    }
    if (plan.batchRecords != 0 && plan.batchRecords < kBatchRecords) {
        job.batchRecords = plan.batchRecords;
    }
    // A number's bytes always fit, and a text scanner's piece of lines.
    if (plan.batchBytes != 0 && plan.batchBytes < kBatchBytes && !job.text) {
        job.batchBytes = plan.batchBytes < 8 ? 8 : plan.batchBytes;
    }
    if (threads <= 1) {
        return scanAlone(job);
    }
    return scanOnWorkers(job, threads);
}

// The headers of the sections, as the report writes them.
constexpr const char* kHeaders[4] = {"\nINT (4 bytes):\n", "\nFLOAT (4 bytes):\n",
                                     "\nDOUBLE (8 bytes):\n", "\nSTRINGS:\n"};

// The text of the job's range, one section after another: a job for each.
int runTextJob(Job& job, const ScanPlan& plan) {
    const ScanSettings all = job.settings;
    const bool selected[4] = {all.searchint, all.searchfloat, all.searchdouble, all.searchstring};
    for (int section = 0; section < 4; section++) {
        if (!selected[section]) {
            continue;
        }
        const char* header = kHeaders[section];
        const int answer = job.onText(job.context, section, header, std::strlen(header));
        if (answer != 0) {
            return answer;
        }
        job.settings.searchint = section == TOVRAKEL_INT;
        job.settings.searchfloat = section == TOVRAKEL_FLOAT;
        job.settings.searchdouble = section == TOVRAKEL_DOUBLE;
        job.settings.searchstring = section == TOVRAKEL_STRING;
        const int status = runJob(job, plan);
        if (status != TOVRAKEL_OK) {
            return status;
        }
    }
    return TOVRAKEL_OK;
}

int runOnMemory(Job& job, const unsigned char* data, std::uint64_t n, const ScanPlan& plan) {
    static constexpr unsigned char kNothing[1] = {};
    job.source.data = data != nullptr ? data : kNothing;
    job.source.size = n;
    job.start = 0;
    job.end = n;
    job.copy = plan.copy;
    job.onProgress = plan.onProgress;
    return job.text ? runTextJob(job, plan) : runJob(job, plan);
}

int runOnFile(Job& job, const char* path, std::uint64_t start, std::uint64_t end,
              const ScanPlan& plan) {
    FileInput file;
    int status = openInput(path, file);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    job.source.file = &file;
    job.source.size = file.size;
    job.end = end < file.size ? end : file.size;
    job.start = start < job.end ? start : job.end;
    job.copy = plan.copy;
    job.onProgress = plan.onProgress;
    status = job.text ? runTextJob(job, plan) : runJob(job, plan);
    const int error = errno;
    closeInput(file);
    errno = error;
    return status;
}

}  // namespace

ScanPlan defaultPlan(unsigned threads) {
    ScanPlan plan;
    plan.threads = threads;
    return plan;
}

int scanMemoryPlanned(const unsigned char* data, std::uint64_t n, const ScanSettings& settings,
                      const ScanPlan& plan, tovrakel_match_fn onMatch, void* context) {
    Job job;
    job.settings = settings;
    job.onMatch = onMatch;
    job.context = context;
    return runOnMemory(job, data, n, plan);
}

int scanFilePlanned(const char* path, std::uint64_t start, std::uint64_t end,
                    const ScanSettings& settings, const ScanPlan& plan, tovrakel_match_fn onMatch,
                    void* context) {
    Job job;
    job.settings = settings;
    job.onMatch = onMatch;
    job.context = context;
    return runOnFile(job, path, start, end, plan);
}

int textMemoryPlanned(const unsigned char* data, std::uint64_t n, const ScanSettings& settings,
                      const ScanPlan& plan, tovrakel_text_fn onText, void* context) {
    Job job;
    job.settings = settings;
    job.text = true;
    job.onText = onText;
    job.context = context;
    return runOnMemory(job, data, n, plan);
}

int textFilePlanned(const char* path, std::uint64_t start, std::uint64_t end,
                    const ScanSettings& settings, const ScanPlan& plan, tovrakel_text_fn onText,
                    void* context) {
    Job job;
    job.settings = settings;
    job.text = true;
    job.onText = onText;
    job.context = context;
    return runOnFile(job, path, start, end, plan);
}
