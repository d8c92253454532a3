// The copies of the scans that this build holds, the choice of one for the
// processor that runs, and the report's sections in that copy.
#include "scan/scan.hpp"

#if TOVRAKEL_AVX2_COPY
#include <cpuid.h>
#endif

namespace baseline_copy {
extern const ScanCopy kScans;
}
#if TOVRAKEL_AVX2_COPY
namespace avx2_copy {
extern const ScanCopy kScans;
}
#endif

namespace {

#if TOVRAKEL_AVX2_COPY
// What the AVX2 copy's files are compiled to use: AVX2, BMI1, BMI2, LZCNT and
// POPCNT. The compiler's run-time library tests the processor's flags and,
// for AVX, that the system saves the vector registers (XCR0). Clang's has no
// name for LZCNT, which CPUID tells directly.
bool processorRunsAvx2Copy() {
    __builtin_cpu_init();
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    const bool lzcnt =
        __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
    return lzcnt && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

}  // namespace

const ScanCopy& baselineScans() {
    return baseline_copy::kScans;
}

const ScanCopy* avx2Scans() {
#if TOVRAKEL_AVX2_COPY
    return &avx2_copy::kScans;
#else
    return nullptr;
#endif
}

const ScanCopy& scansHere() {
#if TOVRAKEL_AVX2_COPY
    if (processorRunsAvx2Copy()) {
        return avx2_copy::kScans;
    }
#endif
    return baseline_copy::kScans;
}

void scanSections(const ScanCopy& scans, const InputData& input, const tovrakel::Settings& settings,
                  Sink& out) {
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
        scans.scanStrings(input, settings, out);
    }
}

void scanSections(const InputData& input, const tovrakel::Settings& settings, Sink& out) {
    scanSections(scansHere(), input, settings, out);
}
