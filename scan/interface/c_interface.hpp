// What the functions of tovrakel.h share: the check of their arguments and
// the settings in the engine's form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/scan_settings.hpp"

// TOVRAKEL_OK when the arguments can be worked on, else the status that says why not.
inline int checkArguments(const unsigned char* data, std::size_t n,
                          const tovrakel_settings* settings, bool hasCallback) {
    if ((data == nullptr && n > 0) || settings == nullptr || !hasCallback) {
        return TOVRAKEL_ERROR_NULL;
    }
    if (n > std::size_t{INT32_MAX}) {
        return TOVRAKEL_ERROR_TOO_LARGE;
    }
    return TOVRAKEL_OK;
}

// The data of checked arguments; null data (n is 0 then) reads as empty data.
inline InputData inputOf(const unsigned char* data, std::size_t n) {
    static constexpr unsigned char kNothing[1] = {};
    return {data != nullptr ? data : kNothing, static_cast<std::int32_t>(n)};
}

inline ScanSettings settingsOf(const tovrakel_settings& c) {
    ScanSettings s;
    s.searchint = c.searchint != 0;
    s.searchfloat = c.searchfloat != 0;
    s.searchdouble = c.searchdouble != 0;
    s.searchstring = c.searchstring != 0;
    s.swap = c.swap != 0;
    s.align = c.align;
    s.min = c.min;
    s.max = c.max;
    s.minstrlen = c.minstrlen;
    s.smallfloat = c.smallfloat;
    return s;
}
