// The vector types of the kernels, as GCC and clang build them: 32 bytes (one
// AVX register, two SSE ones) of 8-, 16-, 32- or 64-bit lanes, and 64 bytes of
// eight 64-bit lanes, for work that widens eight 32-bit lanes.
#pragma once

#include <cstdint>

using U8x32 [[gnu::vector_size(32)]] = std::uint8_t;
using I8x32 [[gnu::vector_size(32)]] = std::int8_t;
using U16x16 [[gnu::vector_size(32)]] = std::uint16_t;
using U32x8 [[gnu::vector_size(32)]] = std::uint32_t;
using I32x8 [[gnu::vector_size(32)]] = std::int32_t;
using F32x8 [[gnu::vector_size(32)]] = float;
using I64x4 [[gnu::vector_size(32)]] = std::int64_t;
using F64x4 [[gnu::vector_size(32)]] = double;
using I64x8 [[gnu::vector_size(64)]] = std::int64_t;
using F64x8 [[gnu::vector_size(64)]] = double;
