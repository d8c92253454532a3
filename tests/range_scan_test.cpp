// The calls on memory and on file ranges, on 1 to 16 threads and in chunks
// and reads of random sizes, against the finds of one buffer
// (tovrakel_find_all) and the report of the plain reference; ranges scanned
// apart and joined; and the statuses of bad arguments and of files that
// cannot be read or change during the scan.
#include <gtest/gtest.h>
#include <tovrakel/tovrakel.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "scan/interface/c_interface.hpp"
#include "scan/stream/range_scan.hpp"
#include "tests/reference/reference_report.hpp"
#include "tests/test_support.hpp"

namespace {

// One find as an owning copy, the common form in which the one-buffer call and the calls on
// memory, files and ranges are compared. The defaulted comparison takes every field in, so a find
// with the right offset but other bytes is a difference.
struct Found {
    int section;
    std::uint64_t offset;
    std::uint64_t length;
    std::int32_t intValue;
    double realValue;
    std::string bytes;  // empty when the call gave none
    bool operator==(const Found&) const = default;
};

// GoogleTest prints finds through this when an assertion fails. The bytes are left out, so two
// finds that print alike in a failure message differ in their bytes, or in a real value beyond the
// digits the stream shows.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << "{section " << f.section << " offset " << f.offset << " length " << f.length
               << " int " << f.intValue << " real " << f.realValue << "}";
}

// The finds of one buffer, by section, as the 1.0 interface gives them.
std::vector<Found> oneBufferFinds(const std::vector<unsigned char>& data,
                                  const tovrakel_settings& settings) {
    // The order in which the call delivers is kept. expectSameFinds relies on that: it regroups
    // only the actual finds, so these must already come section by section, each ascending.
    std::vector<Found> finds;
    const int status = tovrakel_find_all(
        data.data(), data.size(), &settings,
        [](void* context, const tovrakel_find* f) {
            // The bytes are copied with their length, not up to a terminator, so a number such as
            // d2 04 00 00 keeps its zero bytes in the string.
            static_cast<std::vector<Found>*>(context)->push_back({f->section, f->offset, f->length,
                                                                  f->int_value, f->real_value,
                                                                  std::string(f->text, f->length)});
            return 0;
        },
        &finds);
    // An EXPECT, since the ASSERT macros return without a value and do not compile in a function
    // that returns the finds.
    EXPECT_EQ(status, TOVRAKEL_OK);
    return finds;
}

// What a call hands over, and whether every call came on the calling thread,
// one at a time, with each section's offsets ascending.
struct Collected {
    std::vector<Found> finds;
    const unsigned char* data = nullptr;  // of a call on memory: `bytes` must point into it
    // Taken when the object is constructed, so a Collected has to be made on the same thread that
    // then makes the call.
    std::thread::id caller = std::this_thread::get_id();
    // Raised while a callback runs. Atomic, so that two callbacks at once, the very case looked
    // for, are still counted properly. It also makes the struct impossible to copy, which is why
    // it is passed by reference or pointer.
    std::atomic<int> inside{0};
    bool wrongThread = false;
    bool concurrent = false;
    bool descending = false;
    bool wrongBytes = false;
    std::uint64_t last[4] = {};
    // Whether the section has had a find yet. Without it a first find at offset 0 would be held
    // against the initial last offset, 0 <= 0, and be reported as out of order.
    bool any[4] = {};
    // With -1 the scan is never stopped, because collect compares after adding a find, when the
    // count is at least 1.
    int stopAt = -1;  // the count of finds after which to stop, with stopValue
    int stopValue = 0;
};

// The match callback of the scan tests. It notes each broken rule in a flag instead of asserting
// at once, so that expectWellDelivered can report them after the call, together with the
// description of the round.
int collect(void* context, const tovrakel_match* m) {
    auto& c = *static_cast<Collected*>(context);
    // fetch_add gives the count from before, so anything but 0 means that another call has entered
    // and not yet left. The matching fetch_sub stands after the last change to the shared state.
    c.concurrent |= c.inside.fetch_add(1) != 0;
    c.wrongThread |= std::this_thread::get_id() != c.caller;
    const int s = m->section;
    // Offsets must rise strictly within a section: the same offset delivered twice counts as
    // descending too. Different sections may interleave freely, as each has its own last offset.
    c.descending |= c.any[s] && m->offset <= c.last[s];
    c.any[s] = true;
    c.last[s] = m->offset;
    Found f{s, m->offset, m->length, m->int_value, m->real_value, {}};
    // A call on a file may hand over a run without its bytes. The copy then stays empty, which
    // expectSameFinds takes as "not kept".
    if (m->bytes != nullptr) {
        f.bytes.assign(reinterpret_cast<const char*>(m->bytes),
                       static_cast<std::size_t>(m->length));
    }
    if (c.data != nullptr) {
        // The addresses are compared, not the contents: a match in memory must point at its place
        // in the caller's own buffer, and an equal copy elsewhere is wrong.
        c.wrongBytes |= m->bytes != c.data + m->offset;
    } else if (s != TOVRAKEL_STRING) {
        c.wrongBytes |= m->bytes == nullptr;  // a number's bytes are always there
    }
    c.finds.push_back(f);
    c.inside.fetch_sub(1);
    // The find that reaches stopAt is already stored when the value is returned, so a scan that
    // stops at once leaves exactly stopAt finds. Zero lets the scan go on.
    return static_cast<int>(c.finds.size()) == c.stopAt ? c.stopValue : 0;
}

