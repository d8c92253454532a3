// The settings of one run, the command line that fills them, and the run
// driver that carries them to an exit status.
#pragma once

#include <cstdint>
#include <tovrakel/tovrakel.hpp>

struct Output;

struct Settings {
    bool searchint = false;
    bool searchfloat = false;
    bool searchdouble = false;
    bool searchstring = false;
    bool swap = false;
    std::int32_t align = 1;
    std::int32_t length = 1024;
    std::int32_t min = -10000000;
    std::int32_t max = 10000000;
    double smallfloat = 1e-8;
    std::int32_t minstrlen = 3;
    // Points into the argument vector, exactly as typed; null when none was given.
    const char* inputfile = nullptr;
};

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

// The settings that the library's scans read.
tovrakel::Settings scanSettings(const Settings& settings);

// Loads the input, prints the report and returns the exit status (0 or 1).
int runScan(const Settings& settings, Output& out);

// Everything between the argument vector and the exit status, output failures included.
int runTool(int argc, const char* const* argv, Output& out);
