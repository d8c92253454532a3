/*
 * Produces the section for 4-byte reals, whose values travel as 32-bit patterns through the shared
 * numericSection.
 */
#include "scan/dispatch/scan_copies.hpp"
#include "scan/walk/numeric_walk.hpp"

namespace TOVRAKEL_COPY {

// The last argument, true, is what separates these writers from scanInt's, which take the same
// 32-bit type.
extern const BatchWriter<std::uint32_t> floatLines[2] = {&putBatch<false, std::uint32_t, true>,
                                                         &putBatch<true, std::uint32_t, true>};

void scanFloat(const InputData& input, const ScanSettings& settings, Sink& out) {
    numericSection<std::uint32_t, floatRanges>(input, settings, "\nFLOAT (4 bytes):\n", floatLines,
                                               out);
}

}  // namespace TOVRAKEL_COPY
