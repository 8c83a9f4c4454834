#include "encoder/plane_writer.h"

#include <algorithm>

#include "encoder/coefficient_writer.h"
#include "encoder/tree_chooser.h"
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
  bits().WriteBits(scan, 4);
  SegmentRuns(
      samples, scan,
      [&](uint32_t at, uint32_t length, bool same) {
        bits().WriteBit(same);
        Take(kRunLengths, static_cast<int32_t>(length - 1));
        for (uint32_t k = 0; k < (same ? 1 : length); ++k)
          Take(kColours, samples[kRunScans[scan][at + k]]);
      },
      [&](uint32_t last) { Take(kColours, samples[kRunScans[scan][last]]); });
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

void PlaneWriter::ChooseTrees() {
  SymbolCounts counts{};
  ChunkCoder coder = coder_;
  coder.counts = &counts;
  BitWriter scratch;
  Write(scratch, coder, nullptr);
  for (uint32_t id = 0; id < kBundleCount; ++id) coder_.trees[id] = ChooseTree(counts.tree[id]);
  for (uint32_t h = 0; h < 16; ++h) {
    coder_.highNibbleTrees[h] = ChooseTree(counts.tree[kBundleCount + h]);
  }
}

size_t PlaneWriter::ChunkBands(uint32_t id, size_t band) const {
  // As many whole bands as the chunk can hold, this one at least; but a stretch of bands whose
  // values are all one value gets a chunk of its own, which a fill codes in a few bits, once it
  // is long enough to pay for the extra chunk.
  const bool fills = id != kPatternRows && id != kDcIntra && id != kDcInter;
  const double valueBits = id == kBlockTypes || id == kScaledSubtypes ? 0.125 : 1.0;
  const auto enough = static_cast<size_t>((2.0 * coder_.countWidth[id] + 16) / valueBits);
  // The values of the longest stretch of bands from `from` that are all one value, within the
  // chunk's capacity; the stretch ends before band *to.
  auto uniformFrom = [&](size_t from, size_t* to) {
    size_t count = 0;
    int32_t value = 0;
    for (*to = from; *to < bands_.size(); ++*to) {
      const std::vector<int32_t>& values = bands_[*to].values[id];
      if (values.empty()) continue;
      if (count == 0) value = values[0];
      if (count + values.size() > capacity_[id] ||
          std::any_of(values.begin(), values.end(), [&](int32_t v) { return v != value; })) {
        break;
      }
      count += values.size();
    }
    return count;
  };
  size_t uniformEnd = band;
  if (fills && uniformFrom(band, &uniformEnd) >= enough) return uniformEnd - band;
  size_t next = band, size = 0;
  while (next < bands_.size() &&
         (next == band || size + bands_[next].values[id].size() <= capacity_[id])) {
    size_t end;
    if (fills && size > 0 && !bands_[next].values[id].empty() &&
        uniformFrom(next, &end) >= enough) {
      break;
    }
    size += bands_[next++].values[id].size();
  }
  return next - band;
}

bool PlaneWriter::Write(BitWriter& out, ChunkCoder& coder, Bits* bits) const {
  bool written = WriteValueTree(out, coder.trees[kBlockTypes]) &&
                 WriteValueTree(out, coder.trees[kScaledSubtypes]);
  for (const ValueTree& tree : coder.highNibbleTrees)
    written = written && WriteValueTree(out, tree);
  for (BundleId id : {kColours, kPatternRows, kOffsetsX, kOffsetsY, kRunLengths}) {
    written = written && WriteValueTree(out, coder.trees[id]);
  }
  if (bits != nullptr) bits->trees += out.bitCount();
  // Per bundle: the band where its current chunk's values run out, and whether it finished.
  size_t chunkEnd[kBundleCount] = {};
  bool finished[kBundleCount] = {};
  for (size_t band = 0; band < bands_.size() && written; ++band) {
    for (uint32_t id = 0; id < kBundleCount && written; ++id) {
      if (chunkEnd[id] > band || finished[id]) continue;
      // The decoder reads the next chunk at the start of the band after the last one that
      // takes from this chunk.
      std::vector<int32_t> chunk;
      const size_t end = band + ChunkBands(id, band);
      chunkEnd[id] = band + 1;
      for (size_t next = band; next < end; ++next) {
        const std::vector<int32_t>& values = bands_[next].values[id];
        chunk.insert(chunk.end(), values.begin(), values.end());
        if (!values.empty()) chunkEnd[id] = next + 1;
      }
      const uint64_t before = out.bitCount();
      written =
          chunk.size() <= capacity_[id] && WriteChunk(out, coder, static_cast<BundleId>(id), chunk);
      if (bits != nullptr) bits->bundles[id] += out.bitCount() - before;
      finished[id] = chunk.empty();
    }
    out.Append(bands_[band].bits);
    if (bits != nullptr) bits->blocks += bands_[band].bits.bitCount();
  }
  return written;
}

bool PlaneWriter::Finish(std::vector<uint8_t>* bitstream, Bits* bits) {
  BitWriter out;
  ChunkCoder coder = coder_;
  const bool written = Write(out, coder, bits);
  *bitstream = out.Bytes();
  return written;
}

}  // namespace vexa