// The finds in the order of the report: by section, each ascending.
std::vector<Found> bySection(const std::vector<Found>& finds) {
    // Four passes over the finds, which keep the order of arrival within a section. Offsets are
    // deliberately not sorted, so a wrong order inside a section still shows in the comparison:
    // INT 8, FLOAT 0, INT 4 becomes INT 8, INT 4, FLOAT 0.
    std::vector<Found> ordered;
    for (int section = 0; section < 4; section++) {
        for (const Found& f : finds) {
            if (f.section == section) {
                ordered.push_back(f);
            }
        }
    }
    return ordered;
}

// Finds compared without the bytes of runs that a file call did not keep.
void expectSameFinds(std::vector<Found> actual, const std::vector<Found>& expected,
                     const std::string& what) {
    actual = bySection(actual);
    // The sizes must agree before the loop indexes both vectors. A failed ASSERT leaves only this
    // function, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to end their test as well.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); i++) {
        Found e = expected[i];
        // Only a run may come without bytes. A number without them keeps the expected bytes and
        // fails the comparison below.
        if (actual[i].bytes.empty() && e.section == TOVRAKEL_STRING) {
            e.bytes.clear();
        }
        ASSERT_EQ(actual[i], e) << what << ", find " << i;
    }
}

// All four rules are checked even when one is broken, so a single run shows every kind of wrong
// delivery.
void expectWellDelivered(const Collected& c, const std::string& what) {
    EXPECT_FALSE(c.wrongThread) << what;
    EXPECT_FALSE(c.concurrent) << what;
    EXPECT_FALSE(c.descending) << what;
    EXPECT_FALSE(c.wrongBytes) << what;
}

// A random number below n, as a size_t on every target.
std::size_t below(std::mt19937_64& random, std::size_t n) {
    // n must not be 0. The remainder is taken in 64 bits and only then narrowed, so no part of the
    // random value is cut off first where size_t has 32 bits.
    return static_cast<std::size_t>(random() % n);
}

// The length N is deduced from the array, so a list of choices can grow without a count to keep in
// step. A braced list in the call works too, as randomData uses it.
template <typename T, std::size_t N>
T pick(std::mt19937_64& random, const T (&choices)[N]) {
    return choices[random() % N];
}

// Settings of every kind: the sections alone and together, both byte
// orders, every kind of align, narrow and wide bounds, short and long runs.
tovrakel_settings randomSettings(std::mt19937_64& random) {
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    // A mask from 1 to 15, one bit for each section, so at least one section is searched. For
    // example 5, binary 0101, turns on the ints and the doubles and leaves floats and strings off.
    const auto sections = static_cast<unsigned>(1 + random() % 15);
    s.searchint = sections & 1;
    s.searchfloat = (sections >> 1) & 1;
    s.searchdouble = (sections >> 2) & 1;
    s.searchstring = (sections >> 3) & 1;
    s.swap = random() % 2;
    // Odd, zero and negative values are drawn along with the usual ones, so both sides of the
    // comparison must treat them alike. The repeated 1 makes that value twice as likely as any
    // other.
    const std::int32_t aligns[] = {1, 1, 0, 2, 3, 4, 8, 7, -1};
    s.align = pick(random, aligns);
    // Each minimum lies below each maximum, the closest pair being 1233 and 1235, so a round never
    // gets an inverted range. INT32_MIN with INT32_MAX lets every int through.
    const std::int32_t mins[] = {-10000000, -5, 0, 1233, INT32_MIN};
    const std::int32_t maxes[] = {10000000, 100000, 1235, INT32_MAX};
    s.min = pick(random, mins);
    s.max = pick(random, maxes);
    const std::int32_t lengths[] = {3, 1, 0, -4, 8, 40};
    s.minstrlen = pick(random, lengths);
    const double small[] = {1e-8, -1.0, 0.5, 1e30};
    s.smallfloat = pick(random, small);
    return s;
}

// Random bytes, text with runs longer than any chunk, numbers, zeros.
std::vector<unsigned char> randomData(std::mt19937_64& random, std::size_t n) {
    std::vector<unsigned char> data(n);
    // Drawn once for the whole buffer, so each round has data of a single kind.
    const unsigned kind = random() % 4;
    for (std::size_t i = 0; i < n; i++) {
        switch (kind) {
            case 0: data[i] = static_cast<unsigned char>(random()); break;
            case 1:
                // Printable bytes from 0x20 to 0x7e, broken by a zero about once in 97 bytes. Runs
                // are thus some 96 bytes long on average, often longer than the pieces and batches
                // that randomPlan draws.
                data[i] = random() % 97 == 0 ? 0 : static_cast<unsigned char>(0x20 + random() % 95);
                break;
            case 2: data[i] = static_cast<unsigned char>(random() % 4 == 0 ? random() : 0); break;
            default:
                // Bytes from a small pool, so that the same few patterns come up again and again
                // at every alignment, overlapping one another, which uniform bytes would seldom
                // give.
                data[i] = static_cast<unsigned char>(
                    pick(random, {0x00, 0x3f, 0x80, 0x41, 0xd2, 0x04, 0xff, 0x7f, 0x20}));
                break;
        }
    }
    return data;
}

// Gathers the settings and the plan of a round into the text of its failure messages. The data is
// not printed; the round's number and the test's fixed seed lead back to it.
std::string describe(int round, std::size_t n, const tovrakel_settings& s, const ScanPlan& plan) {
    std::ostringstream text;
    text << "round " << round << ": n=" << n << " sections=" << s.searchint << s.searchfloat
         << s.searchdouble << s.searchstring << " align=" << s.align << " swap=" << s.swap
         << " min=" << s.min << " max=" << s.max << " minstrlen=" << s.minstrlen
         << " smallfloat=" << s.smallfloat << " threads=" << plan.threads
         << " chunk=" << plan.chunkBytes << " piece=" << plan.pieceBytes
         << " batch=" << plan.batchRecords << "/" << plan.batchBytes
         << " progress=" << (plan.onProgress != nullptr)
         << " copy=" << (plan.copy != nullptr ? plan.copy->name : "this processor's");
    return text.str();
}

