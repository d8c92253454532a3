#include "scan/scan_copies.hpp"
#include "scan/vector_targets.hpp"

namespace {

constexpr ScanCopy kBaselineScans = {"baseline", &scanIntCopy<false>, &scanFloatCopy<false>,
                                     &scanDoubleCopy<false>, &scanStringsCopy<false>};
#if TOVRAKEL_AVX2_COPY
constexpr ScanCopy kAvx2Scans = {"AVX2", &scanIntCopy<true>, &scanFloatCopy<true>,
                                 &scanDoubleCopy<true>, &scanStringsCopy<true>};
#endif

}  // namespace

const ScanCopy& baselineScans() {
    return kBaselineScans;
}

const ScanCopy* avx2Scans() {
#if TOVRAKEL_AVX2_COPY
    return &kAvx2Scans;
#else
    return nullptr;
#endif
}

const ScanCopy& scansHere() {
#if TOVRAKEL_AVX2_COPY
    if (runsAvx2Copy()) {
        return kAvx2Scans;
    }
#endif
    return kBaselineScans;
}

void scanSections(const ScanCopy& scans, const InputData& input, const Settings& settings,
                  unsigned char* textRun, Sink& out) {
    if (settings.searchint) {
        scans.scanInt(input, settings, out);
    }
    if (settings.searchfloat) {
        scans.scanFloat(input, settings, out);
    }
    if (settings.searchdouble) {
        scans.scanDouble(input, settings, out);
    }
    if (settings.searchstring) {
        scans.scanStrings(input, settings, textRun, out);
    }
}

void scanSections(const InputData& input, const Settings& settings, unsigned char* textRun,
                  Sink& out) {
    scanSections(scansHere(), input, settings, textRun, out);
}
