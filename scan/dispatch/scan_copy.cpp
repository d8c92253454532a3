// The table of this copy's scans and writers.
#include "scan/dispatch/scan_copies.hpp"

namespace TOVRAKEL_COPY {

extern const ScanCopy kScans = {TOVRAKEL_COPY_NAME, &scanInt, &scanFloat, &scanDouble,
                                &scanStrings,       intLines, floatLines, doubleLines};

}  // namespace TOVRAKEL_COPY
