// The position walk and the four scans of the report.
#pragma once

#include <cstdint>

#include "app/settings.hpp"
#include "scan/byte_order.hpp"
#include "scan/sink.hpp"

// The offsets 0, step, 2*step, ... below end at which a value of one width is read.
struct PositionWalk {
    std::int64_t end = 0;
    std::int64_t step = 1;
};

PositionWalk positionWalk(std::int32_t n, int width, std::int32_t align);

void scanInt(const InputData& input, const Settings& settings, Sink& out);
void scanFloat(const InputData& input, const Settings& settings, Sink& out);
void scanDouble(const InputData& input, const Settings& settings, Sink& out);
// textRun: at least input.n writable bytes, in which each reported run is assembled.
void scanStrings(const InputData& input, const Settings& settings, unsigned char* textRun,
                 Sink& out);

// The selected sections, always in the order INT, FLOAT, DOUBLE, STRINGS.
void scanSections(const InputData& input, const Settings& settings, unsigned char* textRun,
                  Sink& out);