// A file of the bytes, removed at the end of the test.
struct TemporaryFile {
    std::string path;
    // Writes the file at once and closes it, so a scan started after construction reads all its
    // bytes. The counter keeps apart the files that one process makes under the same name.
    explicit TemporaryFile(const std::vector<unsigned char>& bytes, const char* name = "range") {
        // Of this process alone: the tests run in processes side by side.
        path = ::testing::TempDir() + "tovrakel-" + name + "-" + std::to_string(getpid()) + "-" +
               std::to_string(counter()++);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        // An empty vector's data() may be null, which fwrite may not be given.
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    // The path is valid only while the object lives, so every scan of it has to be finished before
    // the object goes out of scope.
    ~TemporaryFile() { std::remove(path.c_str()); }
    // A static inside a function, so the count is shared by all files of the process without a
    // separate definition outside the struct.
    static int& counter() {
        static int n = 0;
        return n;
    }
};

// Draws a plan meant to put borders in awkward places: small chunks, tiny pieces and batches of a
// few records, on any of the scan variants that can run here. A field that is not drawn keeps the
// plan's default.
ScanPlan randomPlan(std::mt19937_64& random, std::size_t n) {
    const unsigned threads[] = {1, 2, 3, 16};
    ScanPlan plan;
    plan.threads = pick(random, threads);
    // From 1 to n / k + 1 bytes, with k from 1 to 8. For n = 3000 and k = 1 a chunk may hold all
    // the data; for n = 5 and k = 8 the division gives 0, and the inner + 1 keeps the remainder
    // from dividing by zero, so the chunk is 1 byte.
    plan.chunkBytes = 1 + random() % (n / (1 + random() % 8) + 1);
    // Half of the plans use pieces of 1 to 7 bytes, shorter than a double, so that every double
    // has to be put together from several pieces. The others take up to 300 bytes.
    plan.pieceBytes = 1 + below(random, random() % 2 == 0 ? 7 : 300);
    const std::vector<const ScanCopy*> copies = runnableScans();
    plan.copy = copies[below(random, copies.size())];
    // Chunks of several batches, and runs' bytes that a batch cannot keep.
    if (random() % 2 == 0) {
        plan.batchRecords = 1 + below(random, 8);
        plan.batchBytes = 1 + below(random, 200);
    }
    // Progress to tell: memory too is fed in pieces.
    if (random() % 2 == 0) {
        // Always 0, so the scan is never stopped. The context is ignored, because here it is the
        // match or text callback's own object.
        plan.onProgress = [](void*, std::uint64_t) { return 0; };
    }
    return plan;
}

TEST(RangeScan, MemoryOnThreadsAndChunksMatchesOneBuffer) {
    // The seed is fixed, so a round that fails comes up again when the test is run again.
    std::mt19937_64 random(20270102);
    for (int round = 0; round < 1500; round++) {
        const std::vector<unsigned char> data = randomData(random, 1 + below(random, 3000));
        const tovrakel_settings settings = randomSettings(random);
        const std::vector<Found> expected = oneBufferFinds(data, settings);
        const ScanPlan plan = randomPlan(random, data.size());
        Collected c;
        // Turns on the address check in collect: from here on every match must point into this
        // buffer.
        c.data = data.data();
        const std::string what = describe(round, data.size(), settings, plan);
        ASSERT_EQ(
            scanMemoryPlanned(data.data(), data.size(), settingsOf(settings), plan, collect, &c),
            TOVRAKEL_OK)
            << what;
        expectWellDelivered(c, what);
        ASSERT_NO_FATAL_FAILURE(expectSameFinds(c.finds, expected, what));
    }
}

// A file cut at random points, each range scanned apart on its own plan:
// the ranges' finds joined are the whole file's.
TEST(RangeScan, FileRangesScannedApartJoinIntoOneBuffersFinds) {
    std::mt19937_64 random(20270103);
    for (int round = 0; round < 300; round++) {
        const std::vector<unsigned char> data = randomData(random, 1 + below(random, 3000));
        const tovrakel_settings settings = randomSettings(random);
        const std::vector<Found> expected = oneBufferFinds(data, settings);
        const TemporaryFile file(data);
        // Up to four random cuts after the leading 0. Cuts may coincide or fall on the file's end,
        // which gives empty ranges: a file of 10 bytes with the cuts 0, 4, 4 and the end 17 is
        // scanned as 0..4, 4..4 and 4..17.
        std::vector<std::uint64_t> cuts = {0};
        const auto pieces = static_cast<unsigned>(1 + random() % 5);
        for (unsigned i = 1; i < pieces; i++) {
            cuts.push_back(random() % (data.size() + 1));
        }
        // Sorted because a range whose start lies above its end is refused. The end is added
        // afterwards and is at least the file's size, so the order holds.
        std::sort(cuts.begin(), cuts.end());
        // The last range's end beyond the file: up to its end.
        cuts.push_back(random() % 2 == 0 ? data.size() : data.size() + random() % 100);
        std::vector<Found> joined;
        for (std::size_t i = 0; i + 1 < cuts.size(); i++) {
            const ScanPlan plan = randomPlan(random, data.size());
            Collected c;
            const std::string what = describe(round, data.size(), settings, plan) + " range " +
                                     std::to_string(cuts[i]) + ".." + std::to_string(cuts[i + 1]);
            ASSERT_EQ(scanFilePlanned(file.path.c_str(), cuts[i], cuts[i + 1], settingsOf(settings),
                                      plan, collect, &c),
                      TOVRAKEL_OK)
                << what;
            expectWellDelivered(c, what);
            for (const Found& f : c.finds) {
                // Offsets count from the start of the file, not of the range. A find belongs to
                // the range that holds its first byte, even when it reaches beyond the range's
                // end; otherwise a find across a cut would be lost or given twice.
                ASSERT_TRUE(f.offset >= cuts[i] && f.offset < cuts[i + 1]) << what << " " << f;
                // Compared with the data itself, so the bytes of a find that crosses the range's
                // end must be right as well. Runs whose bytes were not kept are passed over.
                if (!f.bytes.empty()) {
                    ASSERT_EQ(f.bytes, std::string(reinterpret_cast<const char*>(
                                                       &data[static_cast<std::size_t>(f.offset)]),
                                                   static_cast<std::size_t>(f.length)))
                        << what;
                }
            }
            const std::vector<Found> ordered = bySection(c.finds);
            // The ranges are appended in file order, so within each section the offsets still
            // ascend across the borders, and regrouping by section in expectSameFinds gives the
            // order of the whole file.
            joined.insert(joined.end(), ordered.begin(), ordered.end());
        }
        ASSERT_NO_FATAL_FAILURE(
            expectSameFinds(joined, expected, "round " + std::to_string(round)));
    }
}

// The public calls with their own plan: data long enough for several chunks
// of the smallest size on every thread count.
TEST(RangeScan, PublicCallsOnThreadsMatchOneBuffer) {
    std::mt19937_64 random(20270104);
    for (int round = 0; round < 8; round++) {
        const std::vector<unsigned char> data =
            randomData(random, (1 << 20) + below(random, 100000));
        const tovrakel_settings settings = randomSettings(random);
        const std::vector<Found> expected = oneBufferFinds(data, settings);
        const TemporaryFile file(data);
        // Zero is a permitted thread count as well and must lead to the same finds as the explicit
        // ones.
        for (const unsigned threads : {0u, 1u, 2u, 3u, 16u}) {
            const std::string what =
                "round " + std::to_string(round) + " threads " + std::to_string(threads);
            Collected memory;
            memory.data = data.data();
            ASSERT_EQ(tovrakel_scan_memory(data.data(), data.size(), &settings, sizeof settings,
                                           threads, collect, &memory),
                      TOVRAKEL_OK);
            expectWellDelivered(memory, what);
            ASSERT_NO_FATAL_FAILURE(expectSameFinds(memory.finds, expected, what));
            // Without a data pointer collect cannot check addresses; it then requires that each
            // number comes with its bytes.
            Collected onFile;
            ASSERT_EQ(tovrakel_scan_file(file.path.c_str(), &settings, sizeof settings, threads,
                                         collect, &onFile),
                      TOVRAKEL_OK);
            expectWellDelivered(onFile, what);
            ASSERT_NO_FATAL_FAILURE(expectSameFinds(onFile.finds, expected, what + " file"));
        }
    }
}

// Random bytes (a default scan's finds, so dense that the calling thread
// scans them alone) at the start and in the middle, zeros (no finds, for
// the workers) between and after: the scan goes from one to the other and
// back, the finds still those of one buffer, in order, with progress told
// ascending. The calling thread's spans of the default size, and short
// ones that end inside the dense bytes; memory with no progress to tell is
// scanned alone to its end.
TEST(RangeScan, DenseThenSparseThenDenseAgainMatchesOneBuffer) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    // All zeros at first. The loop below fills 0 to 2 MiB and 20 to 23 MiB plus 5 bytes; the odd 5
    // puts the second border off every alignment and off any round chunk size.
    std::vector<unsigned char> data(30 * mib);
    std::mt19937_64 random(20270110);
    for (const auto& [from, to] : {std::pair{std::size_t{0}, 2 * mib}, {20 * mib, 23 * mib + 5}}) {
        for (std::size_t i = from; i < to; i++) {
            data[i] = static_cast<unsigned char>(random());
        }
    }
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    const std::vector<Found> expected = oneBufferFinds(data, s);
    const TemporaryFile file(data, "dense");
    // The match callback and the progress callback get the same context pointer, so what both
    // collect has to sit in one object.
    struct Told {
        Collected c;
        std::vector<std::uint64_t> offsets;
    };
    const auto onMatch = [](void* context, const tovrakel_match* match) {
        return collect(&static_cast<Told*>(context)->c, match);
    };
    const auto onProgress = [](void* context, std::uint64_t offset) {
        static_cast<Told*>(context)->offsets.push_back(offset);
        return 0;
    };
    const struct {
        bool memory;
        bool progress;
    } calls[] = {{true, false}, {true, true}, {false, true}};
    for (const unsigned threads : {1u, 2u, 16u}) {
        for (const auto& call : calls) {
            // The second span is (300 << 10) | 1 = 307201 bytes: odd, and well below the 2 MiB of
            // the first dense part, so several spans end within it.
            for (const std::uint64_t span : {std::uint64_t{0}, std::uint64_t{300} << 10 | 1}) {
                const std::string what =
                    std::to_string(threads) + " threads" + (call.memory ? ", memory" : ", file") +
                    (call.progress ? ", progress" : "") + ", span " + std::to_string(span);
                ScanPlan plan;
                plan.threads = threads;
                plan.aloneSpan = span;
                // The plus turns the lambda into a plain function pointer. Without it the two
                // branches, a lambda and nullptr, have no common type.
                plan.onProgress = call.progress ? +onProgress : nullptr;
                Told told;
                told.c.data = call.memory ? data.data() : nullptr;
                // For the file, UINT64_MAX as the end means up to the end of the file, so both
                // kinds of call cover the same bytes.
                const int status = call.memory
                                       ? scanMemoryPlanned(data.data(), data.size(), settingsOf(s),
                                                           plan, onMatch, &told)
                                       : scanFilePlanned(file.path.c_str(), 0, UINT64_MAX,
                                                         settingsOf(s), plan, onMatch, &told);
                ASSERT_EQ(status, TOVRAKEL_OK) << what;
                expectWellDelivered(told.c, what);
                ASSERT_NO_FATAL_FAILURE(expectSameFinds(told.c.finds, expected, what));
                // Equal neighbours are allowed: progress may repeat an offset but not go back.
                EXPECT_TRUE(std::is_sorted(told.offsets.begin(), told.offsets.end())) << what;
                // Both directions at once: a plan with the callback must call it at least once,
                // and one without it must leave the list empty.
                EXPECT_EQ(told.offsets.empty(), !call.progress) << what;
                if (call.progress) {
                    EXPECT_LE(told.offsets.back(), data.size()) << what;
                }
            }
        }
    }
}

