// What the calls on memory and on file ranges share between their files:
// the job, its workers, the chunks in flight and the batches of their finds
// (range_scan.cpp), and the scan of one chunk (range_chunks.cpp).
#pragma once

#include <tovrakel/tovrakel.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/scan_settings.hpp"
#include "scan/stream/file_input.hpp"
#include "scan/stream/threads.hpp"

namespace range_detail {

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
// are read in pieces of 1 MiB, which scan as fast as one piece of 256 MiB; on
// many threads in smaller pieces, all of them within kReadMemory (256 KiB
// each on 15 threads scan a cached file as fast as 1 MiB). A
// chunk's size follows the finds met so far, so that a chunk's finds fill
// about kChunkOutput: with many finds, a worker ahead of the calling thread
// would otherwise wait for batches; with few, a chunk may be large (8 MiB
// keeps the hand-over of chunks a small share of the time).
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr std::size_t kSmallestPiece = std::size_t{64} << 10;
constexpr std::size_t kReadMemory = std::size_t{4} << 20;
constexpr std::uint64_t kLargestChunk = std::uint64_t{8} << 20;
constexpr std::uint64_t kSmallestChunk = std::uint64_t{64} << 10;
constexpr std::uint64_t kFirstChunk = std::uint64_t{256} << 10;
constexpr std::uint64_t kChunkOutput = std::uint64_t{512} << 10;
// The batches for each chunk in flight: a chunk's output of kChunkOutput fits;
// and all of them within kBatchMemory, whatever the count of threads (of
// their room for records, or for a text's bytes, the part that is used). On
// 15 threads that is 48 batches of finds where the chunks in flight would
// take 96: the chunks' output is then aimed lower, so that every worker
// still finds room (a scan of 1 GiB with 5 million finds took as long as
// with 96 batches; 24 batches without that aim took twice as long).
constexpr std::size_t kBatchesPerSlot = 4;
constexpr std::size_t kBatchMemory = std::size_t{16} << 20;
// Finds so many that handing them over costs more than finding them: once
// the chunks done lately hold more than kDenseOutput bytes of records for
// each byte scanned (measured over kDenseAfter bytes at least, older chunks
// weighing half as much each time that much more is done), the calling
// thread scans a span of kAloneSpan itself and hands each find over as it is
// found. Meanwhile a worker counts the finds of the next kProbeBytes after
// the span (handing none over): while they are that dense, the calling
// thread goes on alone; once sparser, the workers take the chunks again.
// Workers gain nothing on dense finds, as the calling thread hands over
// every find, one at a time: on this machine, finds of a default scan of
// random bytes (12.5 bytes of records a byte) went through 15 workers 1.5 to
// 4 times slower than on one thread, those of a narrow scan 4 to 10 times
// faster. The count is a worker's: counted on the calling thread, through a
// callback of its own, the calling thread's later scans of dense finds ran
// a sixth slower. At most one span of sparse data (a few ms) is scanned on
// one thread before the workers take over.
constexpr std::uint64_t kDenseOutput = 4;
constexpr std::uint64_t kDenseAfter = std::uint64_t{1} << 20;
constexpr std::uint64_t kAloneSpan = std::uint64_t{16} << 20;
constexpr std::uint64_t kProbeBytes = std::uint64_t{256} << 10;
constexpr int kNoProbe = 0;
constexpr int kProbeWanted = 1;
constexpr int kProbeTaken = 2;
constexpr int kProbeDone = 3;
// A piece of a file is read into its buffer at the offset within a page at
// which it lies in the file: the kernel's copy from the page cache into a
// buffer at another offset ran at a third of the speed on this machine (a
// narrow scan of a cached GiB on one thread, its buffer 16 bytes into a page:
// 0.46 s against 0.14 s).
constexpr std::size_t kPage = 4096;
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
    std::uint64_t chunkBytes = 0;              // 0: following the finds
    std::uint64_t chunkOutput = kChunkOutput;  // their output aimed at
    unsigned threads = 1;
    std::size_t pieceBytes = kPieceBytes;  // of the reads, as runJob chooses
    std::uint64_t aloneSpan = kAloneSpan;
    std::size_t batchRecords = kBatchRecords;  // of a batch's room, the part used
    std::size_t batchBytes = kBatchBytes;
    // The calling thread's callbacks.
    tovrakel_match_fn onMatch = nullptr;
    tovrakel_text_fn onText = nullptr;
    tovrakel_progress_fn onProgress = nullptr;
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
    std::uint64_t scanned = 0;          // bytes of the chunks done lately, and their output
    std::uint64_t output = 0;
    std::uint64_t head = 0;  // the chunk being handed over
    bool alone = false;      // the calling thread scans the next span itself
    // The bytes after the calling thread's span, whose finds a worker
    // counts meanwhile, and their output once counted.
    std::uint64_t probeLo = 0;
    std::uint64_t probeHi = 0;
    int probe = 0;  // kNoProbe, kProbeWanted, kProbeTaken or kProbeDone
    std::uint64_t probeOutput = 0;
    std::uint64_t failed = UINT64_MAX;  // the first chunk that failed: none after it begins
    // The batches, taken from one block in turn as they are first needed, so
    // that only its pages used become resident: had and freed whole by the
    // calling thread (not batch by batch from the workers' own heaps of the
    // allocator).
    Batch* batches = nullptr;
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

// One chunk of the range, [lo, hi), through a scanner of its own, its finds
// to one of the two callbacks (range_chunks.cpp).
struct ChunkScan {
    std::uint64_t lo;
    std::uint64_t hi;
    tovrakel_match_fn onMatch;  // one of the two
    tovrakel_text_fn onText;
    void* context;
    unsigned char* buffer;
    // The calling thread's, told after each piece; null on the workers.
    tovrakel_progress_fn onProgress;
};

// The bytes of a buffer that takes reads of up to `piece` bytes, and where in
// it the read at offset `at` goes.
inline std::size_t readBufferBytes(std::size_t piece) {
    return piece + 2 * kPage;
}
unsigned char* readInto(unsigned char* buffer, std::uint64_t at);

// Scans [lo, hi) of the source: TOVRAKEL_OK, a callback's value, or a status
// (errno set for a failed read).
int scanChunk(const Job& job, const ChunkScan& chunk);
// A find kept for the calling thread: its bytes are the batch's own.
void copyMatch(tovrakel_match& into, const tovrakel_match& from);
// The whole range scanned by the calling thread alone, each find handed over as found.
int scanAlone(const Job& job);
// The whole range on `threads` workers (at least 2, and at most the chunks),
// its finds handed over in order by the calling thread.
int scanOnWorkers(Job& job, unsigned threads);

}  // namespace range_detail
