// The settings of one run.
#pragma once

#include <cstdint>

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
