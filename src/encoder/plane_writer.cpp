#include "encoder/plane_writer.h"

#include <algorithm>

#include "encoder/coefficient_writer.h"
#include "video/plane_decoder.h"

namespace vexa {

PlaneWriter::PlaneWriter(uint32_t decodedWidth, uint32_t lumaStride, uint32_t movieFlags)
    : coder_(StartChunkCoder(decodedWidth, movieFlags)) {
  for (uint32_t id = 0; id < kBundleCount; ++id) {
    capacity_[id] = std::min(BundleCapacity(static_cast<BundleId>(id), lumaStride),
                             (1u << coder_.countWidth[id]) - 1);
  }
}

void PlaneWriter::StartBand() {
  bands_.emplace_back();
}

void PlaneWriter::ScaledBlock(uint32_t subtype) {
  Block(1);
  Take(kScaledSubtypes, static_cast<int32_t>(subtype));
}

void PlaneWriter::Offsets(int32_t dx, int32_t dy) {
  Take(kOffsetsX, dx);
  Take(kOffsetsY, dy);
}

void PlaneWriter::Pattern(uint8_t c0, uint8_t c1, const uint8_t* rows) {
  Take(kColours, c0);
  Take(kColours, c1);
  for (int j = 0; j < 8; ++j) Take(kPatternRows, rows[j]);
}

void PlaneWriter::Raw(const uint8_t* samples) {
  for (int i = 0; i < 64; ++i) Take(kColours, samples[i]);
}

void PlaneWriter::Run(const uint8_t* samples, uint32_t scan) {
  const uint8_t* order = kRunScans[scan];
  auto at = [&](uint32_t k) { return samples[order[k]]; };
  bits().WriteBits(scan, 4);
  uint32_t i = 0;
  while (i < 63) {
    // A run of one colour where two neighbours agree, else a run of single colours up to the
    // next such pair.
    uint32_t r = 1;
    const bool same = at(i) == at(i + 1);
    if (same) {
      while (r < 16 && i + r < 64 && at(i + r) == at(i)) ++r;
    } else {
      while (r < 16 && i + r < 63 && at(i + r) != at(i + r + 1)) ++r;
    }
    bits().WriteBit(same);
    Take(kRunLengths, static_cast<int32_t>(r - 1));
    for (uint32_t k = 0; k < (same ? 1 : r); ++k) Take(kColours, at(i + k));
    i += r;
  }
  if (i == 63) Take(kColours, at(63));
}

bool PlaneWriter::Residue(const int8_t* residue) {
  return WriteResidueBlock(bits(), residue);
}

bool PlaneWriter::IntraDct(const int16_t* coefficients, uint32_t q) {
  Take(kDcIntra, coefficients[0]);
  const bool written = WriteCoefficients(bits(), coefficients);
  bits().WriteBits(q, 4);
  return written;
}

bool PlaneWriter::InterDct(const int16_t* coefficients, uint32_t q) {
  Take(kDcInter, coefficients[0]);
  const bool written = WriteCoefficients(bits(), coefficients);
  bits().WriteBits(q, 4);
  return written;
}

bool PlaneWriter::Finish(std::vector<uint8_t>* bitstream) {
  BitWriter out;
  bool written = WriteValueTree(out, coder_.trees[kBlockTypes]) &&
                 WriteValueTree(out, coder_.trees[kScaledSubtypes]);
  for (const ValueTree& tree : coder_.highNibbleTrees)
    written = written && WriteValueTree(out, tree);
  for (BundleId id : {kColours, kPatternRows, kOffsetsX, kOffsetsY, kRunLengths}) {
    written = written && WriteValueTree(out, coder_.trees[id]);
  }
  // Per bundle: the band where its current chunk's values run out, and whether it finished.
  size_t chunkEnd[kBundleCount] = {};
  bool finished[kBundleCount] = {};
  for (size_t band = 0; band < bands_.size() && written; ++band) {
    for (uint32_t id = 0; id < kBundleCount && written; ++id) {
      if (chunkEnd[id] > band || finished[id]) continue;
      // As many whole bands as the chunk can hold, this one at least. The decoder reads the
      // next chunk at the start of the band after the last one that takes from this chunk.
      std::vector<int32_t> chunk;
      size_t next = band;
      chunkEnd[id] = band + 1;
      while (next < bands_.size() &&
             (next == band || chunk.size() + bands_[next].values[id].size() <= capacity_[id])) {
        const std::vector<int32_t>& values = bands_[next++].values[id];
        chunk.insert(chunk.end(), values.begin(), values.end());
        if (!values.empty()) chunkEnd[id] = next;
      }
      written = chunk.size() <= capacity_[id] &&
                WriteChunk(out, coder_, static_cast<BundleId>(id), chunk);
      finished[id] = chunk.empty();
    }
    out.Append(bands_[band].bits);
  }
  *bitstream = out.Bytes();
  return written;
}

}  // namespace vexa
