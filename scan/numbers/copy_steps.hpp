// The numeric steps and the line writer of the copy being compiled, each
// copy's steps in a file of their own: the one place that chooses between
// them (by TOVRAKEL_STEPS, which follows from TOVRAKEL_TARGET,
// copy_namespace.hpp).
//
// Every copy's steps file gives the same steps: halves, magnitudes,
// floatUnits, quickDoubleParts, highProduct, hideFactor, shortProduct,
// thousandths, packLanes, packSaturated, unpackLow, unpackHigh and
// fourDigitLanes (those that both x86 copies take alike written once, at
// the copy's width, in x86_steps.hpp). Every line writer gives TopPieces
// and shareTopPieces (what the lines of the groups whose offsets have the
// same top half share), LineOut, putRecords (a group's lines) and
// putBatchLines (a batch's): the x86 copies' group_lines.hpp over the steps
// of avx2_lines.hpp or sse2_lines.hpp, the plain copy's record_lines.hpp.
#pragma once

#include "scan/dispatch/copy_namespace.hpp"

// The steps first, then the line writer over them (in this order, which
// clang-format would sort).
// clang-format off
#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
#include "scan/numbers/avx2_steps.hpp"
#include "scan/numbers/avx2_lines.hpp"
#include "scan/numbers/group_lines.hpp"
#elif TOVRAKEL_STEPS == TOVRAKEL_STEPS_SSE2
#include "scan/numbers/sse2_steps.hpp"
#include "scan/numbers/sse2_lines.hpp"
#include "scan/numbers/group_lines.hpp"
#else
#include "scan/numbers/plain_steps.hpp"
#include "scan/numbers/record_lines.hpp"
#endif
// clang-format on
