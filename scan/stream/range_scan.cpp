// The scan of a range on worker threads. A range is cut into chunks; each is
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
// ones for the chunk that the calling thread waits on.
//
// Files are read with pread (ReadFile at an offset on Windows) into each
// worker's reused buffer of 1 MiB, not mapped. Measured by bench/range_bench
// on this 15-core machine with a cached 4 GiB file, every core reading 8 MiB
// chunks: pread passed 43 to 84 GB/s, mapping each chunk and touching every
// page 15 to 35 GB/s (a page fault for each 4 KiB, and a TLB shootdown at
// each unmap); and the resident memory of pread is the buffers alone, where
// every mapped page that a chunk touched counts as resident until it is
// unmapped.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "scan/interface/c_interface.hpp"
#include "scan/stream/file_input.hpp"
#include "scan/stream/range_job.hpp"
#include "scan/stream/stream_scanner.hpp"
#include "scan/stream/threads.hpp"

namespace {

using namespace range_detail;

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
// the job stops.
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
        batch = &job.batches[job.madeBatches++];
    }
    release(job.lock);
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
        job.source.file != nullptr && match->bytes != nullptr && match->length <= job.batchBytes;
    const std::size_t size = keep ? static_cast<std::size_t>(match->length) : 0;
    Batch* batch = worker.current;
    if (batch == nullptr || batch->count == job.batchRecords ||
        batch->used + size > job.batchBytes) {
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
        if (batch == nullptr || batch->section != section || batch->used + count > job.batchBytes) {
            // A piece longer than a batch is a part of one string's line.
            if ((batch == nullptr || batch->used > 0) && !nextBatch(job, worker)) {
                return kWorkerStopped;
            }
            batch = worker.current;
            batch->section = section;
        }
        const std::size_t room = job.batchBytes - batch->used;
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
        const double output = static_cast<double>(job.chunkOutput);
        size = perByte * static_cast<double>(kLargestChunk) < output
                   ? kLargestChunk
                   : static_cast<std::uint64_t>(output / perByte);
    }
    const std::uint64_t share = (job.end - job.nextStart) / job.threads;
    size = share < size ? share : size;
    return size < kSmallestChunk ? kSmallestChunk : size;
}

// The finds of the bytes after a span that the calling thread scanned
// alone: counted as a worker's output would be, not handed over.
struct Probe {
    const Job* job;
    std::uint64_t output;
};

int countMatch(void* context, const tovrakel_match* match) {
    Probe& probe = *static_cast<Probe*>(context);
    const Job& job = *probe.job;
    const bool kept =
        job.source.file != nullptr && match->bytes != nullptr && match->length <= job.batchBytes;
    probe.output += sizeof(tovrakel_match) + (kept ? match->length : 0);
    return 0;
}

