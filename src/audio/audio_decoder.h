// One sound track's decoder: turns the blocks of its audio packets into 16-bit PCM.
#pragma once

#include <cstdint>

namespace vexa {

inline constexpr uint32_t AUDIO_VARIANT_DCT = 1;  // variantFlags bit 0

struct AudioDecoder {
  uint32_t transformLength;  // N
  float outputScale;         // 2 / sqrt(N)
  uint32_t blockBytes;       // 2 x B x channels
  uint32_t fadeBytes;        // blockBytes / 16
  uint32_t passCount;
  int16_t* pcm;  // the current block's output, blockBytes long
  uint32_t firstBlock;
  uint32_t bandCount;
  uint32_t* bandStarts;
  int32_t* transformWork;
  float* transformTables;
  int16_t* fadeTail;  // the previous block's last fadeBytes, blended into the next block
  uint32_t variantFlags;
};

// Null when memory runs out or the channel count is not 1 or 2. dct is 0 or 1.
AudioDecoder* CreateAudioDecoder(uint32_t rate, uint32_t channels, uint32_t dct);

// Decodes the block starting at block, reading nothing at or beyond end (missing words read as
// zero bits). Reports the block's output and the bytes it hands on (blockBytes - fadeBytes), and
// the first word after the block (at most end). Null out-parameters are not written. Returns
// false when the block's fields ran past end.
// Decoders share one coefficient area: no two blocks may be decoded at the same time.
bool DecodeAudioBlock(AudioDecoder* decoder, const int16_t** pcm, uint32_t* bytes,
                      const uint8_t* block, const uint8_t* end, const uint8_t** next);

void DestroyAudioDecoder(AudioDecoder* decoder);

}  // namespace vexa
