// Builds audio blocks and packets field by field for the decoder tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/audio_format.h"
#include "encoder/audio_block_writer.h"

namespace vexa::testing {

struct Run {
  uint32_t groups;  // 1 (flag bit 0) or an entry of kRunLengthTable
  uint32_t width;
  std::vector<int32_t> values;  // one per coefficient when width > 0
};

struct Pass {
  uint32_t leading[2];
  std::vector<uint32_t> scales;  // one index per band
  std::vector<Run> runs;
};

// A 29-bit leading coefficient field.
constexpr uint32_t LeadingField(bool negative, uint32_t exponent, uint32_t mantissa) {
  return exponent | mantissa << 5 | (negative ? 1u << 28 : 0u);
}

// Zero runs covering the coefficients from 2 to n with the longest run code.
inline std::vector<Run> ZeroRuns(uint32_t from, uint32_t n) {
  std::vector<Run> runs;
  for (uint32_t pos = from; pos < n; pos += 512) runs.push_back({64, 0, {}});
  return runs;
}

// A pass whose only nonzero coefficient is coef[0] (exact when it is an integer below 2^23).
inline Pass ConstantPass(const AudioLayout& layout, int32_t coef0) {
  const uint32_t magnitude = static_cast<uint32_t>(coef0 < 0 ? -int64_t{coef0} : coef0);
  return {{LeadingField(coef0 < 0, 23, magnitude), 0},
          std::vector<uint32_t>(layout.bandCount, 0),
          ZeroRuns(2, layout.transformLength)};
}

inline void WriteBlock(bool dct, const std::vector<Pass>& passes, std::vector<uint8_t>* out) {
  AudioBlockWriter writer(out);
  if (dct) writer.Write(3, kDctSkipBits);  // ignored by the decoder
  for (const Pass& pass : passes) {
    writer.Write(pass.leading[0], kLeadingBits);
    writer.Write(pass.leading[1], kLeadingBits);
    for (uint32_t scale : pass.scales) writer.Write(scale, kScaleBits);
    for (const Run& run : pass.runs) {
      if (run.groups == 1) {
        writer.Write(0, kRunFlagBits);
      } else {
        uint32_t code = 0;
        while (kRunLengthTable[code] != run.groups) ++code;
        writer.Write(1, kRunFlagBits);
        writer.Write(code, kRunCodeBits);
      }
      writer.Write(run.width, kWidthBits);
      for (int32_t value : run.values) {
        const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
        writer.Write(magnitude, run.width);
        if (magnitude != 0) writer.Write(value < 0 ? 1 : 0, 1);
      }
    }
  }
  writer.EndBlock();
}

// A packet: the PCM byte count, then the blocks.
inline std::vector<uint8_t> Packet(uint32_t pcmBytes, const std::vector<uint8_t>& blocks) {
  std::vector<uint8_t> packet(4 + blocks.size());
  for (int i = 0; i < 4; ++i) packet[i] = static_cast<uint8_t>(pcmBytes >> 8 * i);
  std::copy(blocks.begin(), blocks.end(), packet.begin() + 4);
  return packet;
}

}  // namespace vexa::testing
