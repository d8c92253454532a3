// The run driver: from the settings to the report and the exit status.
#pragma once

#include <tovrakel/tovrakel.hpp>

#include "app/settings.hpp"

struct Output;

// The settings that the library's scans read.
tovrakel::Settings scanSettings(const Settings& settings);

// Loads the input, prints the report and returns the exit status (0 or 1).
int runScan(const Settings& settings, Output& out);

// Everything between the argument vector and the exit status, output failures included.
int runTool(int argc, const char* const* argv, Output& out);
