// The run driver: from the settings to the report and the exit status.
#pragma once

#include "app/settings.hpp"

struct Sink;

// Loads the input, prints the report and returns the exit status (0 or 1).
int runScan(const Settings& settings, Sink& out);

// Everything between the argument vector and the exit status, output failures included.
int runTool(int argc, const char* const* argv, Sink& out);
