// Builds one plane's bitstream: its trees, the bundle chunks at band starts and the bits each
// block reads at the block. Blocks are given band by band, in the order the decoder takes them.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/bit_writer.h"
#include "encoder/chunk_writer.h"
#include "video/plane_decoder.h"

namespace vexa {

// The runs a run block codes samples (natural order) with along scan: run(at, length, same)
// for each, a run of one colour where two neighbours agree, else a run of single colours up to
// the next such pair; then last(63) when the runs end at the last position.
template <class RunVisit, class LastVisit>
void SegmentRuns(const uint8_t* samples, uint32_t scan, RunVisit run, LastVisit last) {
  const uint8_t* order = kRunScans[scan];
  auto at = [&](uint32_t k) { return samples[order[k]]; };
  uint32_t i = 0;
  while (i < 63) {
    uint32_t r = 1;
    const bool same = at(i) == at(i + 1);
    if (same) {
      while (r < 16 && i + r < 64 && at(i + r) == at(i)) ++r;
    } else {
      while (r < 16 && i + r < 63 && at(i + r) != at(i + r + 1)) ++r;
    }
    run(i, r, same);
    i += r;
  }
  if (i == 63) last(63);
}

class PlaneWriter {
 public:
  // decodedWidth as the plane decodes; lumaStride sizes the decoder's bundle buffers.
  PlaneWriter(uint32_t decodedWidth, uint32_t lumaStride, uint32_t movieFlags);

  void SetTree(BundleId id, const ValueTree& tree) { coder_.trees[id] = tree; }
  void SetHighNibbleTree(uint32_t previous, const ValueTree& tree) {
    coder_.highNibbleTrees[previous] = tree;
  }

  void StartBand();
  // A value the next block takes from a bundle.
  void Take(BundleId id, int32_t value) { bands_.back().values[id].push_back(value); }
  // The bits of the current band's blocks.
  BitWriter& bits() { return bands_.back().bits; }

  // A block type; ScaledBlock is type 1 with its subtype (in an even band; the odd band below
  // repeats Block(1) at the same column).
  void Block(uint32_t type) { Take(kBlockTypes, static_cast<int32_t>(type)); }
  void ScaledBlock(uint32_t subtype);
  // The values and bits of a block's (or a scaled subtype's) content.
  void Offsets(int32_t dx, int32_t dy);
  void Fill(uint8_t colour) { Take(kColours, colour); }
  void Pattern(uint8_t c0, uint8_t c1, const uint8_t* rows);
  void Raw(const uint8_t* samples);
  void Run(const uint8_t* samples, uint32_t scan);  // samples in natural order
  bool Residue(const int8_t* residue);              // natural order
  bool IntraDct(const int16_t* coefficients, uint32_t q);
  bool InterDct(const int16_t* coefficients, uint32_t q);

  // Sets every tree to the one that codes this plane's symbols in the fewest bits.
  void ChooseTrees();

  // Where a plane's bits went.
  struct Bits {
    uint64_t trees = 0;
    uint64_t bundles[kBundleCount] = {};  // chunks
    uint64_t blocks = 0;                  // read at the blocks
  };
  // The whole bitstream (whole words); false when a tree or chunk cannot be written.
  bool Finish(std::vector<uint8_t>* bitstream, Bits* bits = nullptr);

 private:
  bool Write(BitWriter& out, ChunkCoder& coder, Bits* bits) const;
  size_t ChunkBands(uint32_t id, size_t band) const;

  struct Band {
    std::vector<int32_t> values[kBundleCount];
    BitWriter bits;
  };
  ChunkCoder coder_;
  uint32_t capacity_[kBundleCount];
  std::vector<Band> bands_;
};

}  // namespace vexa
