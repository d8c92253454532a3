// The walk shared by the three numeric scans: every offset of the position
// walk whose value copy falls in the section's bit ranges is handed to a
// callback, in ascending order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "scan/bit_ranges.hpp"
#include "scan/scan.hpp"

// The value copy at `at`: copied out of the data, reversed when swap is set.
template <typename Bits, bool Swap>
inline Bits valueCopy(const unsigned char* at) {
    unsigned char copy[sizeof(Bits)];
    std::memcpy(copy, at, sizeof copy);
    if constexpr (Swap) {
        if constexpr (sizeof(Bits) == 4) {
            reverse4(copy);
        } else {
            reverse8(copy);
        }
    }
    return readLittle<Bits>(copy);
}

namespace numeric_walk_detail {

// A block tests the offsets among 32 consecutive ones at once, with a few
// 32-byte loads. Most blocks hold no match and cost a handful of vector
// operations.
constexpr unsigned kBlock = 32;

template <typename Bits>
using Vector [[gnu::vector_size(32)]] = Bits;

template <typename Bits, bool Swap>
inline void loadValues(const unsigned char* at, Vector<Bits>& values) {
    std::memcpy(&values, at, sizeof values);
    if constexpr (Swap) {
        using Bytes [[gnu::vector_size(32)]] = unsigned char;
        Bytes bytes;
        std::memcpy(&bytes, &values, sizeof bytes);
        if constexpr (sizeof(Bits) == 4) {
            bytes = __builtin_shufflevector(bytes, bytes, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15,
                                            14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20, 27, 26, 25,
                                            24, 31, 30, 29, 28);
        } else {
            bytes = __builtin_shufflevector(bytes, bytes, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                                            11, 10, 9, 8, 23, 22, 21, 20, 19, 18, 17, 16, 31, 30,
                                            29, 28, 27, 26, 25, 24);
        }
        std::memcpy(&values, &bytes, sizeof values);
    }
}

// Offsets p, p + step, ... below end; the walk's start, 0, is a multiple of
// the step, and so is every block's first offset.
template <typename Bits, bool Swap, typename Match>
bool walkOneByOne(const unsigned char* bytes, std::int64_t p, std::int64_t end, std::int64_t step,
                  const BitRanges<Bits>& ranges, Match& match) {
    for (; p < end; p += step) {
        const Bits bits = valueCopy<Bits, Swap>(bytes + p);
        if (inRanges(bits, ranges) && !match(p, bits)) {
            return false;
        }
    }
    return true;
}

// For a step that divides the width: the loads at p, p + Step, ... up to
// p + width hold, lane by lane, a value for each of the block's offsets.
template <typename Bits, bool Swap, unsigned Step, typename Match>
void walkBlocks(const unsigned char* bytes, std::int64_t end, const BitRanges<Bits>& ranges,
                Match& match) {
    constexpr unsigned width = sizeof(Bits);
    static_assert(width % Step == 0);
    using V = Vector<Bits>;
    const V first0 = V{} + ranges.first[0];
    const V first1 = V{} + ranges.first[1];
    const V span0 = V{} + ranges.span[0];
    const V span1 = V{} + ranges.span[1];
    // Lane i of the load at p + Step * j stands for offset p + width * i + Step * j;
    // its mask bit is put there, so that one OR over the lanes gives the block's
    // mask in offset order.
    V laneBits[width / Step];
    for (unsigned j = 0; j < width / Step; ++j) {
        for (unsigned i = 0; i < kBlock / width; ++i) {
            laneBits[j][i] = static_cast<Bits>(Bits{1} << (width * i + Step * j));
        }
    }
    std::int64_t p = 0;
    // A block's last offset is p + 32 - Step, and it reads up to byte
    // p + width - Step + 31, the last byte of the value at that offset.
    for (; p + kBlock - Step < end; p += kBlock) {
        V found{};
        for (unsigned j = 0; j < width / Step; ++j) {
            V values;
            loadValues<Bits, Swap>(bytes + p + Step * j, values);
            const V hits = (V)((values - first0) <= span0) | (V)((values - first1) <= span1);
            found |= hits & laneBits[j];
        }
        std::uint64_t words[4];
        std::memcpy(words, &found, sizeof words);
        const std::uint64_t either = words[0] | words[1] | words[2] | words[3];
        for (auto mask = static_cast<std::uint32_t>(either | (either >> 32)); mask != 0;
             mask &= mask - 1) {
            const std::int64_t at = p + std::countr_zero(mask);
            if (!match(at, valueCopy<Bits, Swap>(bytes + at))) {
                return;
            }
        }
    }
    walkOneByOne<Bits, Swap>(bytes, p, end, Step, ranges, match);
}

template <typename Bits, bool Swap, typename Match>
void walk(const InputData& input, const PositionWalk& positions, const BitRanges<Bits>& ranges,
          Match& match) {
    switch (positions.step) {
        case 1: return walkBlocks<Bits, Swap, 1>(input.bytes, positions.end, ranges, match);
        case 2: return walkBlocks<Bits, Swap, 2>(input.bytes, positions.end, ranges, match);
        case 4: return walkBlocks<Bits, Swap, 4>(input.bytes, positions.end, ranges, match);
        default:
            if constexpr (sizeof(Bits) == 8) {
                if (positions.step == 8) {
                    return walkBlocks<Bits, Swap, 8>(input.bytes, positions.end, ranges, match);
                }
            }
            walkOneByOne<Bits, Swap>(input.bytes, 0, positions.end, positions.step, ranges, match);
    }
}

}  // namespace numeric_walk_detail

// match(offset, bits) is called for each value that passes; it returns false
// to end the walk early (the output went away).
template <typename Bits, typename Match>
void forEachMatch(const InputData& input, const Settings& settings, const BitRanges<Bits>& ranges,
                  Match match) {
    if (ranges.empty) {
        return;
    }
    const PositionWalk positions = positionWalk(input.n, sizeof(Bits), settings.align);
    if (settings.swap) {
        numeric_walk_detail::walk<Bits, true>(input, positions, ranges, match);
    } else {
        numeric_walk_detail::walk<Bits, false>(input, positions, ranges, match);
    }
}
