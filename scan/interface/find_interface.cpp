// tovrakel_find_all: the report's lines as records, found in the copy of the
// walks that this processor runs (find_copy.cpp).
#include <tovrakel/tovrakel.h>

#include "scan/dispatch/scan.hpp"
#include "scan/interface/c_interface.hpp"

namespace baseline_copy {
extern const FindCopy kFinds;
}
#if TOVRAKEL_AVX2_COPY
namespace avx2_copy {
extern const FindCopy kFinds;
}
#endif

const FindCopy& baselineFinds() {
    return baseline_copy::kFinds;
}

const FindCopy* avx2Finds() {
#if TOVRAKEL_AVX2_COPY
    return &avx2_copy::kFinds;
#else
    return nullptr;
#endif
}

// The copy that the report's scans of this processor are.
const FindCopy& findsHere() {
    const FindCopy* avx2 = avx2Finds();
    return avx2 != nullptr && &scansHere() == avx2Scans() ? *avx2 : baselineFinds();
}

int tovrakel_find_all(const unsigned char* data, std::size_t n, const tovrakel_settings* settings,
                      tovrakel_find_fn on_find, void* context) {
    const int status = checkArguments(data, n, settings, on_find != nullptr);
    if (status != TOVRAKEL_OK) {
        return status;
    }
    FindReceiver receiver{on_find, context, 0};
    findsHere().findSections(inputOf(data, n), settingsOf(*settings), receiver);
    return receiver.status;
}
