// The C and C++ interfaces of the library: bad input, callbacks that stop,
// and finds that agree with the report's lines.
#include <gtest/gtest.h>
#include <tovrakel/tovrakel.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tovrakel/tovrakel.hpp>
#include <vector>

#include "tests/find_lines.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

// Joins the pieces of a report in the std::string at context, so comparisons do not depend on
// where the pieces are cut. Returning 0 lets the report go on.
int appendTo(void* context, const char* bytes, std::size_t count) {
    static_cast<std::string*>(context)->append(bytes, count);
    return 0;
}

// Counts finds in the int at context, which shows whether the callback was called at all.
int countFind(void* context, const tovrakel_find*) {
    ++*static_cast<int*>(context);
    return 0;
}

// The struct is uninitialized until tovrakel_settings_init fills it. Tests start from here and
// change only the fields they are about.
tovrakel_settings defaults() {
    tovrakel_settings settings;
    tovrakel_settings_init(&settings);
    return settings;
}

// A report of every section with lines in each, and with strings longer than
// the pieces in which it is written.
Bytes busyData() {
    Bytes bytes;
    for (int i = 0; i < 40000; ++i) {
        // Each group of 12 bytes holds the integer 42, the float 1.0 and the text "abc" closed by
        // a zero. The float's last byte is '?', so the run reads "?abc".
        const unsigned char group[] = {0x2a, 0, 0, 0, 0, 0, 0x80, 0x3f, 'a', 'b', 'c', 0};
        bytes.insert(bytes.end(), std::begin(group), std::end(group));
    }
    // A single run of 200000 characters, more than three times 64 KiB, has to be split over
    // several pieces when no larger buffer is lent.
    bytes.insert(bytes.end(), 200000, 'z');
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// A bad status is recorded as a failure without ending the test, and the caller still gets the
// text collected so far.
std::string report(const Bytes& bytes, const tovrakel_settings& settings) {
    std::string text;
    EXPECT_EQ(tovrakel_report(bytes.data(), bytes.size(), &settings, appendTo, &text), TOVRAKEL_OK);
    return text;
}

// The report's lines, headers left out, as the finds give them.
std::string linesOfFinds(const Bytes& bytes, const tovrakel_settings& settings) {
    std::string lines;
    EXPECT_EQ(tovrakel_find_all(bytes.data(), bytes.size(), &settings, appendFindLine, &lines),
              TOVRAKEL_OK);
    return lines;
}

TEST(Library, DefaultsAreTheTools) {
    const tovrakel_settings s = defaults();
    EXPECT_TRUE(s.searchint && s.searchfloat && s.searchdouble && s.searchstring);
    EXPECT_FALSE(s.swap);
    EXPECT_EQ(s.align, 1);
    EXPECT_EQ(s.min, -10000000);
    EXPECT_EQ(s.max, 10000000);
    EXPECT_EQ(s.minstrlen, 3);
    EXPECT_EQ(s.smallfloat, 1e-8);
    char version[32];
    // The macros come from the header and the string from the library, so a header that does not
    // belong to the linked library fails here.
    std::snprintf(version, sizeof version, "%d.%d.%d", TOVRAKEL_VERSION_MAJOR,
                  TOVRAKEL_VERSION_MINOR, TOVRAKEL_VERSION_PATCH);
    EXPECT_STREQ(tovrakel_version(), version);
    EXPECT_EQ(tovrakel::version(), version);
}

TEST(Library, BadInputGetsItsStatusAndNoOutput) {
    const Bytes bytes{'a', 'b', 'c', 0, 0};
    const tovrakel_settings settings = defaults();
    // The sum is done in size_t, as INT32_MAX + 1 would overflow an int. The result, 2147483648,
    // is the smallest size that is refused.
    const std::size_t tooLarge = std::size_t{INT32_MAX} + 1;
    // The two oversized cases point at only five bytes, so the size has to be refused before the
    // data is read. Null data is an error here because n is 5; with n = 0 it is accepted, as the
    // next test shows.
    const struct {
        const char* name;
        const unsigned char* data;
        std::size_t n;
        const tovrakel_settings* settings;
        bool callback;
        int status;
    } cases[] = {
        {"null data", nullptr, 5, &settings, true, TOVRAKEL_ERROR_NULL},
        {"null settings", bytes.data(), bytes.size(), nullptr, true, TOVRAKEL_ERROR_NULL},
        {"null callback", bytes.data(), bytes.size(), &settings, false, TOVRAKEL_ERROR_NULL},
        {"n above 2^31 - 1", bytes.data(), tooLarge, &settings, true, TOVRAKEL_ERROR_TOO_LARGE},
        {"largest size_t", bytes.data(), SIZE_MAX, &settings, true, TOVRAKEL_ERROR_TOO_LARGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        int finds = 0;
        EXPECT_EQ(tovrakel_report(c.data, c.n, c.settings, c.callback ? appendTo : nullptr, &text),
                  c.status);
        EXPECT_EQ(
            tovrakel_find_all(c.data, c.n, c.settings, c.callback ? countFind : nullptr, &finds),
            c.status);
        // Not even a header may be written: the arguments have to be checked before the first
        // callback.
        EXPECT_EQ(text, "");
        EXPECT_EQ(finds, 0);
    }
    tovrakel_settings_init(nullptr);  // does nothing
}

TEST(Library, EmptyDataGivesTheHeadersAlone) {
    const tovrakel_settings settings = defaults();
    const std::string headers =
        "\nINT (4 bytes):\n\nFLOAT (4 bytes):\n\nDOUBLE (8 bytes):\n\nSTRINGS:\n";
    // With n = 0 the pointer does not matter: null and a real address give the same headers and no
    // finds.
    for (const unsigned char* data : {static_cast<const unsigned char*>(nullptr),
                                      reinterpret_cast<const unsigned char*>("x")}) {
        std::string text;
        int finds = 0;
        EXPECT_EQ(tovrakel_report(data, 0, &settings, appendTo, &text), TOVRAKEL_OK);
        EXPECT_EQ(tovrakel_find_all(data, 0, &settings, countFind, &finds), TOVRAKEL_OK);
        EXPECT_EQ(text, headers);
        EXPECT_EQ(finds, 0);
    }
    tovrakel_settings none = settings;
    // With every section off even the headers are gone. The data is full of matches, so the empty
    // report comes from the flags alone.
    none.searchint = none.searchfloat = none.searchdouble = none.searchstring = 0;
    EXPECT_EQ(report(busyData(), none), "");
}

TEST(Library, SettingsMeanWhatTheToolsOptionsMean) {
    // 42, 43 and 44 at the offsets 0, 4 and 8; nothing else lies between 40 and 50.
    const Bytes bytes{0x2a, 0, 0, 0, 0x2b, 0, 0, 0, 0x2c, 0, 0, 0, 0, 0};
    tovrakel_settings settings = defaults();
    settings.searchfloat = settings.searchdouble = settings.searchstring = 0;
    settings.min = 40;
    settings.max = 50;
    // An align of 0 acts like 1, 8 skips the 43 at offset 4, and a negative step gives only the
    // line at offset 0. INT32_MIN is the extreme at which negating or adding the step could
    // overflow.
    const struct {
        std::int32_t align;
        const char* lines;
    } cases[] = {
        {1, "0000: 42\n0004: 43\n0008: 44\n"},
        {0, "0000: 42\n0004: 43\n0008: 44\n"},
        {8, "0000: 42\n0008: 44\n"},
        {-1, "0000: 42\n"},
        {INT32_MIN, "0000: 42\n"},
    };
    for (const auto& c : cases) {
        settings.align = c.align;
        EXPECT_EQ(report(bytes, settings), "\nINT (4 bytes):\n" + std::string(c.lines)) << c.align;
    }
    // The loop left align at INT32_MIN, which would hide everything past offset 0.
    settings.align = 1;
    settings.swap = 5;  // any nonzero flag is set
    // Read with the high byte first, 00 00 00 2b at offset 1 is 43 and 00 00 00 2c at offset 5 is
    // 44. The 42 is the very first byte, with no three zeros before it, so it has no line.
    EXPECT_EQ(report(bytes, settings), "\nINT (4 bytes):\n0001: 43\n0005: 44\n");
}

TEST(Library, FindsAreTheReportsLines) {
    const Bytes bytes = busyData();
    tovrakel_settings settings = defaults();
    // A minimum of 1 brings in the single '*' (0x2a) that starts each group, which the default of
    // 3 leaves out.
    settings.minstrlen = 1;
    EXPECT_EQ(linesOfFinds(bytes, settings), withoutHeaders(report(bytes, settings)));

    // FLOAT 1.0 at 0, DOUBLE 1.0 at 8 (whose top half is FLOAT 1.875 at 12), a run at 17.
    const Bytes mixed{0, 0, 0x80, 0x3f, 0, 0,   0,   0,   0,   0,    0, 0,
                      0, 0, 0xf0, 0x3f, 0, 'h', 'i', '%', 's', 0x09, 0};
    std::vector<tovrakel_find> finds;
    settings.searchint = 0;
    // A minimum of 2 drops the lone '?' bytes (0x3f) at 3 and 15, which leaves "hi%s" as the only
    // run; the tab after it ends it.
    settings.minstrlen = 2;
    // The lambda captures nothing, so it converts to the C function pointer; the vector reaches it
    // through context.
    tovrakel_find_all(
        mixed.data(), mixed.size(), &settings,
        [](void* context, const tovrakel_find* find) {
            static_cast<std::vector<tovrakel_find>*>(context)->push_back(*find);
            return 0;
        },
        &finds);
    // Fatal on purpose: the loop below indexes the four expected entries by the number of finds,
    // so a fifth find would read past the array.
    ASSERT_EQ(finds.size(), 4u) << linesOfFinds(mixed, settings);
    const char* const data = reinterpret_cast<const char*>(mixed.data());
    const struct {
        int section;
        std::uint32_t offset;
        std::uint32_t length;
        double value;
    } expected[] = {
        {TOVRAKEL_FLOAT, 0, 4, 1.0},
        {TOVRAKEL_FLOAT, 12, 4, 1.875},
        {TOVRAKEL_DOUBLE, 8, 8, 1.0},
        {TOVRAKEL_STRING, 17, 4, 0.0},
    };
    for (std::size_t i = 0; i < finds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(finds[i].section, expected[i].section);
        EXPECT_EQ(finds[i].offset, expected[i].offset);
        EXPECT_EQ(finds[i].length, expected[i].length);
        EXPECT_EQ(finds[i].real_value, expected[i].value);
        // Fields that do not belong to a find's section are zero: int_value in all of these, and
        // real_value in the string.
        EXPECT_EQ(finds[i].int_value, 0);
        // The text pointer leads into the caller's own bytes, for numbers as well as strings, so
        // it is of use only as long as that data lives.
        EXPECT_EQ(finds[i].text, data + expected[i].offset);
    }
}

TEST(Library, FloatFindsHoldTheFloatExactly) {
    const Bytes bytes{0xcd, 0xcc, 0xcc, 0x3d, 0};  // 0.1 in single precision
    tovrakel_settings settings = defaults();
    settings.searchint = 0;
    // Starts at 0 so that a call that finds nothing fails the comparison below.
    double value = 0;
    tovrakel_find_all(
        bytes.data(), bytes.size(), &settings,
        [](void* context, const tovrakel_find* find) {
            *static_cast<double*>(context) = find->real_value;
            return 0;
        },
        &value);
    // The nearest float to 0.1 is about 0.1000000015 as a double. A value taken from the printed
    // 0.100000, or compared with the double 0.1, would differ.
    EXPECT_EQ(value, static_cast<double>(0.1f));
}

// Context for the two stopping callbacks. Each adds to calls before comparing, so the first call
// is number 1 and a stopAt of 0 never matches, which turns the callback into a plain counter.
struct Stopper {
    int calls = 0;
    int stopAt = 1;  // the call that returns nonzero
    std::string text;
};

// The piece is stored before the decision to stop, so text also holds what the stopping call was
// given. The 7 here and the 9 in stopFinding let the tests see that the callback's own value is
// returned.
int stopWriting(void* context, const char* bytes, std::size_t count) {
    auto& stopper = *static_cast<Stopper*>(context);
    stopper.text.append(bytes, count);
    return ++stopper.calls == stopper.stopAt ? 7 : 0;
}

int stopFinding(void* context, const tovrakel_find*) {
    auto& stopper = *static_cast<Stopper*>(context);
    return ++stopper.calls == stopper.stopAt ? 9 : 0;
}

// A callback that stops at its first call or at its last ends the call with
// its value, is called no more, and leaves nothing behind (the address
// sanitizer build checks the last).
TEST(Library, CallbacksThatStop) {
    const Bytes bytes = busyData();
    const tovrakel_settings settings = defaults();
    Stopper counting;
    counting.stopAt = 0;
    ASSERT_EQ(tovrakel_report(bytes.data(), bytes.size(), &settings, stopWriting, &counting), 0);
    // More than two calls are needed for the first, the second and the last to be three different
    // places to stop.
    ASSERT_GT(counting.calls, 2);
    const std::string whole = counting.text;
    Stopper findCounting;
    findCounting.stopAt = 0;
    ASSERT_EQ(tovrakel_find_all(bytes.data(), bytes.size(), &settings, stopFinding, &findCounting),
              0);
    // Stopping at the last call matters on its own: all the output has been handed over by then,
    // yet the result must still be 7 and not success.
    for (const int stopAt : {1, 2, counting.calls}) {
        Stopper stopper;
        stopper.stopAt = stopAt;
        EXPECT_EQ(tovrakel_report(bytes.data(), bytes.size(), &settings, stopWriting, &stopper), 7);
        EXPECT_EQ(stopper.calls, stopAt);
        // What arrived before the stop must be an unchanged start of the full report.
        EXPECT_EQ(stopper.text, whole.substr(0, stopper.text.size()));
    }
    for (const int stopAt : {1, 2, findCounting.calls}) {
        Stopper stopper;
        stopper.stopAt = stopAt;
        EXPECT_EQ(tovrakel_find_all(bytes.data(), bytes.size(), &settings, stopFinding, &stopper),
                  9);
        EXPECT_EQ(stopper.calls, stopAt);
    }
}

// In a lent buffer the report is the same, in pieces of up to its size; one
// of 64 KiB or less is not used. Bad input is refused as by tovrakel_report.
TEST(Library, BufferedReportIsTheSame) {
    const Bytes bytes = busyData();
    const tovrakel_settings settings = defaults();
    const std::string whole = report(bytes, settings);
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1} << 16, std::size_t{100000}, std::size_t{1} << 19}) {
        SCOPED_TRACE(size);
        std::vector<char> buffer(size + 1);
        struct Pieces {
            std::string text;
            std::size_t largest = 0;
        } pieces;
        // Besides joining the text, it keeps the size of the largest piece, which shows whether
        // the lent buffer was used.
        const auto write = [](void* context, const char* data, std::size_t count) {
            auto& p = *static_cast<Pieces*>(context);
            p.text.append(data, count);
            p.largest = std::max(p.largest, count);
            return 0;
        };
        EXPECT_EQ(tovrakel_report_buffered(bytes.data(), bytes.size(), &settings, write, &pieces,
                                           size == 0 ? nullptr : buffer.data(), size),
                  TOVRAKEL_OK);
        EXPECT_EQ(pieces.text, whole);
        // Pieces stay within the larger of the lent size and 64 KiB: 65536 for the sizes 0 and
        // 65536, 100000 for a buffer of 100000.
        EXPECT_LE(pieces.largest, std::max(size, std::size_t{1} << 16));
        if (size > (std::size_t{1} << 16)) {
            // A piece above 64 KiB can only come from the lent buffer. The data is large enough to
            // fill one, as its last run alone is 200000 characters.
            EXPECT_GT(pieces.largest, std::size_t{1} << 16);
        }
    }
    std::vector<char> buffer(1 << 17);
    std::string text;
    EXPECT_EQ(tovrakel_report_buffered(nullptr, 3, &settings, appendTo, &text, buffer.data(),
                                       buffer.size()),
              TOVRAKEL_ERROR_NULL);
    EXPECT_EQ(text, "");
}

