// The calls on memory and on file ranges. A range is cut into chunks; each is
// scanned by a scanner whose window is the chunk, fed from the byte before it
// (which decides whether a run starts at its first byte) and past its end as
// far as its finds need (a number's bytes, a run until it closes). Chunks
// scanned apart thus join into the range's finds with nothing missing or
// twice, whatever the cut points.
//
// On one thread the calling thread scans the range as one chunk and hands
// each find over as it is found. On more, worker threads each take the next
// chunk and keep its finds (or text) in batches, which the calling thread
// hands over chunk by chunk, in order: each section's finds stay ascending.
// A bounded number of chunks is in flight, and of batches, so memory stays
// bounded whatever the range's size: a worker whose chunk is not the next to
// be handed over waits for a batch once few are left, which keeps the last
// ones for the chunk that the calling thread waits on. The text calls scan
// the range once for each selected section, so that the sections' lines
// come in the report's order without the whole report held.
//
// Files are read with pread (ReadFile at an offset on Windows) into each
// worker's reused buffer of 1 MiB, not mapped. Measured by bench/range_bench
// on this 15-core machine with a cached 4 GiB file, every core reading 8 MiB
// chunks: pread passed 43 to 84 GB/s, mapping each chunk and touching every
// page 15 to 35 GB/s (a page fault for each 4 KiB, and a TLB shootdown at
// each unmap); and the resident memory of pread is the buffers alone, where
// every mapped page that a chunk touched counts as resident until it is
// unmapped.
#include "scan/stream/range_scan.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "scan/interface/c_interface.hpp"
#include "scan/stream/file_input.hpp"
#include "scan/stream/stream_scanner.hpp"
#include "scan/stream/threads.hpp"

