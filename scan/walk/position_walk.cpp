#include "scan/dispatch/scan.hpp"

PositionWalk positionWalk(std::int32_t n, int width, std::int32_t align) {
    PositionWalk walk;
    // Exclusive: the value that would end on the last byte read is never visited.
    walk.end = std::int64_t{n} - width;
    if (align >= 1) {
        walk.step = align;
    } else if (align == 0) {
        walk.step = 1;
    } else {
        // The second offset would be negative, so offset 0 is the only one.
        walk.step = walk.end > 0 ? walk.end : 1;
    }
    return walk;
}