TEST(Library, CppInterface) {
    const Bytes bytes = busyData();
    tovrakel::Settings settings;
    settings.minstrlen = 1;
    tovrakel_settings c = defaults();
    c.minstrlen = 1;
    std::string text;
    // A sink that returns nothing never stops the report, so the result is 0.
    EXPECT_EQ(tovrakel::report(bytes, settings, [&](std::string_view piece) { text += piece; }), 0);
    EXPECT_EQ(text, report(bytes, c));

    std::string lines;
    EXPECT_EQ(tovrakel::findAll(bytes, settings,
                                [&](const tovrakel::Find& find) {
                                    // The find is turned back into the C struct so that findLine
                                    // serves both interfaces. The initializers are positional and
                                    // must follow the field order of tovrakel_find.
                                    const tovrakel_find asC{static_cast<int>(find.section),
                                                            find.offset,
                                                            find.length,
                                                            find.intValue,
                                                            find.realValue,
                                                            find.text.data()};
                                    EXPECT_EQ(find.text.size(), find.length);
                                    lines += findLine(asC);
                                }),
              0);
    EXPECT_EQ(lines, linesOfFinds(bytes, c));

    // At 256 KiB the block is above the 64 KiB limit, so this goes through the lent buffer.
    std::vector<char> block(1 << 18);
    std::string buffered;
    EXPECT_EQ(tovrakel::report(
                  bytes, settings, [&](std::string_view piece) { buffered += piece; }, block),
              0);
    EXPECT_EQ(buffered, text);

    // A sink that answers stops as the C callback does.
    int pieces = 0;
    // A bool answer works as the status: false is 0 and goes on, true at the second piece stops
    // and comes back as 1.
    EXPECT_EQ(tovrakel::report(bytes, settings, [&](std::string_view) { return ++pieces == 2; }),
              1);
    EXPECT_EQ(pieces, 2);
    int finds = 0;
    // An int answer comes back unchanged, so the third find ends the call with 5 and no fourth is
    // delivered.
    const auto stopAtThird = [&](const tovrakel::Find&) { return ++finds == 3 ? 5 : 0; };
    EXPECT_EQ(tovrakel::findAll(bytes, settings, stopAtThird), 5);
    EXPECT_EQ(finds, 3);
}

}  // namespace