namespace {

// A batch of one chunk's finds, or of its text, for the calling thread.
constexpr std::size_t kBatchRecords = 4096;
// Holds the bytes of the finds that came from a file (a run's when it lay in
// one read and fits), or the text: more than the 64 KiB piece of a text
// scanner, so that a piece always fits in an empty batch.
constexpr std::size_t kBatchBytes = std::size_t{128} << 10;
constexpr std::uint32_t kNoBytes = UINT32_MAX;

struct Batch {
    Batch* next;
    std::size_t count;  // records
    std::size_t used;   // bytes
    int section;        // of the text
    tovrakel_match records[kBatchRecords];
    std::uint32_t where[kBatchRecords];  // of each record's bytes in `bytes`, or kNoBytes
    unsigned char bytes[kBatchBytes];
};

// Default sizes, measured on this 15-core machine (bench/range_bench). Files
// are read in pieces of 1 MiB, which scan as fast as one piece of 256 MiB. A
// chunk's size follows the finds met so far, so that a chunk's finds fill
// about kChunkOutput: with many finds, a worker ahead of the calling thread
// would otherwise wait for batches; with few, a chunk may be large (8 MiB
// keeps the hand-over of chunks a small share of the time).
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr std::uint64_t kLargestChunk = std::uint64_t{8} << 20;
constexpr std::uint64_t kSmallestChunk = std::uint64_t{64} << 10;
constexpr std::uint64_t kFirstChunk = std::uint64_t{256} << 10;
constexpr std::uint64_t kChunkOutput = std::uint64_t{512} << 10;
// The batches for each chunk in flight: a chunk's output of kChunkOutput fits.
constexpr std::size_t kBatchesPerSlot = 4;
// Finds so many that handing them over costs more than finding them: once
// the chunks done hold more than kDenseOutput bytes of records for each byte
// scanned (measured over kDenseAfter bytes at least), the calling thread
// scans the rest itself and hands each find over as it is found. Workers
// gain nothing there, as the calling thread hands over every find, one at a
// time: on this machine, finds of a default scan of random bytes (12.5 bytes
// of records a byte) went through 15 workers 1.5 to 4 times slower than on
// one thread, those of a narrow scan 4 to 10 times faster.
constexpr std::uint64_t kDenseOutput = 4;
constexpr std::uint64_t kDenseAfter = std::uint64_t{1} << 20;
// Threads are made for at most this many chunks of a range, however many cores.
constexpr unsigned kMostThreads = 256;
// The batches that only the chunk being handed over may take.
constexpr std::size_t kReservedBatches = 2;
// After the chunk's end, a scanner is fed this much at first, then twice as
// much each time, up to a read: most finds need a few bytes past the end.
constexpr std::size_t kFirstStepPastEnd = 64;

// Where the bytes come from: memory, or a file (read into a buffer).
struct Source {
    const unsigned char* data = nullptr;
    const FileInput* file = nullptr;
    std::uint64_t size = 0;  // the end of the data
};

// A chunk in flight.
struct Slot {
    std::uint64_t chunk = UINT64_MAX;
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    Batch* first = nullptr;
    Batch* last = nullptr;
    bool done = false;
    int status = TOVRAKEL_OK;
    int error = 0;  // errno of a failed read
};

struct Job;

struct Worker {
    Job* job = nullptr;
    unsigned char* buffer = nullptr;  // for reads of a file
    Thread thread;
    Slot* slot = nullptr;
    std::uint64_t chunk = 0;
    Batch* current = nullptr;
    std::uint64_t output = 0;  // the bytes of the chunk's batches
    int status = TOVRAKEL_OK;  // a failure of its own, kept in the slot at the chunk's end
    // Keeps the next worker's fields off this one's cache lines: each
    // writes its own at every find.
    unsigned char apart[64];
};

struct Job {
    Source source;
    ScanSettings settings;
    const ScanCopy* copy = nullptr;
    bool text = false;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t chunkBytes = 0;  // 0: following the finds
    unsigned threads = 1;
    std::size_t pieceBytes = kPieceBytes;
    // The calling thread's callbacks.
    tovrakel_match_fn onMatch = nullptr;
    tovrakel_text_fn onText = nullptr;
    void* context = nullptr;
    // What the lock guards.
    Lock lock;
    Signal forCaller;   // the chunk being handed over has more, or is done
    Signal forWorkers;  // a chunk or a batch may be had, or the job stops
    Signal forHead;     // a batch came back for the chunk being handed over
    bool headWaits = false;
    std::size_t othersWait = 0;
    Slot* slots = nullptr;
    std::size_t slotCount = 0;
    std::uint64_t nextStart = 0;        // of the next chunk to begin
    std::uint64_t begun = 0;            // chunks
    std::uint64_t chunks = UINT64_MAX;  // once the last has begun
    std::uint64_t scanned = 0;          // bytes of the chunks done, and their output
    std::uint64_t output = 0;
    std::uint64_t head = 0;             // the chunk being handed over
    bool alone = false;                 // the calling thread scans the rest itself
    std::uint64_t failed = UINT64_MAX;  // the first chunk that failed: none after it begins
    Batch* freeBatches = nullptr;
    std::size_t freeCount = 0;
    std::size_t madeBatches = 0;
    std::size_t mostBatches = 0;
    // Read outside the lock too, so that a worker stops within a find; on a
    // cache line of its own, which the writes under the lock leave alone.
    unsigned char before[64];
    std::atomic<int> stop{0};
    unsigned char after[64];
};

// ---- One chunk through one scanner ----

struct ChunkScan {
    std::uint64_t lo;
    std::uint64_t hi;
    tovrakel_match_fn onMatch;  // one of the two
    tovrakel_text_fn onText;
    void* context;
    unsigned char* buffer;
};

// Scans [lo, hi) of the source: TOVRAKEL_OK, a callback's value, or a status
// (errno set for a failed read).
int scanChunk(const Job& job, const ChunkScan& chunk) {
    const std::uint64_t base = chunk.lo > 0 ? chunk.lo - 1 : 0;
    const ScannerWindow window{chunk.lo, chunk.hi};
    tovrakel_scanner* scanner =
        chunk.onText != nullptr
            ? newTextScanner(job.settings, base, window, job.copy, chunk.onText, chunk.context)
            : newMatchScanner(job.settings, base, window, job.copy, chunk.onMatch, chunk.context);
    if (scanner == nullptr) {
        return TOVRAKEL_ERROR_NO_MEMORY;
    }
    const Source& source = job.source;
    std::uint64_t at = base;
    std::size_t step = kFirstStepPastEnd;
    int status = TOVRAKEL_OK;
    for (;;) {
        // Finishing where the data goes on is sound once nothing below hi is
        // pending: finish then hands nothing over but the text's last lines.
        if (at >= source.size || (at >= chunk.hi && scannerLowestPending(scanner) >= chunk.hi)) {
            status = tovrakel_scanner_finish(scanner);
            break;
        }
        std::uint64_t n = 0;
        if (at < chunk.hi) {
            n = chunk.hi - at;
            if (source.file != nullptr && n > job.pieceBytes) {
                n = job.pieceBytes;
            }
        } else {
            n = step < job.pieceBytes ? step : job.pieceBytes;
            step = step < job.pieceBytes ? step * 2 : step;
        }
        if (n > source.size - at) {
            n = source.size - at;
        }
        const unsigned char* bytes = chunk.buffer;
        if (source.file == nullptr) {
            bytes = source.data + at;
        } else {
            status = readAt(*source.file, at, chunk.buffer, static_cast<std::size_t>(n));
            if (status != TOVRAKEL_OK) {
                break;
            }
        }
        status = tovrakel_scanner_feed(scanner, bytes, static_cast<std::size_t>(n));
        at += n;
        if (status != TOVRAKEL_OK || job.stop.load(std::memory_order_relaxed) != 0) {
            break;
        }
    }
    const int error = errno;
    tovrakel_scanner_free(scanner);
    errno = error;
    return status;
}

// ---- The calling thread alone ----

// A copy of a match, field by field: the scanner has just stored them so,
// and wider loads of them would wait for those stores (a copy by two 16-byte
// loads took a third of a default scan's time).
void copyMatch(tovrakel_match& into, const tovrakel_match& from) {
    into.section = from.section;
    into.offset = from.offset;
    into.length = from.length;
    into.int_value = from.int_value;
    into.real_value = from.real_value;
    into.bytes = from.bytes;
}

// Memory is fed in one piece up to the range's end, which is the data's: every
// run's bytes are in it, and the scanner's finds go to the caller as they are.
int scanAlone(const Job& job) {
    ChunkScan chunk{job.start, job.end, job.onMatch, job.onText, job.context, nullptr};
    if (job.source.file != nullptr) {
        chunk.buffer = static_cast<unsigned char*>(std::malloc(job.pieceBytes));
        if (chunk.buffer == nullptr) {
            return TOVRAKEL_ERROR_NO_MEMORY;
        }
    }
    const int status = scanChunk(job, chunk);
    const int error = errno;
    std::free(chunk.buffer);
    errno = error;
    return status;
}

// ---- Workers ----

bool isHead(const Job& job, const Worker& worker) {
    return worker.chunk == job.head;
}

// Puts the worker's batch in its slot, for the calling thread; the lock held.
void publish(Job& job, Worker& worker) {
    Batch* batch = worker.current;
    worker.current = nullptr;
    if (batch == nullptr || (batch->count == 0 && batch->used == 0)) {
        if (batch != nullptr) {
            batch->next = job.freeBatches;
            job.freeBatches = batch;
            job.freeCount++;
        }
        return;
    }
    batch->next = nullptr;
    Slot& slot = *worker.slot;
    if (slot.last != nullptr) {
        slot.last->next = batch;
    } else {
        slot.first = batch;
    }
    slot.last = batch;
    if (isHead(job, worker)) {
        wakeAll(job.forCaller);
    }
}

// Hands the worker's full batch over and gives it an empty one; false when
// the job stops or no memory is left (worker.status says which).
bool nextBatch(Job& job, Worker& worker) {
    acquire(job.lock);
    publish(job, worker);
    for (;;) {
        if (job.stop.load(std::memory_order_relaxed) != 0) {
            release(job.lock);
            return false;
        }
        const std::size_t available = job.freeCount + (job.mostBatches - job.madeBatches);
        const bool head = isHead(job, worker);
        if (available > (head ? 0 : kReservedBatches)) {
            break;
        }
        // The chunk being handed over waits for its batches to come back;
        // the others, for the head to move on or for more to come back.
        if (head) {
            job.headWaits = true;
            waitFor(job.forHead, job.lock);
            job.headWaits = false;
        } else {
            job.othersWait++;
            waitFor(job.forWorkers, job.lock);
            job.othersWait--;
        }
    }
    Batch* batch = job.freeBatches;
    if (batch != nullptr) {
        job.freeBatches = batch->next;
        job.freeCount--;
    } else {
        job.madeBatches++;
    }
    release(job.lock);
    if (batch == nullptr) {
        batch = static_cast<Batch*>(std::malloc(sizeof(Batch)));
        if (batch == nullptr) {
            acquire(job.lock);
            job.madeBatches--;
            release(job.lock);
            worker.status = TOVRAKEL_ERROR_NO_MEMORY;
            return false;
        }
    }
    batch->next = nullptr;
    batch->count = 0;
    batch->used = 0;
    batch->section = 0;
    worker.current = batch;
    return true;
}

// The value with which a worker's callback stops its scanner.
constexpr int kWorkerStopped = 1;

int keepMatch(void* context, const tovrakel_match* match) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
    if (job.stop.load(std::memory_order_relaxed) != 0) {
        return kWorkerStopped;
    }
    // From memory, the bytes are read where they lie when handed over; from
    // a file they are kept when the scanner had them and they fit.
    const bool keep =
        job.source.file != nullptr && match->bytes != nullptr && match->length <= kBatchBytes;
    const std::size_t size = keep ? static_cast<std::size_t>(match->length) : 0;
    Batch* batch = worker.current;
    if (batch == nullptr || batch->count == kBatchRecords || batch->used + size > kBatchBytes) {
        if (!nextBatch(job, worker)) {
            return kWorkerStopped;
        }
        batch = worker.current;
    }
    copyMatch(batch->records[batch->count], *match);
    batch->where[batch->count] = keep ? static_cast<std::uint32_t>(batch->used) : kNoBytes;
    if (keep) {
        std::memcpy(batch->bytes + batch->used, match->bytes, size);
        batch->used += size;
    }
    batch->count++;
    worker.output += sizeof(tovrakel_match) + size;
    return 0;
}

