/*
 * Sums the absolute differences between a packed 8x8 block and an area of a plane whose rows lie
 * stride bytes apart. BlockSad calls through a pointer chosen by ChooseBlockSad from the processor
 * flags, and both forms give the same sum, at most 64 * 255 = 16320.
 */
#include "encoder/block_sad.h"

#include <cstring>

#include "base/cpu_flags.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa {

uint32_t BlockSadReference(const uint8_t* block, const uint8_t* plane, uint32_t stride) {
  uint32_t sum = 0;
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      const uint8_t a = block[8 * j + i], b = plane[uint64_t{stride} * j + i];
      sum += a > b ? a - b : b - a;
    }
  }
  return sum;
}

#if defined(__SSE2__)
uint32_t BlockSadSse2(const uint8_t* block, const uint8_t* plane, uint32_t stride) {
  // Two rows a register; psadbw sums each 8-byte half.
  __m128i sum = _mm_setzero_si128();
  for (int j = 0; j < 8; j += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * j));
    // Loads exactly eight bytes of each plane row, so nothing right of the area is read.
    const __m128i b = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + uint64_t{stride} * j)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + uint64_t{stride} * (j + 1))));
    sum = _mm_add_epi64(sum, _mm_sad_epu8(a, b));
  }
  // Each half holds at most 32 * 255 = 8160, so its low 32 bits are enough.
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
}
#endif

BlockSadForm ChooseBlockSad(uint32_t flags) {
#if defined(__SSE2__)
  if (flags & kCpuSse2) return &BlockSadSse2;
#endif
  (void)flags;
  return &BlockSadReference;
}

uint32_t BlockSad(const uint8_t* block, const uint8_t* plane, uint32_t stride) {
  static const FormTable<BlockSadForm> form(&ChooseBlockSad);
  return (*form)(block, plane, stride);
}

}  // namespace vexa
