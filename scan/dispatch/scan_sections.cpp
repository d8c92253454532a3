// The copies of the scans that this build holds, the choice of one for the
// processor that runs, and the report's sections in that copy.
#include "scan/dispatch/scan.hpp"

// glibc's header of the processor's features is C (`_Bool`), which GCC
// takes in C++ too and clang does not.
#if TOVRAKEL_AVX2_COPY && __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define TOVRAKEL_LIBC_CPU_FEATURES 1
#endif

#if TOVRAKEL_AVX2_COPY
#if TOVRAKEL_LIBC_CPU_FEATURES
#include <sys/platform/x86.h>
#else
#include <cpuid.h>
#endif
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
// What the AVX2 copy's files are compiled to use: AVX2, FMA, BMI1, BMI2,
// LZCNT and POPCNT, with the system saving the YMM registers. A virtual machine traps
// every CPUID, at some microseconds each: the C library has asked them all
// at start-up already, and where it tells what it found (glibc), no more are
// asked.
#if TOVRAKEL_LIBC_CPU_FEATURES
bool processorRunsAvx2Copy() {
    // Active: present, and usable as the system is set up (XCR0).
    return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(FMA) && CPU_FEATURE_ACTIVE(BMI1) &&
           CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(LZCNT) && CPU_FEATURE_ACTIVE(POPCNT);
}
#else
// Registers ebx and ecx of a CPUID leaf (subleaf 0), or zeros where the
// processor has no such leaf; `highest` is the highest leaf of its range.
struct LeafFlags {
    unsigned ebx = 0;
    unsigned ecx = 0;
};

LeafFlags cpuidLeaf(unsigned leaf, unsigned highest) {
    LeafFlags flags;
    unsigned eax = 0;
    unsigned edx = 0;
    if (leaf <= highest) {
        __cpuid_count(leaf, 0, eax, flags.ebx, flags.ecx, edx);
    }
    return flags;
}

bool allSet(unsigned flags, unsigned bits) {
    return (flags & bits) == bits;
}

bool processorRunsAvx2Copy() {
    const auto basic = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
    const auto extended = static_cast<unsigned>(__get_cpuid_max(0x80000000, nullptr));
    const LeafFlags one = cpuidLeaf(1, basic);
    const LeafFlags seven = cpuidLeaf(7, basic);
    const LeafFlags amd = cpuidLeaf(0x80000001, extended);
    if (!allSet(one.ecx, bit_FMA | bit_POPCNT | bit_OSXSAVE | bit_AVX) ||
        !allSet(seven.ebx, bit_AVX2 | bit_BMI | bit_BMI2) || !allSet(amd.ecx, bit_LZCNT)) {
        return false;
    }
    // The SSE and AVX state in XCR0, which OSXSAVE makes readable.
    unsigned xcr0 = 0;
    unsigned xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    return allSet(xcr0, 6);
}
#endif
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

void scanSections(const ScanCopy& scans, const InputData& input, const ScanSettings& settings,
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

void scanSections(const InputData& input, const ScanSettings& settings, Sink& out) {
    scanSections(scansHere(), input, settings, out);
}
