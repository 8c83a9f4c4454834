#include "encoder/tree_chooser.h"

#include <algorithm>
#include <numeric>

#include "encoder/bit_writer.h"

namespace vexa {

namespace {

uint64_t DataBits(const ValueTree& tree, const uint32_t counts[16]) {
  uint64_t bits = 0;
  for (uint32_t position = 0; position < 16; ++position) {
    bits += uint64_t{counts[tree.order[position]]} * CodewordOf(tree.code, position).length;
  }
  return bits;
}

}  // namespace

uint32_t TreeHeaderBits(const ValueTree& tree) {
  BitWriter out;
  WriteValueTree(out, tree);
  return static_cast<uint32_t>(out.bitCount());
}

ValueTree ChooseTree(const uint32_t counts[16]) {
  // Symbols by falling count; equal counts (unused symbols among them) stay ascending, which
  // keeps the tail of the order short to list.
  uint8_t byCount[16];
  std::iota(byCount, byCount + 16, 0);
  std::stable_sort(byCount, byCount + 16,
                   [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });

  ValueTree best{0, {}};
  std::iota(best.order, best.order + 16, 0);
  if (counts[byCount[0]] == 0) return best;  // an unused tree costs least as code 0
  uint64_t bestBits = DataBits(best, counts) + TreeHeaderBits(best);
  // The code's positions get longer towards the end, so the commonest symbols go first; the
  // orders whose header is an explicit list of the first few symbols compete with it. The
  // header of an order is as long for every code but 0.
  ValueTree byCountTree{1, {}};
  std::copy(byCount, byCount + 16, byCountTree.order);
  const uint64_t byCountHeader = TreeHeaderBits(byCountTree);
  for (uint8_t code = 1; code < kCodeCount; ++code) {
    for (uint32_t listed = 0; listed <= 8; ++listed) {
      ValueTree tree{code, {}};
      if (listed == 0) {
        std::copy(byCount, byCount + 16, tree.order);
      } else {
        std::copy(byCount, byCount + listed, tree.order);
        uint32_t at = listed;
        for (uint8_t v = 0; v < 16; ++v) {
          if (std::find(byCount, byCount + listed, v) == byCount + listed) tree.order[at++] = v;
        }
      }
      // An explicit list of `listed` symbols is at most that long (the shortest header form
      // is written); only the full order needs its header measured.
      const uint64_t header = listed == 0 ? byCountHeader : 8 + 4 * listed;
      const uint64_t bits = DataBits(tree, counts) + header;
      if (bits < bestBits) {
        best = tree;
        bestBits = bits;
      }
    }
  }
  return best;
}

}  // namespace vexa
