// Feeds arbitrary argument vectors (the input split at NUL bytes) to the
// command line and checks every result against the grammar, read a second
// way here.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.hpp"

namespace {

// Turns one fuzz input into an argv, runs parseCommandLine on it, and works out the expected
// outcome and settings by walking the same arguments in a separate loop. A bare program name, a
// missing value and a missing file name each end the check early; otherwise the settings are
// compared field by field. A broken rule goes through require to fail, which prints it and aborts
// so that the fuzzer notices. The argument strings must outlive the checks, since argv and the
// expected file name point into them.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "command line invariant broken: %s\n", what);
    std::abort();
}

void require(bool holds, const char* what) {
    if (!holds) {
        fail(what);
    }
}

// atoi with 32-bit wrapping, written independently of the tool's.
std::int32_t wrappedAtoi(const std::string& text) {
    std::size_t i = 0;
    // strchr finds the terminator when given a zero byte, so that byte is excluded separately.
    while (i < text.size() && std::strchr(" \t\n\v\f\r", text[i]) != nullptr && text[i] != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Masking at each digit keeps the product far below 2^64 and leaves the number modulo
        // 2^32: 4294967297 gives 1.
        value = (value * 10 + static_cast<std::uint64_t>(text[i] - '0')) & 0xffffffffu;
    }
    if (negative) {
        // The mask matters for zero, where 2^32 - 0 must fold back to 0.
        value = (0x100000000u - value) & 0xffffffffu;
    }
    return std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Comparing bits tells -0 from +0, which == would not; NaNs count as equal whatever their payload,
// though == would reject them.
bool sameReal(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"tovrakel"};
    if (size > 0) {
        // The first argument exists before any byte is read, so a lone NUL makes two empty
        // arguments, while empty input makes none.
        arguments.emplace_back();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0) {
                arguments.emplace_back();
            } else {
                arguments.back() += static_cast<char>(data[i]);
            }
        }
    }
    std::vector<const char*> argv;
    // Pointers are taken only once arguments has stopped growing; a later reallocation could move
    // the strings and leave them dangling.
    for (const std::string& a : arguments) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    const CommandLine result = parseCommandLine(argc, argv.data());

    if (argc < 2) {
        require(result.outcome == CommandLineOutcome::usage, "usage without arguments");
        return 0;
    }
    require(result.outcome != CommandLineOutcome::usage, "usage with arguments");

    // The grammar once more: exact names, a value option takes the next argument.
    Settings expected;
    const char* missing = nullptr;
    for (int i = 1; i < argc && missing == nullptr; ++i) {
        const std::string& a = arguments[static_cast<std::size_t>(i)];
        const bool valueOption = a == "-align" || a == "-length" || a == "-min" || a == "-max" ||
                                 a == "-minstrlen" || a == "-smallfloat";
        if (valueOption && i + 1 == argc) {
            missing = argv[static_cast<std::size_t>(i)];
        } else if (valueOption) {
            // The next argument is consumed whatever it looks like: "-min -swap" sets min to 0 and
            // leaves swap off.
            const std::string& v = arguments[static_cast<std::size_t>(++i)];
            if (a == "-align") expected.align = wrappedAtoi(v);
            if (a == "-length") expected.length = wrappedAtoi(v);
            if (a == "-min") expected.min = wrappedAtoi(v);
            if (a == "-max") expected.max = wrappedAtoi(v);
            if (a == "-minstrlen") expected.minstrlen = wrappedAtoi(v);
            if (a == "-smallfloat") expected.smallfloat = std::atof(v.c_str());
        } else if (a == "-swap") {
            expected.swap = true;
        } else if (a == "-all") {
            expected.searchint = expected.searchfloat = true;
            expected.searchdouble = expected.searchstring = true;
        } else if (a == "-int") {
            expected.searchint = true;
        } else if (a == "-float") {
            expected.searchfloat = true;
        } else if (a == "-double") {
            expected.searchdouble = true;
        } else if (a == "-string") {
            expected.searchstring = true;
        } else {
            // Anything unrecognised is a file name, even an empty argument or a misspelt option,
            // and the last one wins.
            expected.inputfile = argv[static_cast<std::size_t>(i)];
        }
    }
    // Tested before the file name, so a command line lacking both must report the missing value.
    if (missing != nullptr) {
        require(result.outcome == CommandLineOutcome::missingValue, "missing value found");
        require(std::strcmp(result.optionWithoutValue, missing) == 0, "missing value named");
        return 0;
    }
    if (expected.inputfile == nullptr) {
        require(result.outcome == CommandLineOutcome::noInputFile, "no input file found");
        return 0;
    }
    const Settings& s = result.settings;
    require(result.outcome == CommandLineOutcome::run, "run");
    require(s.searchint || s.searchfloat || s.searchdouble || s.searchstring, "a section");
    // Without any section option all four sections must be on; with "-float" alone, the other
    // three must stay off.
    const bool anySection = expected.searchint || expected.searchfloat || expected.searchdouble ||
                            expected.searchstring;
    require(s.searchint == (expected.searchint || !anySection), "searchint");
    require(s.searchfloat == (expected.searchfloat || !anySection), "searchfloat");
    require(s.searchdouble == (expected.searchdouble || !anySection), "searchdouble");
    require(s.searchstring == (expected.searchstring || !anySection), "searchstring");
    require(s.swap == expected.swap, "swap");
    require(s.align == expected.align, "align");
    require(s.length == expected.length, "length");
    require(s.min == expected.min, "min");
    require(s.max == expected.max, "max");
    require(s.minstrlen == expected.minstrlen, "minstrlen");
    require(sameReal(s.smallfloat, expected.smallfloat), "smallfloat");
    // Exactly as typed: the argument itself, not a copy.
    require(s.inputfile == expected.inputfile, "inputfile");
    return 0;
}
