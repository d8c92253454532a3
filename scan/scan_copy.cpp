// The table of this copy's scans, writers and finds.
#include "scan/scan_copies.hpp"

#define TOVRAKEL_NAME_OF(copy) #copy
// The extra step expands TOVRAKEL_COPY before # quotes it.
#define TOVRAKEL_NAME(copy) TOVRAKEL_NAME_OF(copy)

namespace TOVRAKEL_COPY {

extern const ScanCopy kScans = {TOVRAKEL_NAME(TOVRAKEL_COPY),
                                &scanInt,
                                &scanFloat,
                                &scanDouble,
                                &scanStrings,
                                intLines,
                                floatLines,
                                doubleLines,
                                &findSections};

}  // namespace TOVRAKEL_COPY