int keepText(void* context, int section, const char* bytes, std::size_t count) {
    Worker& worker = *static_cast<Worker*>(context);
    Job& job = *worker.job;
    while (count > 0) {
        if (job.stop.load(std::memory_order_relaxed) != 0) {
            return kWorkerStopped;
        }
        Batch* batch = worker.current;
        if (batch == nullptr || batch->section != section || batch->used + count > kBatchBytes) {
            // A piece longer than a batch is a part of one string's line.
            if ((batch == nullptr || batch->used > 0) && !nextBatch(job, worker)) {
                return kWorkerStopped;
            }
            batch = worker.current;
            batch->section = section;
        }
        const std::size_t room = kBatchBytes - batch->used;
        const std::size_t part = count < room ? count : room;
        std::memcpy(batch->bytes + batch->used, bytes, part);
        batch->used += part;
        worker.output += part;
        bytes += part;
        count -= part;
    }
    return 0;
}

// The size of the next chunk, the lock held: a chunk's finds about
// kChunkOutput, as many as those met so far suggest; and the last chunks
// shared among the threads.
std::uint64_t nextChunkBytes(const Job& job) {
    if (job.chunkBytes != 0) {
        return job.chunkBytes;
    }
    std::uint64_t size = kFirstChunk;
    if (job.scanned > 0) {
        const double perByte = static_cast<double>(job.output) / static_cast<double>(job.scanned);
        size = perByte * static_cast<double>(kLargestChunk) < static_cast<double>(kChunkOutput)
                   ? kLargestChunk
                   : static_cast<std::uint64_t>(static_cast<double>(kChunkOutput) / perByte);
    }
    const std::uint64_t share = (job.end - job.nextStart) / job.threads;
    size = share < size ? share : size;
    return size < kSmallestChunk ? kSmallestChunk : size;
}

