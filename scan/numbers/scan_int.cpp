/*
 * Produces the section for 4-byte integers through the same numericSection, with their own ranges
 * and writers.
 */
#include "scan/dispatch/scan_copies.hpp"
#include "scan/walk/numeric_walk.hpp"

namespace TOVRAKEL_COPY {

// Each index equals putBatch's first argument as a number: false at 0, true at 1.
extern const BatchWriter<std::uint32_t> intLines[2] = {&putBatch<false, std::uint32_t, false>,
                                                       &putBatch<true, std::uint32_t, false>};

void scanInt(const InputData& input, const ScanSettings& settings, Sink& out) {
    numericSection<std::uint32_t, intRanges>(input, settings, "\nINT (4 bytes):\n", intLines, out);
}

}  // namespace TOVRAKEL_COPY
