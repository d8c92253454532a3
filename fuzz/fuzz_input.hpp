// How the scan fuzz targets read their input: a byte of flags, the settings,
// then the data.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/interface/scan_settings.hpp"

// Takes the next `size` bytes of the input, or zeros once it runs out.
template <typename T>
T take(const std::uint8_t*& data, std::size_t& size) {
    unsigned char raw[sizeof(T)] = {};
    const std::size_t count = size < sizeof raw ? size : sizeof raw;
    std::memcpy(raw, data, count);
    data += count;
    size -= count;
    return std::bit_cast<T>(raw);
}

// Flags: bits 0 to 3 the sections (none: STRINGS), bit 4 swap; the bits
// above are the target's own.
inline ScanSettings takeSettings(const std::uint8_t*& data, std::size_t& size,
                                 std::uint8_t& flags) {
    ScanSettings settings;
    flags = take<std::uint8_t>(data, size);
    settings.searchint = (flags & 1) != 0;
    settings.searchfloat = (flags & 2) != 0;
    settings.searchdouble = (flags & 4) != 0;
    settings.searchstring = (flags & 8) != 0 || (flags & 15) == 0;
    settings.swap = (flags & 16) != 0;
    settings.align = take<std::int32_t>(data, size);
    settings.min = take<std::int32_t>(data, size);
    settings.max = take<std::int32_t>(data, size);
    settings.smallfloat = take<double>(data, size);
    settings.minstrlen = take<std::int32_t>(data, size);
    return settings;
}
