// The numeric steps of the copy being compiled, each copy's in a file of its
// own: the one place that chooses between them (by TOVRAKEL_STEPS, which
// follows from TOVRAKEL_TARGET, copy_namespace.hpp). Every file gives the
// same steps: halves, magnitudes, floatUnits, quickDoubleParts, highProduct,
// hideFactor, shortProduct, thousandths, packLanes, packSaturated,
// unpackLow and unpackHigh.
#pragma once

#include "scan/dispatch/copy_namespace.hpp"

#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
#include "scan/numbers/avx2_steps.hpp"
#elif TOVRAKEL_STEPS == TOVRAKEL_STEPS_SSE2
#include "scan/numbers/sse2_steps.hpp"
#else
#include "scan/numbers/plain_steps.hpp"
#endif
