/*
 * Checks the exact text that the scans write for small hand-made inputs, and calls a few baseline
 * kernels directly. A table of cases goes through runCases, which adjusts fresh settings and calls
 * scan; scan runs the section in each runnable copy through scanIn, compares the copies with the
 * first one and returns that one's text. The text is then compared with the section header plus
 * the expected lines. Most inputs carry an extra byte at the end, because the scans stop short of
 * the last position where a value would fit.
 */
#include "scan/dispatch/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

using Settings = ScanSettings;

namespace {

// The kernels that these tests call directly are the baseline copy's.
using namespace baseline_copy;

using Bytes = std::vector<unsigned char>;

// Selects both the expected header and the scan function, so a new value needs a case in header
// and in scanIn; neither switch has a default.
enum class Section { integers, floats, doubles, strings };

// The scans write this header themselves, even when no value qualifies, so a case with no expected
// lines still compares against it.
std::string header(Section section) {
    switch (section) {
        case Section::integers: return "\nINT (4 bytes):\n";
        case Section::floats: return "\nFLOAT (4 bytes):\n";
        case Section::doubles: return "\nDOUBLE (8 bytes):\n";
        case Section::strings: return "\nSTRINGS:\n";
    }
    // Reached only by a value outside the enumerators; it gives the function a result on that path
    // too.
    return {};
}

std::string scanIn(const ScanCopy& scans, Section section, const Bytes& bytes,
                   const Settings& settings) {
    std::string captured;
    Sink out = memorySink(captured);
    // The input refers to the vector's own storage, so bytes must stay alive and unchanged until
    // the scan returns. The size has to fit in 32 bits.
    const InputData input{bytes.data(), static_cast<std::int32_t>(bytes.size())};
    switch (section) {
        case Section::integers: scans.scanInt(input, settings, out); break;
        case Section::floats: scans.scanFloat(input, settings, out); break;
        case Section::doubles: scans.scanDouble(input, settings, out); break;
        case Section::strings: scans.scanStrings(input, settings, out); break;
    }
    // The flush comes before the return, so that text still held by the sink is part of the
    // result.
    flushSink(out);
    return captured;
}

// The section in every copy that the processor runs, which must agree.
std::string scan(Section section, const Bytes& bytes, const Settings& settings) {
    const std::vector<const ScanCopy*> copies = runnableScans();
    // The list must not be empty. Its first copy is the yardstick, so the loop starts at 1; a
    // mismatch is reported with the copy's name and the remaining copies still run.
    const std::string baseline = scanIn(*copies.front(), section, bytes, settings);
    for (std::size_t i = 1; i < copies.size(); ++i) {
        EXPECT_EQ(scanIn(*copies[i], section, bytes, settings), baseline) << copies[i]->name;
    }
    return baseline;
}

// The left operand is taken by value and extended, so the caller's vector stays as it was. The
// cases use it to put a few bytes behind a long prefix, as in zeros(0x10000) + Bytes{...}.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Parentheses choose the constructor that takes a count and a value; braces would ask for a list
// of two elements.
Bytes zeros(std::size_t count) {
    return Bytes(count, 0);
}

// One row of a table. The adjust member is a plain function pointer, so only lambdas without
// captures can be given; an empty lines string means that the header alone is expected.
struct ScanCase {
    const char* name;
    Section section;
    Bytes bytes;
    void (*adjust)(Settings&);  // null: the defaults
    const char* lines;          // everything after the section header
};

void runCases(const std::vector<ScanCase>& cases) {
    for (const ScanCase& c : cases) {
        // Adds the case's name to each failure inside this pass, including those that scan reports
        // when two copies disagree.
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one case's adjustments cannot reach the next.
        Settings settings;
        if (c.adjust != nullptr) {
            c.adjust(settings);
        }
        EXPECT_EQ(scan(c.section, c.bytes, settings), header(c.section) + c.lines);
    }
}

constexpr auto swapped = [](Settings& s) { s.swap = true; };
// Opens the filters as far as the settings allow. With a threshold of -1 every number passes the
// size test, since it is above -1 or below 1, and only NaN fails. The bounds remain exclusive, so
// the two 32-bit extremes themselves still stay out.
constexpr auto widest = [](Settings& s) {
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so its negation
    // would not be an int constant.
    s.min = -2147483647 - 1;
    s.max = 2147483647;
    s.smallfloat = -1;
};

// An offset is visited while it is below n - width: n = 13 with width 4 and step 4 gives 0, 4 and
// 8, while n = 12 stops before 8. Step 0 counts as 1, and a negative step leaves offset 0 alone.
TEST(PositionWalk, StepsAndBounds) {
    // The last rows probe the 32-bit limit. For n = 2147483647, width 8 and step 1073741820, the
    // third offset would be 2147483640, one past the last permitted 2147483639.
    const struct {
        std::int32_t n;
        int width;
        std::int32_t align;
        std::vector<std::int64_t> offsets;
    } cases[] = {
        {4, 4, 1, {}},
        {5, 4, 1, {0}},
        {10, 4, 1, {0, 1, 2, 3, 4, 5}},
        {10, 8, 1, {0, 1}},
        {8, 8, 1, {}},
        {13, 4, 4, {0, 4, 8}},
        {12, 4, 4, {0, 4}},
        {10, 4, 0, {0, 1, 2, 3, 4, 5}},
        {10, 4, -4, {0}},
        {10, 4, -2147483647 - 1, {0}},
        {10, 4, 100, {0}},
        {2147483647, 4, 2147483647, {0}},
        {2147483647, 8, 1073741820, {0, 1073741820}},
    };
    for (const auto& c : cases) {
        const PositionWalk walk = positionWalk(c.n, c.width, c.align);
        std::vector<std::int64_t> offsets;
        // The cap of 100 offsets ends the loop even if the walk's step were 0, so a wrong walk
        // fails the comparison instead of hanging. The 64-bit p can pass the largest 32-bit offset
        // without overflow.
        for (std::int64_t p = 0; p < walk.end && offsets.size() < 100; p += walk.step) {
            offsets.push_back(p);
        }
        EXPECT_EQ(offsets, c.offsets) << "n=" << c.n << " w=" << c.width << " a=" << c.align;
    }
}

// All bytes in a group differ, so a byte left in place or moved to the wrong position shows up.
TEST(ByteOrder, ReversesGroupsInPlace) {
    unsigned char four[] = {1, 2, 3, 4};
    reverse4(four);
    EXPECT_EQ(Bytes(four, four + 4), (Bytes{4, 3, 2, 1}));
    unsigned char eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    reverse8(eight);
    EXPECT_EQ(Bytes(eight, eight + 8), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

// Values are little-endian unless swapped, and both bounds are exclusive. The bytes 2a 00 00 00
// give 42, but swapped they give 704643072, above the default maximum of 10000000. In the case for
// step 0, offset 1 holds 16777216, which is too large as well, so no line for 0001 is expected.
TEST(ScanInt, Values) {
    runCases({
        {"four bytes hold no visited offset", Section::integers, {0x2a, 0, 0, 0}, nullptr, ""},
        {"single byte", Section::integers, {0x2a}, nullptr, ""},
        {"42", Section::integers, {0x2a, 0, 0, 0, 0}, nullptr, "0000: 42\n"},
        {"42 swapped is above max", Section::integers, {0x2a, 0, 0, 0, 0}, swapped, ""},
        {"overlapping values",
         Section::integers,
         {0, 1, 0, 0, 0, 0, 0, 0, 0},
         nullptr,
         "0000: 256\n0001: 1\n"},
        {"aligned",
         Section::integers,
         {0, 1, 0, 0, 0, 0, 0, 0, 0},
         [](Settings& s) { s.align = 4; },
         "0000: 256\n"},
        {"swapped and overlapping",
         Section::integers,
         {0, 1, 0, 0, 0, 0, 0, 0, 0},
         swapped,
         "0000: 65536\n"},
        {"just inside the default bounds",
         Section::integers,
         {0x7f, 0x96, 0x98, 0, 0x81, 0x69, 0x67, 0xff, 0},
         [](Settings& s) { s.align = 4; },
         "0000: 9999999\n0004: -9999999\n"},
        {"the default bounds themselves",
         Section::integers,
         {0x80, 0x96, 0x98, 0, 0x80, 0x69, 0x67, 0xff, 0},
         [](Settings& s) { s.align = 4; },
         ""},
        {"minus one", Section::integers, {0xff, 0xff, 0xff, 0xff, 0}, nullptr, "0000: -1\n"},
        {"nine digits just below a bound",
         Section::integers,
         {0x00, 0xe1, 0xf5, 0x05, 0x00, 0x1f, 0x0a, 0xfa, 0},
         [](Settings& s) {
             // Each bound lies one beyond the value stored, so both nine-digit numbers just pass
             // the strict comparisons.
             s.min = -100000001;
             s.max = 100000001;
             s.align = 4;
         },
         "0000: 100000000\n0004: -100000000\n"},
        {"zero never prints", Section::integers, zeros(9),
         [](Settings& s) {
             // Zero lies inside these bounds, so only the separate rule against zero keeps it out.
             s.min = -5;
             s.max = 5;
         },
         ""},
        {"the 32-bit extremes never print",
         Section::integers,
         {0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0x80, 0},
         [](Settings& s) {
             // The data holds 2147483647 and -2147483648, equal to the widest bounds, so strict
             // comparison rejects both. The step of 4 keeps values that straddle the two out of
             // the output.
             widest(s);
             s.align = 4;
         },
         ""},
        {"equal bounds",
         Section::integers,
         {1, 0, 0, 0, 0},
         [](Settings& s) { s.min = s.max = 1; },
         ""},
        {"crossed bounds",
         Section::integers,
         {1, 0, 0, 0, 0},
         [](Settings& s) {
             // With min above max no value can satisfy both comparisons, and the result is a
             // header without lines.
             s.min = 5;
             s.max = -5;
         },
         ""},
        {"negative step visits offset 0 alone",
         Section::integers,
         {1, 0, 0, 0, 1, 0, 0, 0, 0},
         [](Settings& s) { s.align = -4; },
         "0000: 1\n"},
        {"step 0 visits every offset",
         Section::integers,
         {1, 0, 0, 0, 1, 0, 0, 0, 0},
         [](Settings& s) { s.align = 0; },
         "0000: 1\n0002: 65536\n0003: 256\n0004: 1\n"},
        {"large step visits offset 0 alone",
         Section::integers,
         {1, 0, 0, 0, 1, 0, 0, 0, 0},
         [](Settings& s) { s.align = 2147483647; },
         "0000: 1\n"},
        {"five-digit offset", Section::integers, zeros(0x10000) + Bytes{0x2a, 0, 0, 0, 0},
         [](Settings& s) { s.align = 4; }, "10000: 42\n"},
    });
}

// Floats are widened and compared as doubles: the float nearest 0.1 is slightly above the double
// 0.1, so it passes that threshold. Bounds apply to the value and not to its printed form, which
// is why the largest double below 10000000 is kept and yet prints as 10000000.000000.
TEST(ScanReal, Values) {
    // The double 1.0 and one byte more, so that n = 9 makes offset 0 visible. Read as floats, the
    // bytes 00 00 f0 3f at offset 4 give 1.875, while offset 3 gives a huge negative number below
    // the minimum.
    const Bytes oneAsDouble{0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0};
    runCases({
        {"double at offset 0", Section::doubles, oneAsDouble, nullptr, "0000: 1.000000\n"},
        {"n = 8 gives no double", Section::doubles,
         Bytes(oneAsDouble.begin(), oneAsDouble.end() - 1), nullptr, ""},
        {"float from the upper half of a double", Section::floats, oneAsDouble, nullptr,
         "0004: 1.875000\n"},
        {"subnormal float below the threshold",
         Section::floats,
         {0x3f, 0x80, 0, 0, 0},
         nullptr,
         ""},
        {"big-endian float", Section::floats, {0x3f, 0x80, 0, 0, 0}, swapped, "0000: 1.000000\n"},
        {"big-endian double",
         Section::doubles,
         {0x3f, 0xf0, 0, 0, 0, 0, 0, 0, 0},
         swapped,
         "0000: 1.000000\n"},
        {"float NaN and infinities",
         Section::floats,
         {0, 0, 0xc0, 0x7f, 0, 0, 0x80, 0x7f, 0, 0, 0x80, 0xff, 0},
         [](Settings& s) {
             // Even with the filters wide open, NaN fails every comparison and the infinities lie
             // outside the integer bounds.
             widest(s);
             s.align = 4;
         },
         ""},
        {"double NaN", Section::doubles, {0, 0, 0, 0, 0, 0, 0xf8, 0x7f, 0}, widest, ""},
        {"zeros below the default threshold",
         Section::floats,
         {0, 0, 0, 0, 0, 0, 0, 0x80, 0},
         [](Settings& s) { s.align = 4; },
         ""},
        {"zeros with a negative threshold",
         Section::floats,
         {0, 0, 0, 0, 0, 0, 0, 0x80, 0},
         [](Settings& s) {
             s.align = 4;
             // Zero is above -1, so both zeros now pass. The second has its sign bit set and
             // prints as -0.000000.
             s.smallfloat = -1;
         },
         "0000: 0.000000\n0004: -0.000000\n"},
        {"float bounds are exclusive",
         Section::floats,
         {0x80, 0x96, 0x18, 0x4b, 0x7f, 0x96, 0x18, 0x4b, 0},
         [](Settings& s) { s.align = 4; },
         "0004: 9999999.000000\n"},
        {"double 10^7 is the bound",
         Section::doubles,
         {0, 0, 0, 0, 0xd0, 0x12, 0x63, 0x41, 0},
         nullptr,
         ""},
        {"largest double below 10^7",
         Section::doubles,
         {0xff, 0xff, 0xff, 0xff, 0xcf, 0x12, 0x63, 0x41, 0},
         nullptr,
         "0000: 10000000.000000\n"},
        {"largest double below 99999999 keeps eight digits",
         Section::doubles,
         {0xff, 0xff, 0xff, 0xfb, 0x83, 0xd7, 0x97, 0x41, 0},
         [](Settings& s) { s.max = 99999999; },
         "0000: 99999999.000000\n"},
        {"largest double below 10^8 rounds up to nine digits",
         Section::doubles,
         {0xff, 0xff, 0xff, 0xff, 0x83, 0xd7, 0x97, 0x41, 0},
         [](Settings& s) { s.max = 100000000; },
         "0000: 100000000.000000\n"},
        {"double equal to the threshold",
         Section::doubles,
         {0x3a, 0x8c, 0x30, 0xe2, 0x8e, 0x79, 0x45, 0x3e, 0},
         nullptr,
         ""},
        {"double just above the threshold",
         Section::doubles,
         {0x3b, 0x8c, 0x30, 0xe2, 0x8e, 0x79, 0x45, 0x3e, 0},
         nullptr,
         "0000: 0.000000\n"},
        {"float nearest 10^-8 lies below the threshold",
         Section::floats,
         {0x77, 0xcc, 0x2b, 0x32, 0},
         nullptr,
         ""},
        {"next float up",
         Section::floats,
         {0x78, 0xcc, 0x2b, 0x32, 0},
         nullptr,
         "0000: 0.000000\n"},
        {"threshold in double precision",
         Section::floats,
         {0xcd, 0xcc, 0xcc, 0x3d, 0},
         [](Settings& s) { s.smallfloat = 0.1; },
         "0000: 0.100000\n"},
        {"tiny negative",
         Section::doubles,
         {0x95, 0xd6, 0x26, 0xe8, 0x0b, 0x2e, 0x11, 0xbe, 0},
         [](Settings& s) { s.smallfloat = 0; },
         "0000: -0.000000\n"},
        {"NaN threshold passes nothing",
         Section::floats,
         {0, 0, 0x80, 0x3f, 0},
         [](Settings& s) { s.smallfloat = __builtin_nan(""); },
         ""},
        {"infinite negative threshold passes everything between the bounds",
         Section::floats,
         {0, 0, 0x80, 0x3f, 0},
         [](Settings& s) { s.smallfloat = -__builtin_inf(); },
         "0000: 1.000000\n"},
        {"float at the lower integer extreme", Section::floats, {0, 0, 0, 0xcf, 0}, widest, ""},
        {"float just inside the lower integer extreme",
         Section::floats,
         {0xff, 0xff, 0xff, 0xce, 0},
         widest,
         "0000: -2147483520.000000\n"},
        {"doubles at the upper integer extreme",
         Section::doubles,
         {0, 0, 0xa0, 0xff, 0xff, 0xff, 0xdf, 0x41, 0, 0, 0xc0, 0xff, 0xff, 0xff, 0xdf, 0x41, 0},
         [](Settings& s) {
             // Offset 0 holds 2147483646.5, just inside the bound, and offset 8 holds exactly
             // 2147483647, which is the bound and stays out. The step of 8 skips the overlapping
             // reads between them.
             widest(s);
             s.align = 8;
         },
         "0000: 2147483646.500000\n"},
    });
}

// A run prints only when a non-printable byte closes it before the last byte of the data, which is
// not examined: abc with one zero behind it gives nothing, with two zeros it prints. Printable
// means 0x20 to 0x7e, so spaces count as text. A minstrlen of 0 or less does not produce empty
// runs.
TEST(ScanStrings, Runs) {
    // Holds ABC at 0, a space and tilde at 4, and ab at 7, each closed by a control byte. The x at
    // 10 opens a run that nothing closes, so it is missing from every expected text.
    const Bytes mixed{0x41, 0x42, 0x43, 0x00, 0x20, 0x7e, 0x09, 0x61, 0x62, 0x0a, 0x78, 0x79};
    runCases({
        {"one byte", Section::strings, {0x41}, [](Settings& s) { s.minstrlen = 0; }, ""},
        {"two bytes", Section::strings, {0x41, 0}, [](Settings& s) { s.minstrlen = 0; }, ""},
        {"the last byte read is never examined", Section::strings, {'a', 'b', 'c', 0}, nullptr, ""},
        {"a run closed in time", Section::strings, {'a', 'b', 'c', 0, 0}, nullptr, "0000: abc\n"},
        {"a run open at the end is dropped",
         Section::strings,
         {0, 'a', 'b', 'c', 'd', 'e'},
         nullptr,
         ""},
        {"too short", Section::strings, {'a', 'b', 0, 0}, nullptr, ""},
        {"mixed, default", Section::strings, mixed, nullptr, "0000: ABC\n"},
        {"mixed, minstrlen 1", Section::strings, mixed, [](Settings& s) { s.minstrlen = 1; },
         "0000: ABC\n0004:  ~\n0007: ab\n"},
        {"mixed, lowest minstrlen", Section::strings, mixed,
         [](Settings& s) { s.minstrlen = -2147483647 - 1; }, "0000: ABC\n0004:  ~\n0007: ab\n"},
        {"mixed, highest minstrlen", Section::strings, mixed,
         [](Settings& s) { s.minstrlen = 2147483647; }, ""},
        {"non-printable bytes close runs",
         Section::strings,
         {'a', 'b', 0x7f, 'c', 'd', 0x80, 'e', 'f', 0xff, 'g', 'h', 0x0d, ' ', ' ', 0x1f, 0},
         [](Settings& s) { s.minstrlen = 2; },
         "0000: ab\n0003: cd\n0006: ef\n0009: gh\n000c:   \n"},
        {"consecutive non-printable bytes",
         Section::strings,
         {0, 1, 2, 0x7f, 0x80, 0xff, 0},
         [](Settings& s) { s.minstrlen = 0; },
         ""},
        {"conversion characters are text",
         Section::strings,
         {'%', 's', '%', 'd', '%', 'n', '\\', 0, 0},
         nullptr,
         "0000: %s%d%n\\\n"},
        {"five-digit offset", Section::strings, zeros(0x10000) + Bytes{'x', 'y', 'z', 0, 0},
         nullptr, "10000: xyz\n"},
    });
}

TEST(ScanStrings, RunLongerThanTheOutputBuffer) {
    // Three capacities and 17 bytes more, so the run cannot fit in the buffer at once and its
    // length is no multiple of the capacity.
    Bytes bytes(3 * kSinkCapacity + 17, 'q');
    bytes[0] = 0;
    // The second to last byte is the last one examined, so this zero is the latest that can still
    // close the run. The run covers offsets 1 to size - 3, hence size - 3 characters.
    bytes[bytes.size() - 2] = 0;
    Settings settings;
    const std::string expected = "\nSTRINGS:\n0001: " + std::string(bytes.size() - 3, 'q') + "\n";
    EXPECT_EQ(scan(Section::strings, bytes, settings), expected);
}

// Short runs are copied in fixed-size pieces, which must stay inside the
// data (the address sanitizer build sees each read past an allocation of
// exactly n bytes).
TEST(ScanStrings, ReadsNothingPastTheData) {
    // The sizes cluster around 32 and 64, and 6 is the smallest that holds the four letters and
    // two zeros, with the run at offset 0.
    for (const std::size_t n : {6u, 31u, 32u, 33u, 34u, 35u, 36u, 37u, 40u, 64u, 65u}) {
        Bytes data(n, 0);
        // Copies the letters without their terminator. They end at n - 3, and the zero already at
        // n - 2 closes the run on the last byte examined.
        std::memcpy(data.data() + (n - 6), "abcd", 4);
        // Asks for a capacity equal to the size, so that no spare room behind the data hides a
        // read past its end.
        data.shrink_to_fit();
        char offset[8];
        // The largest offset is 59, printed as 003b, so the text and its terminator fit in the 8
        // bytes. For n = 33 the run starts at 27, printed as 001b.
        std::snprintf(offset, sizeof offset, "%04zx", n - 6);
        const std::string expected = "\nSTRINGS:\n" + std::string(offset) + ": abcd\n";
        EXPECT_EQ(scan(Section::strings, data, Settings{}), expected) << n;
    }
}

}  // namespace
