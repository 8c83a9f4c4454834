/*
 * Splits a packet into its byte count and blocks, and passes the decoded PCM to a sink until the
 * count is met or the blocks run out.
 */
#include "audio/audio_packet.h"

#include <algorithm>

namespace vexa {

uint32_t DecodeAudioPacket(AudioDecoder* decoder, const uint8_t* packet, uint32_t length,
                           AudioPcmSink sink, void* context, bool* sound) {
  if (sound != nullptr) *sound = false;
  if (decoder == nullptr || length < 4) return 0;
  const uint32_t count = uint32_t{packet[0]} | uint32_t{packet[1]} << 8 |
                         uint32_t{packet[2]} << 16 | uint32_t{packet[3]} << 24;
  const uint8_t* end = packet + length;
  const uint8_t* block = packet + 4;
  uint32_t remaining = count;
  bool inside = true;
  while (remaining > 0 && block < end) {
    const int16_t* pcm = nullptr;
    uint32_t bytes = 0;
    // The call stands before inside, so decoding goes on after an overrun. Every block takes at
    // least one word or reaches end, so the loop finishes.
    inside = DecodeAudioBlock(decoder, &pcm, &bytes, block, end, &block) && inside;
    const uint32_t taken = std::min(bytes, remaining);
    sink(context, reinterpret_cast<const uint8_t*>(pcm), taken);
    remaining -= taken;
  }
  if (sound != nullptr) *sound = remaining == 0 && inside && block == end;
  return count - remaining;
}

}  // namespace vexa