// ---- Text ----

struct Text {
    std::string sections[4];  // each section's pieces joined, its header first
    std::string all;
    // The pieces as they came, which the joined text no longer shows. expectWholeLines needs their
    // borders, and the test of joined ranges needs the first piece on its own to drop a header.
    std::vector<std::string> pieces[4];
    std::thread::id caller = std::this_thread::get_id();
    bool wrongThread = false;
};

// The text callback of the tests. The bytes go into three places: the section's text, its list of
// pieces and the whole output in order of arrival. Comparing that last one with a report also
// proves the order of the sections.
int collectText(void* context, int section, const char* bytes, std::size_t count) {
    auto& t = *static_cast<Text*>(context);
    t.wrongThread |= std::this_thread::get_id() != t.caller;
    t.sections[section].append(bytes, count);
    t.pieces[section].emplace_back(bytes, count);
    t.all.append(bytes, count);
    return 0;
}

// Each section's header alone in its first piece, every piece ending at a
// line's end (the lines here are short).
void expectWholeLines(const Text& t, const std::string& what) {
    static const char* const headers[4] = {"\nINT (4 bytes):\n", "\nFLOAT (4 bytes):\n",
                                           "\nDOUBLE (8 bytes):\n", "\nSTRINGS:\n"};
    for (int s = 0; s < 4; s++) {
        // A section that gave no pieces is passed over. Whether it should have given some is
        // settled by comparing the texts.
        if (!t.pieces[s].empty()) {
            EXPECT_EQ(t.pieces[s][0], headers[s]) << what;
        }
        for (const std::string& piece : t.pieces[s]) {
            EXPECT_TRUE(!piece.empty() && piece.back() == '\n') << what;
        }
    }
    EXPECT_FALSE(t.wrongThread) << what;
}