void work(void* argument) {
    Worker& worker = *static_cast<Worker*>(argument);
    Job& job = *worker.job;
    acquire(job.lock);
    for (;;) {
        if (job.stop.load(std::memory_order_relaxed) != 0 || job.nextStart >= job.end ||
            job.begun > job.failed || job.alone) {
            break;
        }
        if (job.begun >= job.head + job.slotCount) {
            waitFor(job.forWorkers, job.lock);
            continue;
        }
        worker.chunk = job.begun++;
        worker.slot = &job.slots[worker.chunk % job.slotCount];
        *worker.slot = Slot{};
        Slot& slot = *worker.slot;
        slot.chunk = worker.chunk;
        slot.lo = job.nextStart;
        const std::uint64_t size = nextChunkBytes(job);
        slot.hi = job.end - slot.lo > size ? slot.lo + size : job.end;
        job.nextStart = slot.hi;
        if (job.nextStart >= job.end) {
            job.chunks = job.begun;
        }
        worker.status = TOVRAKEL_OK;
        worker.output = 0;
        release(job.lock);

        ChunkScan chunk{slot.lo, slot.hi, nullptr, nullptr, &worker, worker.buffer};
        if (job.text) {
            chunk.onText = keepText;
        } else {
            chunk.onMatch = keepMatch;
        }
        int status = scanChunk(job, chunk);
        const int error = errno;
        if (worker.status != TOVRAKEL_OK) {
            status = worker.status;
        }

        acquire(job.lock);
        publish(job, worker);
        slot.done = true;
        slot.status = status == kWorkerStopped ? TOVRAKEL_OK : status;
        slot.error = slot.status == TOVRAKEL_ERROR_READ ? error : 0;
        if (slot.status != TOVRAKEL_OK && worker.chunk < job.failed) {
            job.failed = worker.chunk;
        }
        job.scanned += slot.hi - slot.lo;
        job.output += worker.output;
        if (!job.text && job.scanned >= kDenseAfter && job.output > job.scanned * kDenseOutput) {
            job.alone = true;
        }
        if (isHead(job, worker)) {
            wakeAll(job.forCaller);
        }
    }
    release(job.lock);
}