void work(void* argument) {
    Worker& worker = *static_cast<Worker*>(argument);
    Job& job = *worker.job;
    acquire(job.lock);
    for (;;) {
        if (job.stop.load(std::memory_order_relaxed) != 0 || job.nextStart >= job.end ||
            job.begun > job.failed) {
            break;
        }
        if (job.probe == kProbeWanted) {
            job.probe = kProbeTaken;
            Probe probe{&job, 0};
            const ChunkScan next{job.probeLo, job.probeHi,   countMatch, nullptr,
                                 &probe,      worker.buffer, nullptr};
            release(job.lock);
            const int status = scanChunk(job, next);
            acquire(job.lock);
            job.probeOutput = status == TOVRAKEL_OK ? probe.output : UINT64_MAX;
            job.probe = kProbeDone;
            wakeAll(job.forCaller);
            continue;
        }
        // While the calling thread scans alone, until it hands chunks back.
        if (job.alone || job.begun >= job.head + job.slotCount) {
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

        ChunkScan chunk{slot.lo, slot.hi, nullptr, nullptr, &worker, worker.buffer, nullptr};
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
        if (job.scanned >= kDenseAfter) {
            job.alone = !job.text && job.output > job.scanned * kDenseOutput;
            // The chunks done lately weigh most: the data may turn dense
            // again after GiBs without finds.
            job.scanned /= 2;
            job.output /= 2;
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
            // A span on this thread, each find handed over as it is found,
            // and a worker's count of the finds after it meanwhile. Memory
            // without progress to tell is fed whole, its finds' bytes lying
            // in it only where no feed past a span's end completes them: the
            // rest of it in one span.
            const std::uint64_t lo = job.nextStart;
            const bool inSpans = job.source.file != nullptr || job.onProgress != nullptr;
            const std::uint64_t hi =
                inSpans && job.end - lo > job.aloneSpan ? lo + job.aloneSpan : job.end;
            const ChunkScan span{lo, hi, job.onMatch, nullptr, job.context, buffer, job.onProgress};
            job.begun++;
            job.nextStart = hi;
            if (hi >= job.end) {
                job.chunks = job.begun;
            } else {
                job.probeLo = hi;
                job.probeHi = job.end - hi > kProbeBytes ? hi + kProbeBytes : job.end;
                job.probe = kProbeWanted;
                wakeAll(job.forWorkers);
            }
            release(job.lock);
            status = scanChunk(job, span);
            error = status == TOVRAKEL_ERROR_READ ? errno : 0;
            acquire(job.lock);
            job.head++;
            if (status == TOVRAKEL_OK && job.probe != kNoProbe) {
                while (job.probe != kProbeDone) {
                    waitFor(job.forCaller, job.lock);
                }
                job.probe = kNoProbe;
                // Sparser: the workers take the next chunks, sized from the probe's finds.
                if (job.probeOutput <= (job.probeHi - job.probeLo) * kDenseOutput) {
                    job.alone = false;
                    job.scanned = job.probeHi - job.probeLo;
                    job.output = job.probeOutput;
                    wakeAll(job.forWorkers);
                }
            }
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
            // Read before the slot may go to a later chunk.
            const std::uint64_t reached = slot.hi;
            job.head++;
            wakeAll(job.forWorkers);
            if (status == TOVRAKEL_OK && job.onProgress != nullptr) {
                release(job.lock);
                status = job.onProgress(job.context, reached);
                acquire(job.lock);
            }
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

}  // namespace

namespace range_detail {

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
    job.probe = kNoProbe;
    job.failed = UINT64_MAX;
    job.freeBatches = nullptr;
    job.freeCount = 0;
    job.madeBatches = 0;
    // Every worker busy, and a few chunks done ahead of the one handed over.
    job.slotCount = std::size_t{threads} + threads / 2 + 1;
    job.mostBatches = job.slotCount * kBatchesPerSlot + kReservedBatches + 2;
    // The head's reserve, and one for a worker ahead, at least. A text's
    // batch uses its bytes alone (its records' pages stay untouched).
    const std::size_t affordable = kBatchMemory / (job.text ? kBatchBytes : sizeof(Batch));
    if (job.mostBatches > affordable) {
        job.mostBatches = affordable > kReservedBatches + 2 ? affordable : kReservedBatches + 2;
    }
    // Chunks whose output fits the batches shared among the slots, so that
    // every worker has a chunk whose output has room.
    const std::uint64_t room = job.text ? kBatchBytes : kBatchRecords * sizeof(tovrakel_match);
    job.chunkOutput = (job.mostBatches - kReservedBatches) * room / job.slotCount;
    job.chunkOutput = job.chunkOutput < kChunkOutput ? job.chunkOutput : kChunkOutput;
    job.slots = static_cast<Slot*>(std::calloc(job.slotCount, sizeof(Slot)));
    job.batches = static_cast<Batch*>(std::malloc(job.mostBatches * sizeof(Batch)));
    auto* workers = static_cast<Worker*>(std::calloc(threads, sizeof(Worker)));
    // The calling thread's, for the reads of a file that it may scan itself.
    unsigned char* callerBuffer = nullptr;
    if (job.source.file != nullptr) {
        callerBuffer = static_cast<unsigned char*>(std::malloc(readBufferBytes(job.pieceBytes)));
    }
    bool ready = job.slots != nullptr && job.batches != nullptr && workers != nullptr &&
                 (job.source.file == nullptr || callerBuffer != nullptr);
    for (unsigned i = 0; ready && i < threads; i++) {
        new (&workers[i]) Worker{};
        workers[i].job = &job;
        if (job.source.file != nullptr) {
            workers[i].buffer =
                static_cast<unsigned char*>(std::malloc(readBufferBytes(job.pieceBytes)));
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
    std::free(job.batches);
    std::free(job.slots);
    std::free(callerBuffer);
    errno = error;
    return status;
}

}  // namespace range_detail
