// The tables of the copies that only the tests run: in the engine's archive
// alone, so that the tool and the library hold none of their code.
#include "scan/dispatch/scan.hpp"

#if TOVRAKEL_PLAIN_COPY
namespace plain_copy {
extern const ScanCopy kScans;
extern const FindCopy kFinds;
}  // namespace plain_copy
#endif

const ScanCopy* plainScans() {
#if TOVRAKEL_PLAIN_COPY
    return &plain_copy::kScans;
#else
    return nullptr;
#endif
}

const FindCopy* plainFinds() {
#if TOVRAKEL_PLAIN_COPY
    return &plain_copy::kFinds;
#else
    return nullptr;
#endif
}
