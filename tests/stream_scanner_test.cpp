// The stream scanner against one buffer of the whole stream: fed in pieces
// of random sizes (one byte each, mixed, runs far longer than any piece,
// numbers across every seam), under every kind of setting, at true offsets
// from bases that shift the alignment and pass 2^32, in each copy of the
// walks; its text against the report's lines and against the C library's
// formatting of the same finds; and its statuses.
#include "scan/stream/stream_scanner.hpp"

#include <gtest/gtest.h>
#include <tovrakel/tovrakel.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scan/interface/c_interface.hpp"
#include "tests/find_lines.hpp"
#include "tests/reference/reference_report.hpp"
#include "tests/stream_model.hpp"
#include "tests/test_support.hpp"

#if defined(__x86_64__) && defined(__linux__) && !defined(TOVRAKEL_EMULATED_WITHOUT_AVX2)
// Set on x86-64 Linux outside the emulated runs, this compiles in the last test of the file, which
// needs mmap and more than 2^31 bytes of address space. Elsewhere the name is undefined, which #if
// reads as 0, so the test is left out.
#define TOVRAKEL_LARGE_PIECES 1
#include <sys/mman.h>
#endif

namespace {

// N is deduced from the array, so a list can grow or shrink without a count to keep in step. A
// value listed twice is drawn twice as often, which the lists below use to favour common cases.
template <typename T, std::size_t N>
T pick(std::mt19937_64& random, const T (&choices)[N]) {
    return choices[random() % N];
}

// Every value comes from the caller's generator, whose seed is fixed, so a failing round comes
// back on the next run. Adding, removing or reordering a draw changes all the rounds after it.
tovrakel_settings randomSettings(std::mt19937_64& random) {
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    tovrakel_settings s;
    tovrakel_settings_init(&s);
    // Four bits, one for each section: 10 is binary 1010, which turns on the floats and the
    // strings. A draw of 0 keeps the sections that tovrakel_settings_init chose, so the defaults
    // are tried too.
    const auto sections = static_cast<unsigned>(random() % 16);
    if (sections != 0) {
        s.searchint = sections & 1;
        s.searchfloat = (sections >> 1) & 1;
        s.searchdouble = (sections >> 2) & 1;
        s.searchstring = (sections >> 3) & 1;
    }
    s.swap = (random() & 1) != 0;
    const std::int32_t aligns[] = {1, 1, 0, 2, 3, 4, 8, 5, 16, -1, lowest, highest};
    s.align = pick(random, aligns);
    const std::int32_t bounds[] = {-10000000, 10000000, lowest, highest, 0, 1, -1, 99, 101, 255};
    // About half the rounds keep the default bounds. In the others min and max are drawn apart
    // from each other, so min may lie above max, and the scanner must then still agree with the
    // one-buffer call.
    if ((random() & 1) != 0) {
        s.min = (random() & 3) == 0 ? static_cast<std::int32_t>(random()) : pick(random, bounds);
        s.max = (random() & 3) == 0 ? static_cast<std::int32_t>(random()) : pick(random, bounds);
    }
    const double thresholds[] = {1e-8, 0.0, -1.0, -0.0, 0.1, 1e7, 1.5};
    s.smallfloat = pick(random, thresholds);
    // Besides the everyday lengths, the list brackets 32 and 64 from both sides and takes in zero,
    // negative values and both ends of the 32-bit range.
    const std::int32_t lengths[] = {3, 3, -1, 0, 1, 2, 4, 31, 32, 63, 64, 65, 100, lowest, highest};
    s.minstrlen = pick(random, lengths);
    return s;
}

// Data of a few kinds: random bytes; long runs of text with rare breaks;
// numbers in bounds planted among zeros, at any offset; one run longer than
// a scan's chunk and than a text piece.
std::vector<unsigned char> randomData(std::mt19937_64& random) {
    // Kind 3 ignores these sizes and takes 70000 to 70999 bytes, so that a run with no break gives
    // a text line longer than the 65536 bytes that feedTextInPieces allows before a line may be
    // cut.
    const std::size_t sizes[] = {0, 1, 2, 5, 8, 9, 17, 64, 65, 300, 2049, 5000, 20000};
    const auto kind = static_cast<unsigned>(random() % 4);
    std::vector<unsigned char> data(static_cast<std::size_t>(
        kind == 3 ? 70000 + random() % 1000 : sizes[random() % std::size(sizes)]));
    for (std::size_t i = 0; i < data.size(); ++i) {
        switch (kind) {
            case 0: data[i] = static_cast<unsigned char>(random()); break;
            case 1:
            case 3:
                // The fill is 0x20 to 0x7e, the printable ASCII range, and a break is a zero byte.
                // Kind 1 breaks about once in 97 bytes. Kind 3 breaks about once in 30000, so
                // 70000 bytes hold two or three breaks on average and sometimes none.
                data[i] = random() % (kind == 1 ? 97 : 30000) == 0
                              ? 0
                              : static_cast<unsigned char>(0x20 + random() % 95);
                break;
            default: data[i] = 0;
        }
    }
    if (kind == 2) {
        // The test k + 8 <= data.size() also keeps data under 8 bytes out of the loop, where
        // data.size() - 7 would be zero or wrap round. With 17 bytes, k runs from 0 to 3 and `at`
        // from 0 to 9, so an 8-byte copy ends at byte 17 at the latest. Values may overwrite one
        // another, which does no harm, since the expected finds are worked out from the finished
        // bytes.
        for (std::size_t k = 0; k + 8 <= data.size() && k < data.size() / 4; ++k) {
            const auto at = static_cast<std::size_t>(random() % (data.size() - 7));
            const float f = static_cast<float>(random() % 2000) - 1000.5f;
            const double d = static_cast<double>(random() % 200000) / 7.0;
            // The cast to a signed type comes before the subtraction, so the values run from -1500
            // to 1499; subtracting from the unsigned draw would wrap below zero.
            const auto i = static_cast<std::int32_t>(random() % 3000) - 1500;
            switch (random() % 3) {
                case 0: std::memcpy(&data[at], &f, 4); break;
                case 1: std::memcpy(&data[at], &d, 8); break;
                default: std::memcpy(&data[at], &i, 4);
            }
        }
    }
    return data;
}

// Piece sizes: one byte each, a few bytes, mixed with large ones, or all at once.
std::vector<std::size_t> randomPieces(std::mt19937_64& random, std::size_t n) {
    // The sizes may add up to more than n, since the last one isn't trimmed; the feeding loops cut
    // it to what is left. For n = 0 the list stays empty, and those loops still feed one empty
    // piece.
    std::vector<std::size_t> pieces;
    const auto kind = static_cast<unsigned>(random() % 5);
    for (std::size_t at = 0; at < n;) {
        std::size_t size = 1;
        switch (kind) {
            case 0: break;
            case 1: size = static_cast<std::size_t>(1 + random() % 9); break;
            case 2:
                size = static_cast<std::size_t>((random() & 1) != 0 ? 1 + random() % 8
                                                                    : 1 + random() % 3000);
                break;
            case 3:
                // With n below 3, n / 3 is 0, and the max keeps the remainder from dividing by
                // zero.
                size = static_cast<std::size_t>(1 + random() % std::max<std::size_t>(n / 3, 1));
                break;
            default: size = n;
        }
        // Empty pieces now and then, which change nothing.
        if (random() % 16 == 0) {
            // The empty piece goes in ahead of one that has bytes, while data is still left, so
            // the feeding loop reaches it and doesn't stop before it.
            pieces.push_back(0);
        }
        pieces.push_back(size);
        at += size;
    }
    return pieces;
}

// The bases stay at or below 2^62, so that adding the length of the data, or of a window past its
// end, can't wrap a 64-bit offset. Base 0 is listed twice because a negative align reads numbers
// there alone.
std::uint64_t randomBase(std::mt19937_64& random) {
    // The small odd bases move the multiples of align within the data: at base 3 with align 4, the
    // first aligned number starts at position 1, true offset 4. The base 37 below 2^32 makes any
    // data longer than that cross 2^32.
    const std::uint64_t bases[] = {0,
                                   0,
                                   1,
                                   3,
                                   7,
                                   (std::uint64_t{1} << 32) - 37,
                                   (std::uint64_t{1} << 32) + 5,
                                   std::uint64_t{5} << 32,
                                   (std::uint64_t{1} << 40) + 12345,
                                   std::uint64_t{1} << 62};
    return (random() & 3) == 0 ? random() >> 2 : pick(random, bases);
}

// The text names all that a round depends on but the data and the pieces, which follow from the
// test's seed. std::to_string writes six decimals, so a smallfloat of 1e-8 shows as 0.000000.
// `copy` must not be null here.
std::string describe(const tovrakel_settings& s, std::uint64_t base, std::size_t n,
                     const ScanCopy* copy) {
    return std::string(copy->name) + " sections " + std::to_string(s.searchint) +
           std::to_string(s.searchfloat) + std::to_string(s.searchdouble) +
           std::to_string(s.searchstring) + " swap " + std::to_string(s.swap) + " align " +
           std::to_string(s.align) + " min " + std::to_string(s.min) + " max " +
           std::to_string(s.max) + " smallfloat " + std::to_string(s.smallfloat) + " minstrlen " +
           std::to_string(s.minstrlen) + " base " + std::to_string(base) + " n " +
           std::to_string(n);
}

// Sections are compared apart because modelFinds lists all numbers before the runs, while a
// scanner fed in pieces may hand them over mixed; the order within a section must match. The
// ASSERT macros leave this function alone, so a caller that wants to stop has to ask
// HasFatalFailure.
void expectSameFinds(const std::vector<StreamFind>& expected, const FedStream& fed,
                     const std::string& what) {
    EXPECT_EQ(fed.problems, "") << what;
    for (int section = 0; section < 4; ++section) {
        const std::vector<StreamFind> want = ofSection(expected, section);
        const std::vector<StreamFind> got = ofSection(fed.finds, section);
        // The counts must agree before the loop indexes `got` by the positions of `want`.
        ASSERT_EQ(got.size(), want.size()) << "section " << section << ", " << what;
        for (std::size_t i = 0; i < want.size(); ++i) {
            // The comparison takes in the bits of the real value, so a NaN equals itself and -0.0
            // differs from 0.0.
            ASSERT_EQ(got[i], want[i]) << "section " << section << " find " << i << " at "
                                       << want[i].offset << ", " << what;
        }
    }
}

TEST(StreamScanner, FedInPiecesFindsWhatOneBufferFinds) {
    std::mt19937_64 random(25);
    for (int round = 0; round < 400; ++round) {
        const tovrakel_settings settings = randomSettings(random);
        const std::vector<unsigned char> data = randomData(random);
        const std::uint64_t base = randomBase(random);
        // The expected finds are worked out once a round and hold for every copy of the walks,
        // since the copy may change how the bytes are read but not what is found.
        const std::vector<StreamFind> expected = modelFinds(data, settings, base);
        const std::vector<std::size_t> pieces = randomPieces(random, data.size());
        for (const ScanCopy* copy : runnableScans()) {
            // Passing the expected finds makes feedInPieces also check, between feeds, that
            // everything below the lowest pending offset has been handed over; a mismatch comes
            // back in `problems`.
            const FedStream fed =
                feedInPieces(data, pieces, settings, base, copy, {}, 0, &expected);
            ASSERT_EQ(fed.status, TOVRAKEL_OK);
            expectSameFinds(expected, fed, describe(settings, base, data.size(), copy));
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

// Numbers and runs at every seam: a stream of planted values fed in pieces
// of each size from 1 to 12 bytes, every piece boundary cutting some value.
TEST(StreamScanner, EverySeamOfSmallPieces) {
    std::mt19937_64 random(2525);
    std::vector<unsigned char> data(600, 0);
    // A double and a 4-byte value fill 12 of every 13 bytes. The odd step makes the starts pass
    // through every remainder of the aligns tried below. The last start is 585, whose second value
    // ends at 597, within the 600 bytes.
    for (std::size_t at = 0; at + 8 <= data.size(); at += 13) {
        const double d = 1000.25 + static_cast<double>(at);
        const float f = -2.5f * static_cast<float>(at);
        const auto i = static_cast<std::int32_t>(at) + 7;
        std::memcpy(&data[at], &d, 8);
        // Starts alternate between even and odd, so integers and floats take turns: 0 gets the
        // integer 7, and 13 gets the float -32.5. The cast gives both arms of the choice the type
        // const void*.
        std::memcpy(&data[at + 8], (at & 1) != 0 ? static_cast<const void*>(&f) : &i, 4);
    }
    // These 60 letters overwrite the numbers planted there and make a run that spans at least five
    // pieces even at the largest size, 12.
    for (std::size_t at = 300; at < 360; ++at) {
        data[at] = static_cast<unsigned char>('a' + at % 26);
    }
    for (std::int32_t align : {1, 2, 3, 4, 8}) {
        tovrakel_settings settings;
        tovrakel_settings_init(&settings);
        settings.align = align;
        settings.minstrlen = 1;
        // Base 5 shifts the alignment against the data: with align 4 the first aligned true offset
        // is 8, which is position 3, so the scanner has to count from the base and not from the
        // start of the piece.
        for (std::uint64_t base : {std::uint64_t{0}, std::uint64_t{5}}) {
            const std::vector<StreamFind> expected = modelFinds(data, settings, base);
            // Without a fair number of expected finds, the comparisons below could pass on next to
            // nothing.
            ASSERT_GT(expected.size(), 50u);
            for (std::size_t size = 1; size <= 12; ++size) {
                // The extra piece covers the remainder of the division: size 7 gives 86 pieces, of
                // which 85 hold 595 bytes and the last is cut to 5. When the size divides 600, the
                // loop ends before it reaches the extra one.
                const std::vector<std::size_t> pieces(data.size() / size + 1, size);
                for (const ScanCopy* copy : runnableScans()) {
                    const FedStream fed =
                        feedInPieces(data, pieces, settings, base, copy, {}, 0, &expected);
                    expectSameFinds(expected, fed,
                                    describe(settings, base, data.size(), copy) + " pieces of " +
                                        std::to_string(size));
                }
            }
        }
    }
}

// A window of true offsets hands over the finds that lie in it, as a range
// scan needs, as matches and as text, and the lowest pending offset never
// passes a find not yet handed.
TEST(StreamScanner, WindowHandsItsFindsAlone) {
    std::mt19937_64 random(251);
    for (int round = 0; round < 200; ++round) {
        const tovrakel_settings settings = randomSettings(random);
        const std::vector<unsigned char> data = randomData(random);
        const std::uint64_t base = randomBase(random);
        ScannerWindow window;
        const std::uint64_t n = data.size();
        // The window may start at the very end of the data, be empty, or reach past the end. With
        // no data both ends equal the base.
        window.lo = base + (n > 0 ? random() % (n + 1) : 0);
        window.hi = window.lo + (n > 0 ? random() % (n + 1) : 0);
        std::vector<StreamFind> expected;
        for (const StreamFind& f : modelFinds(data, settings, base)) {
            // A find belongs to the window by its first byte alone: one that starts before hi and
            // runs past it is kept whole, and one that starts before lo is dropped even if it
            // reaches in.
            if (f.offset >= window.lo && f.offset < window.hi) {
                expected.push_back(f);
            }
        }
        const std::vector<std::size_t> pieces = randomPieces(random, data.size());
        for (const ScanCopy* copy : runnableScans()) {
            const FedStream fed =
                feedInPieces(data, pieces, settings, base, copy, window, 0, &expected);
            const std::string what = describe(settings, base, data.size(), copy) + " window " +
                                     std::to_string(window.lo) + " to " + std::to_string(window.hi);
            expectSameFinds(expected, fed, what);
            if (HasFatalFailure()) {
                return;
            }
            // The text scanner gets the same pieces and window, so its lines must be those of the
            // filtered finds, with no part of a line for a find outside.
            const FedText text = feedTextInPieces(data, pieces, settings, base, copy, window);
            EXPECT_EQ(text.problems, "");
            for (int section = 0; section < 4; ++section) {
                ASSERT_EQ(text.sections[section], modelLines(expected, section))
                    << "section " << section << ", " << what;
            }
        }
    }
}

// Ranges scanned apart join into the whole stream's finds: each range
// [start, end) fed from start - 1, with that base and the window [start, end),
// in pieces, until the lowest pending offset reaches end (or the data ends,
// and the scanner finishes), as the internal interface tells a range's caller.
TEST(StreamScanner, RangesJoinIntoTheWhole) {
    std::mt19937_64 random(2552);
    for (int round = 0; round < 150; ++round) {
        const tovrakel_settings settings = randomSettings(random);
        const std::vector<unsigned char> data = randomData(random);
        const std::vector<StreamFind> whole = modelFinds(data, settings, 0);
        // The ends of the data are always cuts, with up to five more between them. Equal cuts make
        // an empty range, which must add nothing: 0, 40, 40, 100 gives [0, 40), [40, 40) and [40,
        // 100).
        std::vector<std::size_t> cuts = {0, data.size()};
        for (auto k = random() % 6; k > 0; --k) {
            cuts.push_back(static_cast<std::size_t>(random() % (data.size() + 1)));
        }
        std::sort(cuts.begin(), cuts.end());
        std::vector<StreamFind> joined;
        for (std::size_t r = 0; r + 1 < cuts.size(); ++r) {
            const std::size_t start = cuts[r];
            const std::size_t end = cuts[r + 1];
            // The byte before the range shows whether a run that reaches `start` began earlier.
            // For start 40 and a run over 30 to 50, feeding from 39 puts its start at 39, outside
            // the window; feeding from 40 would report its tail as a run of its own.
            const std::size_t from = start > 0 ? start - 1 : 0;
            FedStream fed;
            FeedState state{&data, from, 0, 0, 0, &fed};
            // The state's data is the whole: positions count from `from`.
            const std::vector<unsigned char> rest(data.begin() + static_cast<std::ptrdiff_t>(from),
                                                  data.end());
            // collectMatch takes the base from a match's offset and indexes the data with the
            // result, so the data has to begin at `from`: with from 39, a match at 45 is position
            // 6. This must be set before the first feed.
            state.data = &rest;
            tovrakel_scanner* const scanner =
                newMatchScanner(settingsOf(settings), from, {start, end}, runnableScans().back(),
                                collectMatch, &state);
            std::size_t at = 0;
            // Reaching `end` in the data isn't enough to stop: a find that starts before `end` may
            // still be open, and feeding goes on until the lowest pending offset shows that none
            // is.
            while (at < rest.size() && scannerLowestPending(scanner) < end) {
                const std::size_t n = std::min<std::size_t>(
                    static_cast<std::size_t>(1 + random() % 40), rest.size() - at);
                state.pieceStart = at;
                state.pieceEnd = at + n;
                ASSERT_EQ(tovrakel_scanner_feed(scanner, rest.data() + at, n), TOVRAKEL_OK);
                at += n;
            }
            // A scanner that stopped early is freed without a finish, as its range is already
            // complete. At the end of the data the finish is needed, because a run still open
            // there has no later byte to end it. Empty data skips the loop and comes straight
            // here.
            if (at == rest.size()) {
                ASSERT_EQ(tovrakel_scanner_finish(scanner), TOVRAKEL_OK);
            }
            tovrakel_scanner_free(scanner);
            EXPECT_EQ(fed.problems, "");
            // The ranges are taken in ascending order, so the joined finds need no sorting, and a
            // find lost, doubled or out of place at a cut shows up in the comparison.
            joined.insert(joined.end(), fed.finds.begin(), fed.finds.end());
        }
        for (int section = 0; section < 4; ++section) {
            ASSERT_EQ(ofSection(joined, section), ofSection(whole, section))
                << "section " << section << ", "
                << describe(settings, 0, data.size(), runnableScans().back());
        }
    }
}

// Turns on the given section and turns off the other three, so that the reference report, once its
// headers are removed, is the text of that section alone.
ScanSettings oneSection(const tovrakel_settings& c, int section) {
    ScanSettings s = settingsOf(c);
    s.searchint = section == TOVRAKEL_INT;
    s.searchfloat = section == TOVRAKEL_FLOAT;
    s.searchdouble = section == TOVRAKEL_DOUBLE;
    s.searchstring = section == TOVRAKEL_STRING;
    return s;
}

// From base 0, each section's text is the report's lines of that section.
TEST(StreamScanner, TextIsTheReportsLines) {
    std::mt19937_64 random(2500);
    for (int round = 0; round < 150; ++round) {
        tovrakel_settings settings = randomSettings(random);
        // All four sections are on so that the scanner fills them in one pass, while the reference
        // is run once for each. The values randomSettings drew for them are simply overwritten.
        settings.searchint = settings.searchfloat = settings.searchdouble = settings.searchstring =
            1;
        const std::vector<unsigned char> data = randomData(random);
        const std::vector<std::size_t> pieces = randomPieces(random, data.size());
        for (const ScanCopy* copy : runnableScans()) {
            const FedText fed = feedTextInPieces(data, pieces, settings, 0, copy);
            EXPECT_EQ(fed.status, TOVRAKEL_OK);
            EXPECT_EQ(fed.problems, "");
            for (int section = 0; section < 4; ++section) {
                const std::string report = withoutHeaders(
                    referenceSections(data.data(), static_cast<std::int64_t>(data.size()),
                                      oneSection(settings, section)));
                ASSERT_EQ(fed.sections[section], report)
                    << "section " << section << ", " << describe(settings, 0, data.size(), copy);
            }
        }
    }
}

// Past 2^32 the offsets widen beyond eight hex digits, as "%04x" of the true
// offset prints them; the stream crosses 2^32 and 2^36 too.
TEST(StreamScanner, TextAtOffsetsPast32Bits) {
    std::mt19937_64 random(2532);
    // The width of the printed offset changes inside some of these streams: 2^32 is the first with
    // nine hex digits and 2^36 the first with ten. The last two cross 2^63 and 2^31 when the data
    // is long enough, where a signed offset would turn negative.
    const std::uint64_t bases[] = {(std::uint64_t{1} << 32) - 1000, std::uint64_t{1} << 32,
                                   (std::uint64_t{1} << 36) - 77,   (std::uint64_t{3} << 40) + 9,
                                   (std::uint64_t{1} << 63) - 5000, 0x7fffffff};
    for (int round = 0; round < 120; ++round) {
        const tovrakel_settings settings = randomSettings(random);
        const std::vector<unsigned char> data = randomData(random);
        const std::uint64_t base = pick(random, bases);
        const std::vector<StreamFind> finds = modelFinds(data, settings, base);
        const std::vector<std::size_t> pieces = randomPieces(random, data.size());
        for (const ScanCopy* copy : runnableScans()) {
            const FedText fed = feedTextInPieces(data, pieces, settings, base, copy);
            EXPECT_EQ(fed.status, TOVRAKEL_OK);
            EXPECT_EQ(fed.problems, "");
            for (int section = 0; section < 4; ++section) {
                ASSERT_EQ(fed.sections[section], modelLines(finds, section))
                    << "section " << section << ", " << describe(settings, base, data.size(), copy);
            }
        }
    }
}

// Returning 0 lets the scan go on, so the count takes in every match handed over.
int countMatch(void* context, const tovrakel_match*) {
    ++*static_cast<int*>(context);
    return 0;
}

TEST(StreamScanner, Statuses) {
    tovrakel_settings settings;
    tovrakel_settings_init(&settings);
    int count = 0;
    // A settings size that is too small, too large or zero gives no scanner, and neither does a
    // null settings pointer or a null callback.
    EXPECT_EQ(tovrakel_scanner_new(&settings, sizeof settings - 8, 0, countMatch, &count), nullptr);
    EXPECT_EQ(tovrakel_scanner_new(&settings, sizeof settings + 8, 0, countMatch, &count), nullptr);
    EXPECT_EQ(tovrakel_scanner_new(&settings, 0, 0, countMatch, &count), nullptr);
    EXPECT_EQ(tovrakel_scanner_new(nullptr, sizeof settings, 0, countMatch, &count), nullptr);
    EXPECT_EQ(tovrakel_scanner_new(&settings, sizeof settings, 0, nullptr, &count), nullptr);
    EXPECT_EQ(tovrakel_scanner_new_text(
                  &settings, sizeof settings - 1, 0,
                  [](void*, int, const char*, std::size_t) { return 0; }, nullptr),
              nullptr);
    EXPECT_EQ(tovrakel_scanner_new_text(&settings, sizeof settings, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(checkSettings(&settings, sizeof settings), TOVRAKEL_OK);
    EXPECT_EQ(checkSettings(&settings, 4), TOVRAKEL_ERROR_SETTINGS_SIZE);

    EXPECT_EQ(tovrakel_scanner_feed(nullptr, nullptr, 0), TOVRAKEL_ERROR_NULL);
    EXPECT_EQ(tovrakel_scanner_finish(nullptr), TOVRAKEL_ERROR_NULL);
    tovrakel_scanner_free(nullptr);

    // With the numbers off, a run of text is the one thing that can raise the count.
    settings.searchint = settings.searchfloat = settings.searchdouble = 0;
    const unsigned char text[] = "some text, then a zero";
    tovrakel_scanner* const scanner =
        tovrakel_scanner_new(&settings, sizeof settings, 0, countMatch, &count);
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(tovrakel_scanner_feed(scanner, nullptr, 0), TOVRAKEL_OK);
    // The refused call leaves the scanner usable: the feed after it succeeds. A null pointer is
    // accepted with a length of 0, as in the line before.
    EXPECT_EQ(tovrakel_scanner_feed(scanner, nullptr, 3), TOVRAKEL_ERROR_NULL);
    // sizeof takes in the terminating zero, which ends the 22-byte run, so the match is handed
    // over during this feed and not held until the finish.
    EXPECT_EQ(tovrakel_scanner_feed(scanner, text, sizeof text), TOVRAKEL_OK);
    // One more letter opens a new run of a single byte. The count stays at 1 through the finish,
    // as that run is too short under the default minstrlen.
    EXPECT_EQ(tovrakel_scanner_feed(scanner, text, 1), TOVRAKEL_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tovrakel_scanner_finish(scanner), TOVRAKEL_OK);
    EXPECT_EQ(tovrakel_scanner_feed(scanner, text, sizeof text), TOVRAKEL_ERROR_MISUSE);
    EXPECT_EQ(tovrakel_scanner_finish(scanner), TOVRAKEL_ERROR_MISUSE);
    EXPECT_EQ(count, 1);
    // With nothing left to come, the lowest pending offset is the largest there is, so a loop that
    // feeds while it lies below a range's end stops.
    EXPECT_EQ(scannerLowestPending(scanner), UINT64_MAX);
    tovrakel_scanner_free(scanner);

    const int statuses[] = {TOVRAKEL_OK,
                            TOVRAKEL_ERROR_NULL,
                            TOVRAKEL_ERROR_TOO_LARGE,
                            TOVRAKEL_ERROR_SETTINGS_SIZE,
                            TOVRAKEL_ERROR_OPEN,
                            TOVRAKEL_ERROR_READ,
                            TOVRAKEL_ERROR_FILE_CHANGED,
                            TOVRAKEL_ERROR_NO_MEMORY,
                            TOVRAKEL_ERROR_MISUSE,
                            TOVRAKEL_ERROR_RANGE};
    std::vector<std::string> texts;
    for (int status : statuses) {
        texts.emplace_back(tovrakel_status_text(status));
        EXPECT_NE(texts.back(), "unknown status") << status;
        EXPECT_EQ(texts.back().find('\n'), std::string::npos);
    }
    // Sorting brings equal texts side by side, where std::unique can find them; it returns the end
    // unchanged if no two statuses share a text.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end()) << "a text for each status";
    EXPECT_STREQ(tovrakel_status_text(0), "success");
    EXPECT_STREQ(tovrakel_status_text(1), "stopped by the callback");
    // Any positive status counts as a callback's own value, whatever its size, while a negative
    // one outside the list is unknown.
    EXPECT_STREQ(tovrakel_status_text(12345), "stopped by the callback");
    EXPECT_STREQ(tovrakel_status_text(-10), "unknown status");
    EXPECT_STREQ(tovrakel_status_text(INT32_MIN), "unknown status");
}

// A callback's positive value stops the scanner: the feed returns it, hands
// nothing more, and every later feed or finish is refused.
TEST(StreamScanner, CallbackStops) {
    std::mt19937_64 random(52);
    std::vector<unsigned char> data(5000);
    for (auto& b : data) {
        b = static_cast<unsigned char>(random());
    }
    tovrakel_settings settings;
    tovrakel_settings_init(&settings);
    for (const ScanCopy* copy : runnableScans()) {
        for (unsigned stopAfter : {1u, 2u, 17u, 300u}) {
            // The 50 pieces of 100 bytes make up the 5000 exactly. collectMatch returns 7 once it
            // holds stopAfter finds, so a size equal to stopAfter proves that nothing came after
            // the stop. The data has to hold at least 300 finds for the last case.
            const FedStream fed = feedInPieces(data, std::vector<std::size_t>(50, 100), settings, 0,
                                               copy, {}, stopAfter);
            EXPECT_EQ(fed.status, 7);
            EXPECT_EQ(fed.finds.size(), stopAfter);
        }
    }
    struct Stopper {
        int calls = 0;
    } stopper;
    tovrakel_scanner* const scanner = tovrakel_scanner_new(
        &settings, sizeof settings, 0,
        [](void* context, const tovrakel_match*) {
            // The comma counts the call and then returns 5, so a second call after the stop would
            // show as a count of 2.
            return ++static_cast<Stopper*>(context)->calls, 5;
        },
        &stopper);
    EXPECT_EQ(tovrakel_scanner_feed(scanner, data.data(), data.size()), 5);
    EXPECT_EQ(stopper.calls, 1);
    EXPECT_EQ(tovrakel_scanner_feed(scanner, data.data(), data.size()), TOVRAKEL_ERROR_MISUSE);
    EXPECT_EQ(tovrakel_scanner_finish(scanner), TOVRAKEL_ERROR_MISUSE);
    EXPECT_EQ(stopper.calls, 1);
    tovrakel_scanner_free(scanner);

    // A text scanner stopped at a drain.
    int drains = 0;
    tovrakel_scanner* const text = tovrakel_scanner_new_text(
        &settings, sizeof settings, 0,
        [](void* context, int, const char*, std::size_t) {
            return ++*static_cast<int*>(context), 4;
        },
        &drains);
    // The text scanner gathers lines in a buffer for each section, and this little data fills none
    // of them, so the callback isn't called yet and the feed succeeds. The finish drains the
    // buffers, meets the 4 at the first drain and leaves the other sections alone.
    EXPECT_EQ(tovrakel_scanner_feed(text, data.data(), data.size()), TOVRAKEL_OK);
    EXPECT_EQ(tovrakel_scanner_finish(text), 4);
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(tovrakel_scanner_finish(text), TOVRAKEL_ERROR_MISUSE);
    tovrakel_scanner_free(text);
}

#if TOVRAKEL_LARGE_PIECES
// One piece beyond 2^31 bytes, which the scanner splits for the walks (at
// 2^30 bytes and at a multiple of 2^32 of the true offsets): zeros, which
// hold no find, but for a few places, whose finds are those of a buffer of
// each place with zeros around it. The zeros are an unwritten mapping, read
// as the same page throughout.
TEST(StreamScanner, OnePieceBeyond31Bits) {
    const std::size_t n = (std::size_t{1} << 31) + (std::size_t{1} << 20);
    void* const mapping = mmap(nullptr, n, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* const bytes = static_cast<unsigned char*>(mapping);
    // The base is 2^31 - 100, which puts true offset 2^32 at position 2^31 + 100. The crossing
    // thus falls inside the piece, a little past position 2^31, and the two are tested apart.
    const std::uint64_t base = (std::uint64_t{1} << 32) - (std::uint64_t{1} << 31) - 100;
    const std::uint64_t crossing = (std::uint64_t{1} << 32) - base;  // the position of 2^32
    const std::size_t places[] = {0, (std::size_t{1} << 30) - 5, (std::size_t{1} << 31) - 3,
                                  static_cast<std::size_t>(crossing) - 6, n - 40};
    const double value = 1234.5;
    const std::int32_t integer = -77;
    const char text[] = "a run across";
    for (const std::size_t at : places) {
        std::memcpy(bytes + at + 16, &value, 8);
        std::memcpy(bytes + at + 8, &integer, 4);
        // The text goes in last. Past place 0 it starts at + 20 and overwrites the upper four
        // bytes of the double, so the order of the copies settles the bytes. At n - 40 it ends at
        // n - 8, still inside the mapping.
        std::memcpy(bytes + at + 24 - (at == 0 ? 0 : 4), text, sizeof text - 1);
    }
    tovrakel_settings settings;
    tovrakel_settings_init(&settings);
    settings.align = 2;
    std::vector<StreamFind> expected;
    for (const std::size_t at : places) {
        // The model reads from 16 bytes before a place to 60 after it, wide enough for any number
        // that overlaps the planted bytes. The slices must not overlap, or a find would be
        // expected twice: those nearest each other end at 2^31 + 57 and start at 2^31 + 78.
        const std::size_t from = at == 0 ? 0 : at - 16;
        const std::size_t to = std::min(n, at + 60);
        const std::vector<unsigned char> place(bytes + from, bytes + to);
        for (const StreamFind& f : modelFinds(place, settings, base + from)) {
            expected.push_back(f);
        }
    }
    ASSERT_GT(expected.size(), 12u);
    std::sort(expected.begin(), expected.end(),
              [](const StreamFind& a, const StreamFind& b) { return a.offset < b.offset; });
    // FeedState needs the data in a vector, which would mean copying more than 2^31 bytes, so this
    // context holds a plain pointer to the mapping.
    struct Into {
        const unsigned char* bytes;
        std::uint64_t base;
        std::vector<StreamFind> finds;
        bool bytesRight = true;
    };
    for (const ScanCopy* copy : runnableScans()) {
        Into into{bytes, base, {}};
        tovrakel_scanner* const scanner = newMatchScanner(
            settingsOf(settings), base, {}, copy,
            [](void* context, const tovrakel_match* match) {
                auto& to = *static_cast<Into*>(context);
                const unsigned char* const truth = to.bytes + (match->offset - to.base);
                // The pointers themselves are compared, not the bytes: a match must point into the
                // piece that was fed, so a null or a pointer to a copy fails. One failure keeps
                // the flag false for the rest of the scan.
                to.bytesRight = to.bytesRight && match->bytes == truth;
                StreamFind f = findOf(*match);
                // The bytes come from the mapping and not from match->bytes, so a null there is
                // reported through the flag and not read.
                f.bytes.assign(reinterpret_cast<const char*>(truth), match->length);
                to.finds.push_back(f);
                return 0;
            },
            &into);
        EXPECT_EQ(tovrakel_scanner_feed(scanner, bytes, n), TOVRAKEL_OK);
        EXPECT_EQ(tovrakel_scanner_finish(scanner), TOVRAKEL_OK);
        tovrakel_scanner_free(scanner);
        EXPECT_TRUE(into.bytesRight) << "every find's bytes lie in the piece";
        for (int section = 0; section < 4; ++section) {
            EXPECT_EQ(ofSection(into.finds, section), ofSection(expected, section))
                << copy->name << " section " << section;
        }
    }
    FedText lines{};
    tovrakel_scanner* const scanner = newTextScanner(
        settingsOf(settings), base, {}, nullptr,
        [](void* context, int section, const char* piece, std::size_t count) {
            static_cast<FedText*>(context)->sections[section].append(piece, count);
            return 0;
        },
        &lines);
    EXPECT_EQ(tovrakel_scanner_feed(scanner, bytes, n), TOVRAKEL_OK);
    EXPECT_EQ(tovrakel_scanner_finish(scanner), TOVRAKEL_OK);
    tovrakel_scanner_free(scanner);
    for (int section = 0; section < 4; ++section) {
        EXPECT_EQ(lines.sections[section], modelLines(expected, section)) << "section " << section;
    }
    // The expected finds hold copies of their bytes, but the scanners read the mapping itself, so
    // it's released after the last of them is done.
    munmap(mapping, n);
}
#endif

}  // namespace
