// Lane shuffles by constant indices, as every supported compiler builds
// them: clang's __builtin_shufflevector, GCC's __builtin_shuffle (GCC has
// the former only from version 12).
#pragma once

#include <cstdint>

#include "scan/dispatch/copy_namespace.hpp"

namespace TOVRAKEL_COPY {

namespace vector_shuffle_detail {

template <unsigned Size>
struct LaneIndex;
template <>
struct LaneIndex<1> {
    using type = std::int8_t;
};
template <>
struct LaneIndex<2> {
    using type = std::int16_t;
};
template <>
struct LaneIndex<4> {
    using type = std::int32_t;
};
template <>
struct LaneIndex<8> {
    using type = std::int64_t;
};

}  // namespace vector_shuffle_detail

// Lane i of the result is lane Lanes[i] of a followed by b (0 to 2N - 1 for
// vectors of N lanes).
template <int... Lanes, typename Vector>
inline Vector shuffle(Vector a, Vector b) {
    static_assert(sizeof...(Lanes) * sizeof(a[0]) == sizeof(Vector));
#if defined(__clang__)
    return __builtin_shufflevector(a, b, Lanes...);
#else
    using Index = typename vector_shuffle_detail::LaneIndex<sizeof(a[0])>::type;
    using Indices [[gnu::vector_size(sizeof(Vector))]] = Index;
    return __builtin_shuffle(a, b, Indices{Lanes...});
#endif
}

}  // namespace TOVRAKEL_COPY