TEST(RangeScan, TextOfMemoryAndFileRangesIsTheReferenceReport) {
    std::mt19937_64 random(20270105);
    for (int round = 0; round < 400; round++) {
        // Unlike the rounds of the match tests, the data may be empty here, so the report of no
        // bytes at all is compared too.
        const std::vector<unsigned char> data = randomData(random, below(random, 3000));
        tovrakel_settings settings = randomSettings(random);
        const ScanSettings s = settingsOf(settings);
        const std::string expected =
            referenceSections(data.data(), static_cast<std::int64_t>(data.size()), s);
        const ScanPlan plan = randomPlan(random, data.size() + 1);
        const std::string what = describe(round, data.size(), settings, plan);
        Text memory;
        ASSERT_EQ(textMemoryPlanned(data.data(), data.size(), s, plan, collectText, &memory),
                  TOVRAKEL_OK)
            << what;
        ASSERT_EQ(memory.all, expected) << what;
        expectWholeLines(memory, what);

        // Ranges apart: each range's sections, its headers dropped but the
        // first range's, joined section by section.
        const TemporaryFile file(data);
        // From 0 to the file's size, both included, so either of the two ranges may be empty.
        const std::uint64_t cut = random() % (data.size() + 1);
        Text first;
        Text second;
        ASSERT_EQ(textFilePlanned(file.path.c_str(), 0, cut, s, plan, collectText, &first),
                  TOVRAKEL_OK);
        // A plan of its own, so the two halves are cut into chunks and pieces differently and
        // their texts must not depend on it. Drawn for 100 bytes, its chunks are at most 101 bytes
        // long.
        ASSERT_EQ(textFilePlanned(file.path.c_str(), cut, UINT64_MAX, s, randomPlan(random, 100),
                                  collectText, &second),
                  TOVRAKEL_OK);
        std::string joined;
        for (int section = 0; section < 4; section++) {
            joined += first.sections[section];
            // Starts at 1 to leave out the second range's header, which stands alone in piece 0.
            // If the headers are not apart the join comes out wrong. A section without pieces adds
            // nothing, as the loop then does not run.
            for (std::size_t i = 1; i < second.pieces[section].size(); i++) {
                joined += second.pieces[section][i];
            }
        }
        ASSERT_EQ(joined, expected) << what << " cut " << cut;
        expectWholeLines(first, what);
        expectWholeLines(second, what);
    }
}

