// What each copy of the scans defines, in the namespace of the copy being
// compiled (copy_namespace.hpp): its four scans and its writers, which each
// scan's file defines, and the table of them (scan_copy.cpp).
#pragma once

#include <cstdint>

#include "scan/dispatch/copy_namespace.hpp"
#include "scan/dispatch/scan.hpp"

namespace TOVRAKEL_COPY {

void scanInt(const InputData& input, const ScanSettings& settings, Sink& out);
void scanFloat(const InputData& input, const ScanSettings& settings, Sink& out);
void scanDouble(const InputData& input, const ScanSettings& settings, Sink& out);
void scanStrings(const InputData& input, const ScanSettings& settings, Sink& out);

extern const BatchWriter<std::uint32_t> intLines[2];
extern const BatchWriter<std::uint32_t> floatLines[2];
extern const BatchWriter<std::uint64_t> doubleLines[2];

extern const ScanCopy kScans;

// The finds of the selected sections (find_copy.cpp), for tovrakel_find_all,
// and their table.
void findSections(const InputData& input, const ScanSettings& settings, FindReceiver& receiver);
extern const FindCopy kFinds;

}  // namespace TOVRAKEL_COPY