// Hands one batch over on the calling thread: 0, or the callback's value.
int handOver(const Job& job, Batch& batch) {
    if (job.text) {
        return batch.used > 0 ? job.onText(job.context, batch.section,
                                           reinterpret_cast<const char*>(batch.bytes), batch.used)
                              : 0;
    }
    for (std::size_t i = 0; i < batch.count; i++) {
        // In place: the batch is the calling thread's until it goes back.
        tovrakel_match& match = batch.records[i];
        if (job.source.file == nullptr) {
            match.bytes = job.source.data + match.offset;
        } else {
            match.bytes = batch.where[i] == kNoBytes ? nullptr : batch.bytes + batch.where[i];
        }
        const int answer = job.onMatch(job.context, &match);
        if (answer != 0) {
            return answer;
        }
    }
    return 0;
}

// The calling thread's part: each chunk's batches in order, as they come.
int handOverChunks(Job& job, unsigned char* buffer) {
    int error = 0;
    int status = TOVRAKEL_OK;
    acquire(job.lock);
    while (job.head < job.chunks && status == TOVRAKEL_OK) {
        if (job.alone && job.head == job.begun && job.nextStart < job.end) {
            // The rest on this thread, each find handed over as it is found.
            const ChunkScan rest{job.nextStart, job.end, job.onMatch, nullptr, job.context, buffer};
            job.begun++;
            job.chunks = job.begun;
            job.nextStart = job.end;
            release(job.lock);
            status = scanChunk(job, rest);
            error = status == TOVRAKEL_ERROR_READ ? errno : 0;
            acquire(job.lock);
            job.head++;
            continue;
        }
        Slot& slot = job.slots[job.head % job.slotCount];
        if (slot.chunk != job.head || (slot.first == nullptr && !slot.done)) {
            waitFor(job.forCaller, job.lock);
            continue;
        }
        Batch* batches = slot.first;
        slot.first = nullptr;
        slot.last = nullptr;
        const bool done = slot.done;
        release(job.lock);
        Batch* last = nullptr;
        std::size_t count = 0;
        for (Batch* batch = batches; batch != nullptr; batch = batch->next) {
            if (status == TOVRAKEL_OK) {
                status = handOver(job, *batch);
            }
            last = batch;
            count++;
        }
        acquire(job.lock);
        if (last != nullptr) {
            last->next = job.freeBatches;
            job.freeBatches = batches;
            job.freeCount += count;
            if (job.headWaits) {
                wakeAll(job.forHead);
            }
            if (job.othersWait > 0 && job.freeCount > kReservedBatches) {
                wakeAll(job.forWorkers);
            }
        }
        if (status == TOVRAKEL_OK && done && slot.first == nullptr) {
            status = slot.status;
            error = slot.error;
            job.head++;
            wakeAll(job.forWorkers);
        }
    }
    job.stop.store(1, std::memory_order_relaxed);
    wakeAll(job.forWorkers);
    wakeAll(job.forHead);
    release(job.lock);
    if (error != 0) {
        errno = error;
    }
    return status;
}

