/*
 * Walks from the cheapest starting offset to a nearby minimum of difference plus weighted offset
 * bits, so the result is not that of an exhaustive search.
 */
#include "encoder/motion_search.h"

#include <cstdlib>
#include <utility>

#include "encoder/block_choice.h"
#include "encoder/block_sad.h"

namespace vexa {

Motion SearchMotion(const uint8_t* block, const uint8_t* ref, const PlaneGeometry& g, uint32_t x,
                    uint32_t y, double motionLambda, const Motion (&candidates)[3]) {
  const uint32_t stride = g.stride;
  // The 64-bit sums keep x + dx from wrapping below zero. cost does no check of its own, so valid
  // has to pass first.
  auto valid = [&](int32_t dx, int32_t dy) {
    const int64_t sx = int64_t{x} + dx, sy = int64_t{y} + dy;
    return std::abs(dx) <= 15 && std::abs(dy) <= 15 && sx >= 0 && sy >= 0 && sx + 8 <= g.width &&
           sy + 8 <= g.height;
  };
  auto cost = [&](int32_t dx, int32_t dy) {
    return BlockSad(block, ref + (y + dy) * stride + x + dx, stride) +
           motionLambda * OffsetBits(dx, dy);
  };
  Motion best{0, 0};
  // The block itself must lie inside the plane, as no motion skips valid; the strict comparisons
  // below let it win ties.
  double bestCost = cost(0, 0);
  for (const Motion& m : candidates) {
    if (valid(m.dx, m.dy)) {
      const double c = cost(m.dx, m.dy);
      if (c < bestCost) bestCost = c, best = m;
    }
  }
  for (int32_t step : {4, 2, 1}) {
    bool moved = true;
    for (int round = 0; moved && round < 8; ++round) {
      moved = false;
      // The centre stays fixed for the round: from (0, 0) with step 4, a win at (4, 0) makes the
      // next round try (8, 0), (0, 0), (4, 4) and (4, -4).
      const Motion centre = best;
      for (const auto& [ox, oy] : {std::pair{step, 0}, {-step, 0}, {0, step}, {0, -step}}) {
        const int32_t dx = centre.dx + ox, dy = centre.dy + oy;
        if (!valid(dx, dy)) continue;
        const double c = cost(dx, dy);
        if (c < bestCost) {
          bestCost = c;
          best = Motion{static_cast<int8_t>(dx), static_cast<int8_t>(dy)};
          moved = true;
        }
      }
    }
  }
  return best;
}

}  // namespace vexa
