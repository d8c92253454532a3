/*
 * Produces the section for 8-byte reals by handing numericSection their bit ranges, heading and
 * pair of writers.
 */
#include "scan/dispatch/scan_copies.hpp"
#include "scan/walk/numeric_walk.hpp"

namespace TOVRAKEL_COPY {

// Without `extern`, a const array at namespace scope would have internal linkage.
extern const BatchWriter<std::uint64_t> doubleLines[2] = {&putBatch<false, std::uint64_t, true>,
                                                          &putBatch<true, std::uint64_t, true>};

void scanDouble(const InputData& input, const ScanSettings& settings, Sink& out) {
    numericSection<std::uint64_t, doubleRanges>(input, settings, "\nDOUBLE (8 bytes):\n",
                                                doubleLines, out);
}

}  // namespace TOVRAKEL_COPY
