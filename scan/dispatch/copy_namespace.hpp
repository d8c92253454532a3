// Which copy of the scans is being compiled: the one name for it is
// TOVRAKEL_TARGET, which the build sets for each copy's files
// (CMakeLists.txt) and which is the baseline's elsewhere, the tests among
// them. The copies:
//   - avx2: x86-64 processors with AVX2, FMA, BMI1, BMI2, LZCNT and POPCNT,
//     its files built with those instructions;
//   - baseline: every processor of the target (SSE2 on x86);
//   - plain: the kernels' portable steps, in plain vector code alone. On x86
//     it is a copy of its own, which only the tests run; elsewhere the
//     baseline is it.
// Each is compiled into the namespace of its name (TOVRAKEL_COPY). The
// inline functions of the scans' headers lie in that namespace, so that no
// copy calls a function built for another: the linker keeps one body of an
// inline function of a given name, and a body built for AVX2 cannot run on
// the baseline, nor pass a 32-byte vector the way that baseline code expects.
//
// What a copy's kernels are written in follows from the target alone, as
// TOVRAKEL_STEPS: AVX2's and FMA's instructions (the AVX2 copy), SSE2's
// (the baseline on x86) or plain vector code (the plain copy, and the
// baseline elsewhere), in that order, so that a kernel with SSE2 steps
// tests TOVRAKEL_STEPS >= TOVRAKEL_STEPS_SSE2. The steps of each are
// files of their own, chosen in one place in each folder:
// scan/numbers/copy_steps.hpp, scan/walk/copy_walk.hpp and
// scan/strings/string_steps.hpp.
#pragma once

#define TOVRAKEL_TARGET_PLAIN 1
#define TOVRAKEL_TARGET_BASELINE 2
#define TOVRAKEL_TARGET_AVX2 3

#define TOVRAKEL_STEPS_PLAIN 1
#define TOVRAKEL_STEPS_SSE2 2
#define TOVRAKEL_STEPS_AVX2 3

#ifndef TOVRAKEL_TARGET
#define TOVRAKEL_TARGET TOVRAKEL_TARGET_BASELINE
#endif

#if TOVRAKEL_TARGET == TOVRAKEL_TARGET_AVX2
#if !defined(__AVX2__) || !defined(__FMA__) || !defined(__BMI__)
#error "the AVX2 copy is built with AVX2, FMA and BMI"
#endif
#define TOVRAKEL_COPY avx2_copy
#define TOVRAKEL_STEPS TOVRAKEL_STEPS_AVX2
#elif TOVRAKEL_TARGET == TOVRAKEL_TARGET_PLAIN
#define TOVRAKEL_COPY plain_copy
#define TOVRAKEL_STEPS TOVRAKEL_STEPS_PLAIN
#elif TOVRAKEL_TARGET == TOVRAKEL_TARGET_BASELINE
#define TOVRAKEL_COPY baseline_copy
#if defined(__SSE2__)
#define TOVRAKEL_STEPS TOVRAKEL_STEPS_SSE2
#else
#define TOVRAKEL_STEPS TOVRAKEL_STEPS_PLAIN
#endif
#else
#error "TOVRAKEL_TARGET names no copy"
#endif

// The copy's name, as its tables give it.
#define TOVRAKEL_COPY_NAME_OF(copy) #copy
#define TOVRAKEL_COPY_NAME_OF_MACRO(copy) TOVRAKEL_COPY_NAME_OF(copy)
#define TOVRAKEL_COPY_NAME TOVRAKEL_COPY_NAME_OF_MACRO(TOVRAKEL_COPY)
