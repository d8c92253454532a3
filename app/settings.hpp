// The settings of one run.
#pragma once

#include <tovrakel/tovrakel.h>

#include <cstdint>

struct Settings {
    bool searchint = false;
    bool searchfloat = false;
    bool searchdouble = false;
    bool searchstring = false;
    bool swap = false;
    std::int32_t align = TOVRAKEL_DEFAULT_ALIGN;
    std::int32_t length = 1024;
    std::int32_t min = TOVRAKEL_DEFAULT_MIN;
    std::int32_t max = TOVRAKEL_DEFAULT_MAX;
    double smallfloat = TOVRAKEL_DEFAULT_SMALLFLOAT;
    std::int32_t minstrlen = TOVRAKEL_DEFAULT_MINSTRLEN;
    // Points into the argument vector, exactly as typed; null when none was given.
    const char* inputfile = nullptr;
};