TEST(RangeScan, PublicTextCallsGiveTheReportOnThreads) {
    std::mt19937_64 random(20270106);
    const std::vector<unsigned char> data = randomData(random, 3 << 20);
    const TemporaryFile file(data);
    tovrakel_settings settings;
    tovrakel_settings_init(&settings);
    std::string report;
    // The report made by the one-buffer call is the measure here, so the threaded calls are held
    // to the library's own output.
    ASSERT_EQ(tovrakel_report(
                  data.data(), data.size(), &settings,
                  [](void* into, const char* bytes, std::size_t count) {
                      static_cast<std::string*>(into)->append(bytes, count);
                      return 0;
                  },
                  &report),
              TOVRAKEL_OK);
    for (const unsigned threads : {1u, 3u, 16u}) {
        Text memory;
        ASSERT_EQ(tovrakel_text_memory(data.data(), data.size(), &settings, sizeof settings,
                                       threads, collectText, &memory),
                  TOVRAKEL_OK);
        // Compared whole: the difference of two reports of megabytes would
        // take gigabytes to show.
        EXPECT_TRUE(memory.all == report) << threads << " threads";
        Text onFile;
        ASSERT_EQ(tovrakel_text_file_range(file.path.c_str(), 0, UINT64_MAX, &settings,
                                           sizeof settings, threads, collectText, &onFile),
                  TOVRAKEL_OK);
        EXPECT_TRUE(onFile.all == report) << threads << " threads";
    }
}

// ---- Statuses ----

TEST(RangeScan, BadArgumentsGetTheirStatus) {
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    // Eight zero bytes are enough: the calls that get them are to be refused before anything is
    // scanned.
    const unsigned char data[8] = {};
    Collected c;
    Text t;
    const char* path = "/nonexistent";
    // The calls are made while this array is initialised, all with the same c and t. The path does
    // not exist, yet the file cases expect errors about settings or range, so the arguments have
    // to be checked before the file is opened.
    const struct {
        const char* name;
        int status;
        int expected;
    } cases[] = {
        {"memory, null data", tovrakel_scan_memory(nullptr, 1, &s, sizeof s, 1, collect, &c),
         TOVRAKEL_ERROR_NULL},
        {"memory, null settings", tovrakel_scan_memory(data, 8, nullptr, sizeof s, 1, collect, &c),
         TOVRAKEL_ERROR_NULL},
        {"memory, null callback", tovrakel_scan_memory(data, 8, &s, sizeof s, 1, nullptr, &c),
         TOVRAKEL_ERROR_NULL},
        {"memory, settings size", tovrakel_scan_memory(data, 8, &s, sizeof s - 8, 1, collect, &c),
         TOVRAKEL_ERROR_SETTINGS_SIZE},
        {"text, settings size", tovrakel_text_memory(data, 8, &s, sizeof s + 8, 1, collectText, &t),
         TOVRAKEL_ERROR_SETTINGS_SIZE},
        {"text, null callback", tovrakel_text_memory(data, 8, &s, sizeof s, 1, nullptr, &t),
         TOVRAKEL_ERROR_NULL},
        {"file, null path", tovrakel_scan_file(nullptr, &s, sizeof s, 1, collect, &c),
         TOVRAKEL_ERROR_NULL},
        {"file, settings size", tovrakel_scan_file(path, &s, 1, 1, collect, &c),
         TOVRAKEL_ERROR_SETTINGS_SIZE},
        {"range, start above end",
         tovrakel_scan_file_range(path, 5, 4, &s, sizeof s, 1, collect, &c), TOVRAKEL_ERROR_RANGE},
        {"text range, start above end",
         tovrakel_text_file_range(path, 5, 4, &s, sizeof s, 1, collectText, &t),
         TOVRAKEL_ERROR_RANGE},
        {"empty memory", tovrakel_scan_memory(nullptr, 0, &s, sizeof s, 0, collect, &c),
         TOVRAKEL_OK},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.status, k.expected) << k.name;
    }
    // Shared by all the cases above, so this shows that neither a refused call nor the one on
    // empty memory handed anything over.
    EXPECT_TRUE(c.finds.empty());
    EXPECT_TRUE(t.all.empty());
}

#ifndef _WIN32
TEST(RangeScan, FilesThatCannotBeReadGetTheirStatusAndErrno) {
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    Collected c;
    const std::string fifo = ::testing::TempDir() + "tovrakel-fifo-" + std::to_string(getpid());
    // A fifo can be opened but has no position to seek to, hence ESPIPE. Nothing ever writes to
    // it, so a call that waited for a writer would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* path;
        int status;
        int error;
    } cases[] = {
        {"/nonexistent/file", TOVRAKEL_ERROR_OPEN, ENOENT},
        {"/", TOVRAKEL_ERROR_OPEN, EISDIR},
        {fifo.c_str(), TOVRAKEL_ERROR_READ, ESPIPE},
    };
    for (const auto& k : cases) {
        // errno belongs to each thread, so with four threads an error met by a worker has to be
        // brought over to the calling thread to be seen below.
        for (const unsigned threads : {1u, 4u}) {
            // Cleared before each call, as a value left by the previous one could otherwise pass
            // for the expected error.
            errno = 0;
            EXPECT_EQ(tovrakel_scan_file(k.path, &s, sizeof s, threads, collect, &c), k.status)
                << k.path;
            EXPECT_EQ(errno, k.error) << k.path;
            Text t;
            errno = 0;
            EXPECT_EQ(
                tovrakel_text_file_range(k.path, 0, 100, &s, sizeof s, threads, collectText, &t),
                k.status)
                << k.path;
            EXPECT_EQ(errno, k.error) << k.path;
            EXPECT_TRUE(t.all.empty()) << k.path;
        }
    }
    EXPECT_TRUE(c.finds.empty());
    std::remove(fifo.c_str());
}

