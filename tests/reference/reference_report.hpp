// A deliberately plain implementation of the report's sections, kept apart
// from the tool: one loop per section and the C library's formatting for
// every line. The fuzz targets, the end-to-end tests and the benchmarks
// compare the tool against it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "scan/interface/scan_settings.hpp"

// Writes the selected sections, in report order, for the first n bytes.
void writeReferenceSections(std::FILE* out, const unsigned char* bytes, std::int64_t n,
                            const ScanSettings& settings);

std::string referenceSections(const unsigned char* bytes, std::int64_t n,
                              const ScanSettings& settings);