void freeBatches(Batch* batch) {
    while (batch != nullptr) {
        Batch* next = batch->next;
        std::free(batch);
        batch = next;
    }
}

// The job on `threads` workers (at least 2, and at most the chunks).
int scanOnWorkers(Job& job, unsigned threads) {
    job.stop.store(0, std::memory_order_relaxed);
    job.threads = threads;
    job.nextStart = job.start;
    job.begun = 0;
    job.chunks = UINT64_MAX;
    job.scanned = 0;
    job.output = 0;
    job.head = 0;
    job.headWaits = false;
    job.othersWait = 0;
    job.alone = false;
    job.failed = UINT64_MAX;
    job.freeBatches = nullptr;
    job.freeCount = 0;
    job.madeBatches = 0;
    // Every worker busy, and a few chunks done ahead of the one handed over.
    job.slotCount = std::size_t{threads} + threads / 2 + 1;
    job.mostBatches = job.slotCount * kBatchesPerSlot + kReservedBatches + 2;
    job.slots = static_cast<Slot*>(std::calloc(job.slotCount, sizeof(Slot)));
    auto* workers = static_cast<Worker*>(std::calloc(threads, sizeof(Worker)));
    // The calling thread's, for the reads of a file that it may scan itself.
    unsigned char* callerBuffer = nullptr;
    if (job.source.file != nullptr) {
        callerBuffer = static_cast<unsigned char*>(std::malloc(job.pieceBytes));
    }
    bool ready = job.slots != nullptr && workers != nullptr &&
                 (job.source.file == nullptr || callerBuffer != nullptr);
    for (unsigned i = 0; ready && i < threads; i++) {
        new (&workers[i]) Worker{};
        workers[i].job = &job;
        if (job.source.file != nullptr) {
            workers[i].buffer = static_cast<unsigned char*>(std::malloc(job.pieceBytes));
            ready = workers[i].buffer != nullptr;
        }
    }
    for (std::size_t i = 0; ready && i < job.slotCount; i++) {
        new (&job.slots[i]) Slot{};
    }
    int status = TOVRAKEL_ERROR_NO_MEMORY;
    if (ready) {
        initLock(job.lock);
        initSignal(job.forCaller);
        initSignal(job.forWorkers);
        initSignal(job.forHead);
        unsigned started = 0;
        while (started < threads && startThread(workers[started].thread, work, &workers[started])) {
            started++;
        }
        // Without a thread of its own (a system that gives none), the
        // calling thread scans alone.
        if (started == 0) {
            status = scanAlone(job);
        } else {
            status = handOverChunks(job, callerBuffer);
        }
        const int error = errno;
        for (unsigned i = 0; i < started; i++) {
            joinThread(workers[i].thread);
        }
        for (std::size_t i = 0; i < job.slotCount; i++) {
            freeBatches(job.slots[i].first);
        }
        for (unsigned i = 0; i < started; i++) {
            freeBatches(workers[i].current);
        }
        freeBatches(job.freeBatches);
        destroySignal(job.forHead);
        destroySignal(job.forWorkers);
        destroySignal(job.forCaller);
        destroyLock(job.lock);
        errno = error;
    }
    const int error = errno;
    for (unsigned i = 0; workers != nullptr && i < threads; i++) {
        std::free(workers[i].buffer);
    }
    std::free(workers);
    std::free(job.slots);
    std::free(callerBuffer);
    errno = error;
    return status;
}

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
    if (plan.pieceBytes != 0) {
        job.pieceBytes = plan.pieceBytes;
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

// ---- The public calls ----

namespace {

int checkMemoryCall(const unsigned char* data, std::uint64_t n, const tovrakel_settings* settings,
                    std::size_t settingsSize, bool hasCallback) {
    if ((data == nullptr && n > 0) || settings == nullptr || !hasCallback) {
        return TOVRAKEL_ERROR_NULL;
    }
    return checkSettings(settings, settingsSize);
}

int checkFileCall(const char* path, std::uint64_t start, std::uint64_t end,
                  const tovrakel_settings* settings, std::size_t settingsSize, bool hasCallback) {
    if (path == nullptr || settings == nullptr || !hasCallback) {
        return TOVRAKEL_ERROR_NULL;
    }
    const int status = checkSettings(settings, settingsSize);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    return start > end ? TOVRAKEL_ERROR_RANGE : TOVRAKEL_OK;
}

}  // namespace

int tovrakel_scan_memory(const unsigned char* data, std::uint64_t n,
                         const tovrakel_settings* settings, std::size_t settings_size,
                         unsigned threads, tovrakel_match_fn on_match, void* context) {
    const int status = checkMemoryCall(data, n, settings, settings_size, on_match != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    return scanMemoryPlanned(data, n, settingsOf(*settings), defaultPlan(threads), on_match,
                             context);
}

int tovrakel_scan_file_range(const char* path, std::uint64_t start, std::uint64_t end,
                             const tovrakel_settings* settings, std::size_t settings_size,
                             unsigned threads, tovrakel_match_fn on_match, void* context) {
    const int status =
        checkFileCall(path, start, end, settings, settings_size, on_match != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    return scanFilePlanned(path, start, end, settingsOf(*settings), defaultPlan(threads), on_match,
                           context);
}

int tovrakel_scan_file(const char* path, const tovrakel_settings* settings,
                       std::size_t settings_size, unsigned threads, tovrakel_match_fn on_match,
                       void* context) {
    return tovrakel_scan_file_range(path, 0, UINT64_MAX, settings, settings_size, threads, on_match,
                                    context);
}

int tovrakel_text_memory(const unsigned char* data, std::uint64_t n,
                         const tovrakel_settings* settings, std::size_t settings_size,
                         unsigned threads, tovrakel_text_fn on_text, void* context) {
    const int status = checkMemoryCall(data, n, settings, settings_size, on_text != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    return textMemoryPlanned(data, n, settingsOf(*settings), defaultPlan(threads), on_text,
                             context);
}

int tovrakel_text_file_range(const char* path, std::uint64_t start, std::uint64_t end,
                             const tovrakel_settings* settings, std::size_t settings_size,
                             unsigned threads, tovrakel_text_fn on_text, void* context) {
    const int status = checkFileCall(path, start, end, settings, settings_size, on_text != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    return textFilePlanned(path, start, end, settingsOf(*settings), defaultPlan(threads), on_text,
                           context);
}
