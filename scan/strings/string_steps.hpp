// The string scan's steps of the copy being compiled, each copy's in a file
// of their own: the one place that chooses between them (by TOVRAKEL_STEPS,
// which follows from TOVRAKEL_TARGET, copy_namespace.hpp). Every steps file
// gives printableMask32 (the printable bytes among 32) and
// string_runs_detail::lowest (the lowest set bit of a mask, any bit position
// when it is 0).
#pragma once

#include "scan/dispatch/copy_namespace.hpp"

#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
#include "scan/strings/avx2_string_steps.hpp"
#elif TOVRAKEL_STEPS == TOVRAKEL_STEPS_SSE2
#include "scan/strings/sse2_string_steps.hpp"
#else
#include "scan/strings/plain_string_steps.hpp"
#endif
