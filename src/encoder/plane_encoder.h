// Encodes one plane: a rate-distortion choice among the block types for every 8x8 block and
// every scaled 16x16 block, the plane's reconstruction as the decoder will produce it, and its
// bitstream with trees chosen for the plane.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/block_choice.h"
#include "encoder/motion_search.h"
#include "encoder/plane_writer.h"
#include "video/plane_decoder.h"

namespace vexa {

struct PlaneSettings {
  uint32_t quantiser;  // base table 0..15
  double lambda;
  bool intraOnly;  // no block reads the reference
  uint32_t movieFlags;
  uint32_t lumaStride;
};

// Block types and scaled subtypes chosen; where the bits went.
struct PlaneStats {
  uint64_t types[10] = {};
  uint64_t subtypes[10] = {};
  PlaneWriter::Bits bits;
  uint64_t intraBlocks = 0, blocks = 0;  // blocks that read no reference, all 8x8 areas
};

// Keeps what one plane learnt from frame to frame: its motion and its rates.
class PlaneEncoder {
 public:
  explicit PlaneEncoder(const PlaneGeometry& geometry);

  // source and ref hold the decoded area at the geometry's stride; recon receives it (it may
  // not be ref). False when the plane cannot be written.
  bool Encode(const uint8_t* source, const uint8_t* ref, uint8_t* recon,
              const PlaneSettings& settings, std::vector<uint8_t>* bitstream, PlaneStats* stats);

 private:
  struct Area;  // the choices of one 16x16 area

  PlaneGeometry g_;
  uint32_t columns_, bandCount_;
  std::vector<Motion> motion_;       // per block, of the last frame
  std::vector<uint8_t> lastSource_;  // the last frame's source, empty before the first
  RateModel rates_;
};

}  // namespace vexa
