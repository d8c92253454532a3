// The command line: the argument vector turned into the settings of a run,
// and the usage text.
#pragma once

#include <cstdint>

#include "app/settings.hpp"

struct Output;

enum class CommandLineOutcome {
    run,           // the settings are complete
    usage,         // no argument at all
    noInputFile,   // only options and their values
    missingValue,  // a value option stood last
};

struct CommandLine {
    CommandLineOutcome outcome = CommandLineOutcome::run;
    Settings settings;
    const char* optionWithoutValue = nullptr;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// C library atoi, except that digits beyond 32 bits wrap instead of being undefined.
std::int32_t readInteger(const char* text);
// C library atof.
double readReal(const char* text);

void printUsage(Output& out);
