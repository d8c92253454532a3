// The hot scans are compiled twice on x86-64, for AVX2 and for the baseline
// (SSE2), from one body, and a run picks the copy that the processor can run
// (scansHere). Everything that a copy calls is inlined into it (always_inline: clang
// flattens one level only), or is a step compiled for the same copy
// (inVectorCopy), so that it all runs that copy's instructions. Other targets
// get one copy.
//
// A body is a function template on `bool Avx2`, true in the AVX2 copy, for the
// few steps that need an instruction of their own there; the rest is shared.
// The choice is made by hand, as it works with every compiler and object
// format (target_clones needs ifunc, which glibc alone has).
#pragma once

#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>

#define TOVRAKEL_AVX2_COPY 1
// What the functions of an AVX2 copy may use, in a form that GCC and clang take.
#define TOVRAKEL_AVX2_TARGET gnu::target("avx2,bmi,bmi2,popcnt,lzcnt")

// The compiler's run-time library tests the processor's flags and, for AVX,
// that the system saves the vector registers (XCR0). Clang's has no name for
// LZCNT, which CPUID tells directly.
inline bool hasAvx2Copy() {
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
#else
#define TOVRAKEL_AVX2_COPY 0
#endif

// Whether this target has an AVX2 copy, and whether this processor runs it.
inline constexpr bool kAvx2Copy = TOVRAKEL_AVX2_COPY;
inline bool runsAvx2Copy() {
#if TOVRAKEL_AVX2_COPY
    return hasAvx2Copy();
#else
    return false;
#endif
}

namespace vector_targets_detail {

template <auto Body, typename... Args>
[[gnu::flatten]] auto baselineCopy(Args&&... args) {
    return Body(std::forward<Args>(args)...);
}

template <auto Body, typename... Args>
[[gnu::noinline, gnu::flatten]] auto baselineStep(Args&&... args) {
    return Body(std::forward<Args>(args)...);
}

#if TOVRAKEL_AVX2_COPY
template <auto Body, typename... Args>
[[TOVRAKEL_AVX2_TARGET, gnu::flatten]] auto avx2Copy(Args&&... args) {
    return Body(std::forward<Args>(args)...);
}

template <auto Body, typename... Args>
[[TOVRAKEL_AVX2_TARGET, gnu::noinline, gnu::flatten]] auto avx2Step(Args&&... args) {
    return Body(std::forward<Args>(args)...);
}
#endif

}  // namespace vector_targets_detail

// Body(args...) built for the copy that Avx2 names, with everything that it
// calls inlined; a copy's entry point.
template <bool Avx2, auto Body, typename... Args>
void runInCopy(Args&&... args) {
#if TOVRAKEL_AVX2_COPY
    if constexpr (Avx2) {
        vector_targets_detail::avx2Copy<Body>(std::forward<Args>(args)...);
        return;
    }
#endif
    vector_targets_detail::baselineCopy<Body>(std::forward<Args>(args)...);
}

// Body(args...) as a function of its own in the copy that Avx2 names, for a
// large step that a copy calls from many places: compiled once per copy, with
// everything that it calls inlined, and called, never inlined, from each
// place. A call per batch of lines costs nothing measurable; inlined into
// every variant of the walk, the formatting would be compiled dozens of times.
template <bool Avx2, auto Body, typename... Args>
auto inVectorCopy(Args&&... args) {
#if TOVRAKEL_AVX2_COPY
    if constexpr (Avx2) {
        return vector_targets_detail::avx2Step<Body>(std::forward<Args>(args)...);
    } else
#endif
    {
        return vector_targets_detail::baselineStep<Body>(std::forward<Args>(args)...);
    }
}
