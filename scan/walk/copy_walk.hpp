// The numeric walk's steps of the copy being compiled, and the AVX2 copy's
// walk at every offset, each copy's in files of their own: the one place that chooses
// between them (by TOVRAKEL_STEPS, which follows from TOVRAKEL_TARGET,
// copy_namespace.hpp).
//
// Every steps file gives, in numeric_walk_detail, reverseLanes (the byte
// swap of 4-byte lanes), inRangeLanes (a block's lanes tested against the
// ranges) and appendMatches (a block's matching 4-byte values added to the
// batch), and kEveryOffsetWalk: whether the copy has a walk at every offset
// of its own (walkEveryOffset<Swap>, for 4- and 8-byte values; the AVX2
// copy's avx2_offset_walk.hpp), which takes the place of the block walk of
// step 1. The block walk (block_walk.hpp) is written over the steps. The
// baseline on x86 takes the plain copy's steps, whose plain vector code GCC
// makes into SSE2's instructions.
#pragma once

#include "scan/dispatch/copy_namespace.hpp"

// The steps first, then the walks over them (in this order, which
// clang-format would sort).
// clang-format off
#if TOVRAKEL_STEPS == TOVRAKEL_STEPS_AVX2
#include "scan/walk/avx2_walk_steps.hpp"
#include "scan/walk/block_walk.hpp"
#include "scan/walk/avx2_offset_walk.hpp"
#else
#include "scan/walk/plain_walk_steps.hpp"
#include "scan/walk/block_walk.hpp"
#endif
// clang-format on
