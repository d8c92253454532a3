/*
 * Matches the arguments one at a time against a fixed option table, and a switch on the matched
 * target stores the flag or the converted number in the settings. Choosing default sections and
 * checking for an input file wait until the last argument has been seen. Parsing prints nothing:
 * problems come back as an outcome, which the caller must test before it uses the settings. Number
 * conversion reports no errors, so malformed text still yields a number.
 */
#include "app/command_line.hpp"

#include <cstdlib>
#include <cstring>

#include "app/output.hpp"

namespace {

enum class Target {
    swap,
    align,
    length,
    min,
    max,
    minstrlen,
    smallfloat,
    all,
    searchint,
    searchfloat,
    searchdouble,
    searchstring
};

struct Option {
    const char* name;
    Target target;
    // Must agree with apply: where this is false the value passed on is null, so that target's
    // case must not read it.
    bool takesValue;
};

constexpr Option kOptions[] = {
    {"-swap", Target::swap, false},
    {"-align", Target::align, true},
    {"-length", Target::length, true},
    {"-min", Target::min, true},
    {"-max", Target::max, true},
    {"-minstrlen", Target::minstrlen, true},
    {"-smallfloat", Target::smallfloat, true},
    {"-all", Target::all, false},
    {"-int", Target::searchint, false},
    {"-float", Target::searchfloat, false},
    {"-double", Target::searchdouble, false},
    {"-string", Target::searchstring, false},
};

// Compares the whole argument, case included, so "-minimum" does not match "-min". The result
// points into the static table and stays valid for the whole run.
const Option* findOption(const char* argument) {
    for (const Option& option : kOptions) {
        if (std::strcmp(argument, option.name) == 0) {
            return &option;
        }
    }
    return nullptr;
}

// "-all", and the selection when no section was asked for.
void selectAllSections(Settings& settings) {
    settings.searchint = settings.searchfloat = true;
    settings.searchdouble = settings.searchstring = true;
}

void apply(Settings& settings, Target target, const char* value) {
    switch (target) {
        case Target::swap: settings.swap = true; break;
        case Target::align: settings.align = readInteger(value); break;
        case Target::length: settings.length = readInteger(value); break;
        case Target::min: settings.min = readInteger(value); break;
        case Target::max: settings.max = readInteger(value); break;
        case Target::minstrlen: settings.minstrlen = readInteger(value); break;
        case Target::smallfloat: settings.smallfloat = readReal(value); break;
        case Target::all: selectAllSections(settings); break;
        case Target::searchint: settings.searchint = true; break;
        case Target::searchfloat: settings.searchfloat = true; break;
        case Target::searchdouble: settings.searchdouble = true; break;
        case Target::searchstring: settings.searchstring = true; break;
    }
}

// The range covers the codes 9 to 13, tab to carriage return. Comparing directly keeps the test
// free of the locale and defined for negative char values.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::int32_t readInteger(const char* text) {
    while (isSpace(*text)) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    // Unsigned, because overflow then wraps: "4294967297" ends as 1. Reading stops at the first
    // character that is no digit, so "12x" gives 12 and "x" gives 0.
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10u + static_cast<std::uint32_t>(*text - '0');
    }
    // Negating before the cast also reaches the lowest value: for "-2147483648", 0u - 2147483648u
    // is 2147483648u, which converts to -2147483648.
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

double readReal(const char* text) {
    return std::strtod(text, nullptr);
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    if (argc < 2) {
        result.outcome = CommandLineOutcome::usage;
        return result;
    }
    Settings& settings = result.settings;
    for (int i = 1; i < argc; ++i) {
        const Option* option = findOption(argv[i]);
        if (option == nullptr) {
            // An unknown argument is taken as the file name even if it starts with a dash; with
            // several, the last one wins.
            settings.inputfile = argv[i];
            continue;
        }
        const char* value = nullptr;
        if (option->takesValue) {
            // For "tool file -min", argc is 3 and i is 2, so there is no argument left to read.
            // Returning here leaves the later steps undone.
            if (i + 1 == argc) {
                result.outcome = CommandLineOutcome::missingValue;
                result.optionWithoutValue = option->name;
                return result;
            }
            // The next argument is consumed unseen, which lets "-min -5" work; in "-min -swap" the
            // text "-swap" becomes the value and reads as 0.
            value = argv[++i];
        }
        apply(settings, option->target, value);
    }
    // Has to follow the loop: only then is it known that no section was named. With "-int" alone
    // the other three stay off.
    if (!settings.searchint && !settings.searchfloat && !settings.searchdouble &&
        !settings.searchstring) {
        selectAllSections(settings);
    }
    if (settings.inputfile == nullptr) {
        result.outcome = CommandLineOutcome::noInputFile;
    }
    return result;
}

void printUsage(Output& out) {
    writeOutput(out,
                "This program searchs for numbers and strings in a binary file.\n\n"
                "USAGE: tovrakel [-all] [-int] [-float] [-double] [-string]\n"
                "                [-swap] [-align n] [-length m] [-min a] [-max b]\n"
                "                [-smallfloat s] [-minstrlen c] <inputfile>\n\n"
                "-int        Search for 4-byte integer values\n"
                "-float      Search for 4-byte float values\n"
                "-double     Search for 8-byte double values\n"
                "-string     Search for strings\n"
                "-all        All of the above (Default)\n"
                "-swap       Byte-swap numeric values\n"
                "-align      Only look for numeric values on n-byte boundaries (default=1)\n"
                "-length     Look at first m bytes of file only (default=1024)\n"
                "-min        Only report numeric values greater than this value (Default=-10^7)\n"
                "-max        Only report numeric values less than this value (Default = 10^7)\n"
                "-smallfloat Don't report float/double values smaller than +/- s (Default=10^-8)\n"
                "-minstrlen  Don't report strings less than c characters long (Default=3)\n");
}