// A callback that cuts the file short at its first find: the scan ends with
// FILE_CHANGED, after the finds of what was read, never a silent short answer.
TEST(RangeScan, AFileThatShrinksDuringTheScanGetsFileChanged) {
    // INT 1234 every 4 KiB of a 256 MiB sparse file, read past the cut.
    const std::string path = ::testing::TempDir() + "tovrakel-shrink-" + std::to_string(getpid());
    constexpr std::uint64_t size = std::uint64_t{256} << 20;
    for (const unsigned threads : {1u, 2u, 16u}) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const unsigned char value[4] = {0xd2, 0x04, 0, 0};
        // One value at 4096 and then every 16 MiB, 16 in all, the last at 240 MiB + 4096. Seeking
        // over the space between leaves holes that read as zeros, so the file takes little room on
        // disk.
        for (std::uint64_t at = 4096; at < size; at += std::uint64_t{16} << 20) {
            ASSERT_EQ(fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
            ASSERT_EQ(std::fwrite(value, 1, 4, f), 4u);
        }
        // Extends the file beyond the last value to its full size. That value may still be in the
        // stream's buffer, but it lies below the new end, so writing it out on closing does not
        // change the length.
        ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(size)), 0);
        std::fclose(f);
        tovrakel_settings s;
        tovrakel_settings_init(&s);
        s.searchfloat = s.searchdouble = s.searchstring = 0;
        // The bounds let only 1233 to 1235 through, so the zeros in the holes are no finds and
        // each planted 1234 is one.
        s.min = 1233;
        s.max = 1235;
        // The callback captures nothing, as it is passed as a plain function pointer; the path it
        // needs to cut the file travels in the context.
        struct Cut {
            std::string path;
            std::vector<std::uint64_t> offsets;
        } cut{path, {}};
        const int status = tovrakel_scan_file(
            path.c_str(), &s, sizeof s, threads,
            [](void* context, const tovrakel_match* m) {
                auto& k = *static_cast<Cut*>(context);
                // Cut to 1 MiB once, on the first find. The value at 4096 survives, while the next
                // one, at 16 MiB + 4096, and all after it are gone.
                if (k.offsets.empty()) {
                    EXPECT_EQ(truncate(k.path.c_str(), 1 << 20), 0);
                }
                k.offsets.push_back(m->offset);
                return 0;
            },
            &cut);
        EXPECT_EQ(status, TOVRAKEL_ERROR_FILE_CHANGED) << threads << " threads";
        ASSERT_FALSE(cut.offsets.empty());
        EXPECT_EQ(cut.offsets[0], 4096u);
        // size / (16 << 20) is 16, the number of values planted. Some that were read ahead of the
        // cut may still arrive, but not all of them. The exact number depends on the threads, so
        // only this bound is checked.
        EXPECT_LT(cut.offsets.size(), size / (16 << 20)) << threads << " threads";
        // The cut has spoiled the file, so each thread count writes it anew.
        std::remove(path.c_str());
    }
}
#endif

// A callback's value stops every thread: the call returns it, and nothing
// more is handed over.
TEST(RangeScan, ACallbacksValueStopsTheScan) {
    std::mt19937_64 random(20270107);
    const std::vector<unsigned char> data = randomData(random, 4 << 20);
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    const TemporaryFile file(data);
    for (const unsigned threads : {1u, 2u, 16u}) {
        // A positive and a negative value, since the call must return what the callback gave,
        // whatever its sign.
        for (const int value : {7, -3}) {
            Collected memory;
            memory.data = data.data();
            memory.stopAt = 1000;
            memory.stopValue = value;
            EXPECT_EQ(tovrakel_scan_memory(data.data(), data.size(), &s, sizeof s, threads, collect,
                                           &memory),
                      value);
            // Exactly 1000: fewer would mean that finds were lost before the stop, more that
            // another was handed over after it.
            EXPECT_EQ(memory.finds.size(), 1000u);
            Collected onFile;
            onFile.stopAt = 5;
            onFile.stopValue = value;
            EXPECT_EQ(
                tovrakel_scan_file(file.path.c_str(), &s, sizeof s, threads, collect, &onFile),
                value);
            EXPECT_EQ(onFile.finds.size(), 5u);
        }
        Text t;
        EXPECT_EQ(tovrakel_text_memory(
                      data.data(), data.size(), &s, sizeof s, threads,
                      [](void* context, int section, const char* bytes, std::size_t count) {
                          collectText(context, section, bytes, count);
                          // The value is returned for the first FLOAT piece, which is the header
                          // alone. The INT section has passed by then, so one FLOAT piece and
                          // nothing of the later sections may be there.
                          return section == TOVRAKEL_FLOAT ? 9 : 0;
                      },
                      &t),
                  9);
        EXPECT_TRUE(t.sections[TOVRAKEL_DOUBLE].empty() && t.sections[TOVRAKEL_STRING].empty());
        EXPECT_EQ(t.pieces[TOVRAKEL_FLOAT].size(), 1u);
    }
}

