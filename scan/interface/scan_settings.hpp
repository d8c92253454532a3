// The engine's settings record: what every scan reads, converted once from
// the caller's tovrakel_settings (c_interface.hpp). The public headers' own
// records only convert to it. Its defaults are the interface's, which
// tovrakel.h gives.
#pragma once

#include <tovrakel/tovrakel.h>

#include <cstdint>

struct ScanSettings {
    bool searchint = true;
    bool searchfloat = true;
    bool searchdouble = true;
    bool searchstring = true;
    bool swap = false;
    std::int32_t align = TOVRAKEL_DEFAULT_ALIGN;
    std::int32_t min = TOVRAKEL_DEFAULT_MIN;
    std::int32_t max = TOVRAKEL_DEFAULT_MAX;
    std::int32_t minstrlen = TOVRAKEL_DEFAULT_MINSTRLEN;
    double smallfloat = TOVRAKEL_DEFAULT_SMALLFLOAT;
};
