/*
 * Checks how the command line becomes settings, an outcome and, for an option at the end without
 * its value, that option's name. The table test runs each argument list through parse and compares
 * the result with expected settings, both turned into text by describe. Other tests call the
 * parser directly, where the argument count or the identity of a pointer matters. The number
 * readers are tested on their own, with the odd spellings and overflows that option values can
 * hold.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace {

// Puts a program name in front, so the listed arguments start at argv[1]. The vector dies on
// return, but the pointers copied from it still lead to the callers' string literals, so a result
// may keep them.
CommandLine parse(std::initializer_list<const char*> arguments) {
    std::vector<const char*> argv{"tovrakel"};
    argv.insert(argv.end(), arguments);
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Every field in one line, the threshold as its exact hexadecimal value, so
// that a failing row shows all that differs.
std::string describe(const Settings& s) {
    // snprintf cuts a longer line at the buffer's end, which could hide a difference in the fields
    // printed last, the file name above all.
    char line[512];
    std::snprintf(line, sizeof line,
                  "sections=%d%d%d%d swap=%d align=%d length=%d min=%d max=%d smallfloat=%a "
                  "minstrlen=%d inputfile=%s",
                  s.searchint, s.searchfloat, s.searchdouble, s.searchstring, s.swap, s.align,
                  s.length, s.min, s.max, s.smallfloat, s.minstrlen,
                  s.inputfile ? s.inputfile : "(none)");
    return line;
}

// What a command line that names no section should give: all four on, every other field at its
// default.
Settings defaultsWithAllSections(const char* inputfile) {
    Settings s;
    s.searchint = s.searchfloat = s.searchdouble = s.searchstring = true;
    s.inputfile = inputfile;
    return s;
}

// The expected settings come from a function, so a row can start from the defaults and change a
// few fields. Lambdas without captures convert to this pointer type.
struct SettingsCase {
    std::initializer_list<const char*> arguments;
    Settings (*expected)();
};

TEST(CommandLine, ReadsSettings) {
    // Option names must match exactly, case included. Anything else is a file name, even with a
    // leading dash, and the last one wins: "-INT", "-Int", "--int", "-mins" leaves "-mins".
    const SettingsCase cases[] = {
        {{"data.bin"}, [] { return defaultsWithAllSections("data.bin"); }},
        {{"-h"}, [] { return defaultsWithAllSections("-h"); }},
        {{"-"}, [] { return defaultsWithAllSections("-"); }},
        {{""}, [] { return defaultsWithAllSections(""); }},
        {{"-INT", "-Int", "--int", "-mins"}, [] { return defaultsWithAllSections("-mins"); }},
        {{"one.bin", "two.bin"}, [] { return defaultsWithAllSections("two.bin"); }},
        {{"-swap", "data.bin"},
         [] {
             Settings s = defaultsWithAllSections("data.bin");
             s.swap = true;
             return s;
         }},
        {{"-float", "-double", "data.bin"},
         [] {
             // Starts from plain Settings, since naming a section stops the others from being
             // turned on.
             Settings s;
             s.searchfloat = s.searchdouble = true;
             s.inputfile = "data.bin";
             return s;
         }},
        {{"data.bin", "-int", "-int"},
         [] {
             // Options may follow the file name, and repeating one changes nothing.
             Settings s;
             s.searchint = true;
             s.inputfile = "data.bin";
             return s;
         }},
        {{"-string", "data.bin"},
         [] {
             Settings s;
             s.searchstring = true;
             s.inputfile = "data.bin";
             return s;
         }},
        {{"-all", "-int", "data.bin"}, [] { return defaultsWithAllSections("data.bin"); }},
        // A value option takes the next argument whatever it holds.
        {{"-min", "-int", "data.bin"},
         [] {
             Settings s = defaultsWithAllSections("data.bin");
             // "-int" is used up as the value of -min and reads as 0, so no section was named and
             // all stay on.
             s.min = 0;
             return s;
         }},
        {{"-length", "data.bin", "-minstrlen", "-minstrlen", "x"},
         [] {
             Settings s = defaultsWithAllSections("x");
             // "data.bin" goes to -length and the second -minstrlen to the first, both reading as
             // 0; only "x" is left as the file name.
             s.length = 0;
             s.minstrlen = 0;
             return s;
         }},
        {{"-align", "4", "-align", "8", "-max", "-3", "-min", "-2147483648", "-minstrlen", "0",
          "-length", "2147483647", "-smallfloat", "2.5e-3", "f"},
         [] {
             Settings s = defaultsWithAllSections("f");
             s.align = 8;
             s.max = -3;
             // Written as a subtraction because 2147483648 doesn't fit an int before the minus
             // sign is applied.
             s.min = -2147483647 - 1;
             s.minstrlen = 0;
             s.length = 2147483647;
             s.smallfloat = 0.0025;
             return s;
         }},
    };
    for (const SettingsCase& c : cases) {
        const CommandLine result = parse(c.arguments);
        std::string arguments;
        for (const char* a : c.arguments) {
            // The quotes keep an empty argument visible in the trace.
            arguments += std::string("'") + a + "' ";
        }
        SCOPED_TRACE(arguments);
        EXPECT_EQ(result.outcome, CommandLineOutcome::run);
        EXPECT_EQ(describe(result.settings), describe(c.expected()));
    }
}

// EXPECT_EQ on two char pointers compares addresses, not characters, so a copy of the name would
// fail here even with the same text.
TEST(CommandLine, FileNameIsTheArgumentItself) {
    const char* name = " a%s b ";
    const char* argv[] = {"tovrakel", "-int", name};
    EXPECT_EQ(parseCommandLine(3, argv).settings.inputfile, name);
}

TEST(CommandLine, OutcomesWithoutARun) {
    // The temporary vector lives to the end of the full expression, long enough for the call and
    // for reading the outcome.
    EXPECT_EQ(parseCommandLine(1, std::vector<const char*>{"tovrakel"}.data()).outcome,
              CommandLineOutcome::usage);
    EXPECT_EQ(parseCommandLine(0, std::vector<const char*>{nullptr}.data()).outcome,
              CommandLineOutcome::usage);
    EXPECT_EQ(parse({"-int", "-align", "4"}).outcome, CommandLineOutcome::noInputFile);
    EXPECT_EQ(parse({"-swap"}).outcome, CommandLineOutcome::noInputFile);

    // The file name is present here, so the outcome can only come from the option at the end.
    const CommandLine missing = parse({"data.bin", "-align"});
    EXPECT_EQ(missing.outcome, CommandLineOutcome::missingValue);
    EXPECT_STREQ(missing.optionWithoutValue, "-align");
    EXPECT_STREQ(parse({"-smallfloat"}).optionWithoutValue, "-smallfloat");
    // The missing value is found before the missing file name.
    EXPECT_EQ(parse({"-minstrlen"}).outcome, CommandLineOutcome::missingValue);
}

// Reading skips leading white space, takes at most one sign and stops at the first non-digit, so
// "0x10" is 0. Larger values wrap modulo 2^32 into the signed range: 4294967297 is 2^32 + 1 and
// gives 1, while 2147483648 gives the lowest int. The last row exceeds 64 bits too, so clamping to
// a 64-bit limit first would give a different result.
TEST(CommandLine, ReadsIntegersAsAtoiWithWrapping) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"+7", 7},
        {" 7", 7},
        {"\t\n\v\f\r-7", -7},
        {"", 0},
        {"-", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"0x10", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -2147483647 - 1},
        {"4294967297", 1},
        {"-4294967297", -1},
        {"4294967296", 0},
        {"99999999999999999999", 1661992959},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

// The comparisons are exact. Overflow gives a signed infinity, and 5e-324, the smallest positive
// double, must not be flushed to zero.
TEST(CommandLine, ReadsRealsAsAtof) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"2.5e-3", 0.0025}, {"x", 0.0},     {"-2", -2.0},   {"1e999", inf},     {"-1e999", -inf},
        {" .5x", 0.5},      {"1E2", 100.0}, {"1e-8", 1e-8}, {"5e-324", 5e-324}, {"", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readReal(c.text), c.value) << '"' << c.text << '"';
    }
    // -0.0 == 0.0 holds, so the table's comparison couldn't see a lost sign.
    EXPECT_TRUE(std::signbit(readReal("-0")));
}

}  // namespace