#ifndef _WIN32
// The progress of the calls on files and memory: on the calling thread,
// outside the other callbacks, ascending, at least once every 8 MiB of data
// without finds but one, and never past that find before it is handed over;
// its value stops the call before the find.
TEST(RangeScan, ProgressComesAsTheDataIsScannedAndStopsIt) {
    constexpr std::uint64_t size = std::uint64_t{64} << 20;
    // The extra 3 puts the find at an odd offset inside the 41st MiB. In hexadecimal it is
    // 2800003, the offset that starts the expected line of text below.
    constexpr std::uint64_t findAt = (std::uint64_t{40} << 20) + 3;
    const std::string path = ::testing::TempDir() + "tovrakel-progress-" + std::to_string(getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const unsigned char value[4] = {0xd2, 0x04, 0, 0};
    ASSERT_EQ(fseeko(f, static_cast<off_t>(findAt), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(value, 1, 4, f), 4u);
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(size)), 0);
    std::fclose(f);
    std::vector<unsigned char> data(size);
    // The same content as the file, zeros with the one value, so all four calls expect the same
    // single find.
    std::memcpy(data.data() + findAt, value, 4);
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    s.searchfloat = s.searchdouble = s.searchstring = 0;
    s.min = 1233;
    s.max = 1235;
    struct Progress {
        Collected finds;
        Text text;
        std::vector<std::uint64_t> offsets;
        bool wrong = false;  // on another thread, inside a callback, or past an unseen find
        // The default lies above every offset told, so progress asks for a stop only in the runs
        // that set it lower.
        std::uint64_t stopFrom = UINT64_MAX;
        int calls = 0;
        int callsAfterStop = 0;
    };
    auto onProgress = [](void* context, std::uint64_t offset) {
        auto& p = *static_cast<Progress*>(context);
        // A text scanner's lines may wait in its buffer: matches only.
        const bool unseen = p.text.all.empty() && p.finds.finds.empty() && offset > findAt;
        // The counter is above 0 while a match or text callback runs, so progress told from inside
        // one of them is caught here. An offset equal to the file's size is allowed, as the end of
        // the scan.
        p.wrong |= std::this_thread::get_id() != p.finds.caller || p.finds.inside.load() != 0 ||
                   offset > size || unseen;
        // Has to come before the new offset is stored, since it looks at the previous call. With
        // stopFrom at 16 MiB, a call at 16 MiB returns 5; any later call finds that offset last in
        // the list and is counted.
        p.callsAfterStop += !p.offsets.empty() && p.offsets.back() >= p.stopFrom;
        p.offsets.push_back(offset);
        return offset >= p.stopFrom ? 5 : 0;
    };
    auto onMatch = [](void* context, const tovrakel_match* match) {
        return collect(&static_cast<Progress*>(context)->finds, match);
    };
    auto onText = [](void* context, int section, const char* bytes, std::size_t count) {
        auto& p = *static_cast<Progress*>(context);
        // collectText does not use the counter, so it is raised and lowered here to let onProgress
        // notice a call from within.
        p.finds.inside.fetch_add(1);
        collectText(&p.text, section, bytes, count);
        p.finds.inside.fetch_sub(1);
        return 0;
    };
    const std::string line = "2800003: 1234\n";
    for (const unsigned threads : {1u, 2u, 16u}) {
        // The number chooses the call: 2 and 3 give text, odd numbers scan memory. So 0 is matches
        // from the file, 1 matches from memory, 2 text from the file and 3 text from memory.
        for (const int call : {0, 1, 2, 3}) {
            const bool text = call >= 2;
            const bool memory = call % 2 == 1;
            // Once without a stop and once stopping from 16 MiB, well before the find at 40 MiB,
            // so a stopped call must hand over no find.
            for (const std::uint64_t stopFrom : {UINT64_MAX, std::uint64_t{16} << 20}) {
                const std::string what = std::to_string(threads) + " threads" +
                                         (memory ? ", memory" : ", file") + (text ? ", text" : "") +
                                         (stopFrom != UINT64_MAX ? ", stopped" : "");
                Progress p;
                p.stopFrom = stopFrom;
                p.finds.data = memory ? data.data() : nullptr;
                int status = 0;
                switch (call) {
                    case 0:
                        status = tovrakel_scan_file_range_progress(path.c_str(), 0, UINT64_MAX, &s,
                                                                   sizeof s, threads, onMatch,
                                                                   onProgress, &p);
                        break;
                    case 1:
                        status = tovrakel_scan_memory_progress(data.data(), size, &s, sizeof s,
                                                               threads, onMatch, onProgress, &p);
                        break;
                    case 2:
                        status = tovrakel_text_file_range_progress(path.c_str(), 0, UINT64_MAX, &s,
                                                                   sizeof s, threads, onText,
                                                                   onProgress, &p);
                        break;
                    default:
                        status = tovrakel_text_memory_progress(data.data(), size, &s, sizeof s,
                                                               threads, onText, onProgress, &p);
                        break;
                }
                expectWellDelivered(p.finds, what);
                const bool stopped = stopFrom != UINT64_MAX;
                EXPECT_EQ(status, stopped ? 5 : TOVRAKEL_OK) << what;
                EXPECT_FALSE(p.wrong) << what;
                EXPECT_TRUE(std::is_sorted(p.offsets.begin(), p.offsets.end())) << what;
                EXPECT_EQ(p.callsAfterStop, 0) << what;
                // For text the INT section may hold its header even when there is no find, so the
                // whole line is looked for instead of testing whether the section is empty.
                const std::size_t finds =
                    text ? (p.text.sections[TOVRAKEL_INT].find(line) != std::string::npos ? 1 : 0)
                         : p.finds.finds.size();
                EXPECT_EQ(finds, stopped ? 0u : 1u) << what << ": " << p.text.all;
                if (!stopped) {
                    // 64 MiB / 8 MiB = 8 calls at least. A stopped run ends early and is not held
                    // to this number.
                    EXPECT_GE(p.offsets.size(), size / (std::uint64_t{8} << 20)) << what;
                }
            }
        }
    }
    std::remove(path.c_str());
}
#endif

}  // namespace
