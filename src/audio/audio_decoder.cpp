/*
 * Turns one coded audio block at a time into interleaved 16-bit PCM. In each pass the bit fields
 * become scaled coefficients in a shared scratch area, which an inverse transform then works on in
 * place; the results are converted into the decoder's own buffer. A crossfade with the end kept
 * from the previous block joins the two, so a track's blocks must be decoded in order. Creating a
 * decoder also obtains the scratch area, which decoding then uses without a check.
 */
#include "audio/audio_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/audio_bit_reader.h"
#include "audio/audio_format.h"
#include "audio/audio_transform.h"
#include "audio/pcm_convert.h"
#include "base/memory.h"

namespace vexa {

namespace {

// The largest layouts fill this exactly: one pass of 4096 values, or two DCT passes of 2048 side
// by side.
constexpr uint32_t kScratchFloats = 4096;

// The coefficients of the block being decoded, shared by every decoder and kept for the process.
float* coefficientScratch = nullptr;

bool ObtainScratch() {
  if (coefficientScratch == nullptr) {
    coefficientScratch = static_cast<float*>(MemAlloc(kScratchFloats * sizeof(float)));
  }
  return coefficientScratch != nullptr;
}

// coef[2 .. n) from runs of groups of 8 with one bit width each; band scales step as the
// positions pass the band starts.
void DecodeRuns(AudioBitReader& reader, float* coef, uint32_t n, const uint32_t* bandStarts,
                const float* scales) {
  uint32_t pos = 2, band = 0;
  float step = 1.0f;
  while (pos < n) {
    const uint32_t groups =
        reader.Read(kRunFlagBits) != 0 ? kRunLengthTable[reader.Read(kRunCodeBits)] : 1;
    // Coefficients 0 and 1 are coded apart, so runs of one group end at 10, 18 and so on; the last
    // run is cut at n.
    const uint32_t end = std::min(pos + kRunGroup * groups, n);
    const uint32_t width = reader.Read(kWidthBits);
    // A zero run holds no values, yet the bands it passes must still be stepped. A band starting
    // exactly at end is left to the next run. The closing start, doubled, is n and so never below
    // end, which keeps band in range.
    if (width == 0) {
      std::fill(coef + pos, coef + end, 0.0f);
      pos = end;
      while (2 * bandStarts[band] < end) step = scales[band++];
      continue;
    }
    const uint32_t mask = (1u << width) - 1;
    while (pos < end) {
      // At most one band step a coefficient, so the next can come no sooner than the next
      // coefficient; the stretch up to it has one scale.
      if (2 * bandStarts[band] == pos) step = scales[band++];
      const uint32_t boundary = 2 * bandStarts[band];
      const uint32_t stop = boundary > pos && boundary < end ? boundary : end;
      for (; pos < stop; ++pos) {
        // The value and, when it is not 0, its sign bit, taken together.
        const uint32_t bits = reader.Peek16();
        const uint32_t value = bits & mask, nonzero = value != 0 ? 1 : 0;
        // Width is at most 15, so value and sign fit the 16 bits peeked. With width 3, the bits
        // 1101 give value 5 with the sign set: -5 x step.
        reader.Skip(width + nonzero);
        const float coefficient = static_cast<float>(value) * step;
        coef[pos] = (bits >> width & nonzero) != 0 ? -coefficient : coefficient;
      }
    }
  }
}

// floor((tail x (F - i) + pcm x i) / F) for the first F values, F a power of two.
void Crossfade(int16_t* pcm, const int16_t* tail, uint32_t fade) {
  const int shift = std::countr_zero(fade);
  const int32_t bias = 32768 * static_cast<int32_t>(fade);  // keeps the sum non-negative
  for (uint32_t i = 0; i < fade; ++i) {
    const int32_t weight = static_cast<int32_t>(i);
    const int32_t sum = tail[i] * (static_cast<int32_t>(fade) - weight) + pcm[i] * weight;
    // The bias makes the shift round down for negative sums too. With fade 32, i 8, tail -1 and
    // pcm 0, the sum is -24; (1048576 - 24) >> 5 is 32767, and the result is -1.
    pcm[i] = static_cast<int16_t>(static_cast<int32_t>(static_cast<uint32_t>(sum + bias) >> shift) -
                                  32768);
  }
}

}  // namespace

AudioDecoder* CreateAudioDecoder(uint32_t rate, uint32_t channels, uint32_t dct) {
  if ((channels != 1 && channels != 2) || !ObtainScratch()) return nullptr;
  const AudioLayout layout = ComputeAudioLayout(rate, channels, dct != 0);
  const uint32_t n = layout.transformLength, values = layout.Values();
  void* bandStarts = nullptr;
  void* work = nullptr;
  void* tables = nullptr;
  void* tail = nullptr;
  void* pcm = nullptr;
  AllocBatchRegister(&bandStarts, (layout.bandCount + 1) * 4);
  AllocBatchRegister(&work, TransformWorkEntries(n) * 4);
  AllocBatchRegister(&tables, TransformTableFloats(n, dct != 0) * 4);
  AllocBatchRegister(&tail, values);
  AllocBatchRegister(&pcm, 2 * values);
  // The area pointers registered above are read only once this has succeeded.
  auto* decoder = static_cast<AudioDecoder*>(AllocBatchAllocate(sizeof(AudioDecoder)));
  if (decoder == nullptr) return nullptr;
  std::memset(decoder, 0, sizeof(AudioDecoder));
  decoder->transformLength = n;
  decoder->outputScale = static_cast<float>(2.0 / std::sqrt(static_cast<double>(n)));
  decoder->blockBytes = 2 * values;
  decoder->fadeBytes = decoder->blockBytes / 16;
  decoder->passCount = layout.passCount;
  decoder->pcm = static_cast<int16_t*>(pcm);
  decoder->firstBlock = 1;
  decoder->bandCount = layout.bandCount;
  decoder->bandStarts = static_cast<uint32_t*>(bandStarts);
  decoder->transformWork = static_cast<int32_t*>(work);
  decoder->transformTables = static_cast<float*>(tables);
  decoder->fadeTail = static_cast<int16_t*>(tail);
  decoder->variantFlags = dct != 0 ? AUDIO_VARIANT_DCT : 0;
  // The extra entry is the closing start N / 2, which DecodeRuns needs to stop stepping bands.
  std::copy_n(layout.bandStarts, layout.bandCount + 1, decoder->bandStarts);
  // Zero lengths make the transforms build their tables on first use; the memset above covers only
  // the struct.
  decoder->transformWork[0] = 0;
  decoder->transformWork[1] = 0;
  return decoder;
}

bool DecodeAudioBlock(AudioDecoder* decoder, const int16_t** pcm, uint32_t* bytes,
                      const uint8_t* block, const uint8_t* end, const uint8_t** next) {
  AudioBitReader reader(block, end);
  const bool dct = (decoder->variantFlags & AUDIO_VARIANT_DCT) != 0;
  if (dct) reader.Read(kDctSkipBits);
  const uint32_t n = decoder->transformLength;
  for (uint32_t pass = 0; pass < decoder->passCount; ++pass) {
    float* coef = coefficientScratch + pass * n;
    coef[0] = LeadingCoefficientValue(reader.Read(kLeadingBits));
    coef[1] = LeadingCoefficientValue(reader.Read(kLeadingBits));
    float scales[kMaxBands];
    for (uint32_t i = 0; i < decoder->bandCount; ++i)
      scales[i] = BandScale(reader.Read(kScaleBits));
    DecodeRuns(reader, coef, n, decoder->bandStarts, scales);
    if (dct) {
      InverseDct(n, coef, decoder->transformWork, decoder->transformTables);
    } else {
      InverseRealDft(n, coef, decoder->transformWork, decoder->transformTables);
    }
  }

  int16_t* out = decoder->pcm;
  const double outputScale = decoder->outputScale;
  const uint32_t passes = decoder->passCount;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    // Pass p starts at value p and steps by the pass count, so two DCT passes interleave as left
    // and right.
    ConvertToPcm(coefficientScratch + pass * n, n, outputScale, out + pass, passes);
  }

  const uint32_t fade = decoder->fadeBytes / 2, values = decoder->blockBytes / 2;
  if (decoder->firstBlock != 0) {
    decoder->firstBlock = 0;
  } else {
    Crossfade(out, decoder->fadeTail, fade);
  }
  // The old tail must be blended in before this overwrites it. The new one is held back from the
  // bytes reported below: at 44100 Hz stereo a block has 8192 bytes, keeps 512 and hands on 7680.
  std::copy_n(out + values - fade, fade, decoder->fadeTail);

  if (pcm != nullptr) *pcm = out;
  if (bytes != nullptr) *bytes = decoder->blockBytes - decoder->fadeBytes;
  if (next != nullptr) *next = reader.Next();
  return !reader.Overran();
}

void DestroyAudioDecoder(AudioDecoder* decoder) {
  MemFree(decoder);
}

}  // namespace vexa
