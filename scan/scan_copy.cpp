// The table of this copy's scans and writers.
#include "scan/scan_copies.hpp"

#define TOVRAKEL_NAME_OF(copy) #copy
// The extra step expands TOVRAKEL_COPY before # quotes it.
#define TOVRAKEL_NAME(copy) TOVRAKEL_NAME_OF(copy)

namespace TOVRAKEL_COPY {

// Filled by position, in ScanCopy's order: the four scans share one type, so a swapped pair would
// still compile.
extern const ScanCopy kScans = {TOVRAKEL_NAME(TOVRAKEL_COPY),
                                &scanInt,
                                &scanFloat,
                                &scanDouble,
                                &scanStrings,
                                intLines,
                                floatLines,
                                doubleLines};

}  // namespace TOVRAKEL_COPY
