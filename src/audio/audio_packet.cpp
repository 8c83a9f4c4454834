#include "audio/audio_packet.h"

#include <algorithm>

namespace vexa {

uint32_t DecodeAudioPacket(AudioDecoder* decoder, const uint8_t* packet, uint32_t length,
                           AudioPcmSink sink, void* context) {
  if (decoder == nullptr || length < 4) return 0;
  uint32_t remaining = uint32_t{packet[0]} | uint32_t{packet[1]} << 8 | uint32_t{packet[2]} << 16 |
                       uint32_t{packet[3]} << 24;
  const uint8_t* end = packet + length;
  const uint8_t* block = packet + 4;
  uint32_t delivered = 0;
  while (remaining > 0 && block < end) {
    const int16_t* pcm = nullptr;
    uint32_t bytes = 0;
    DecodeAudioBlock(decoder, &pcm, &bytes, block, end, &block);
    const uint32_t taken = std::min(bytes, remaining);
    sink(context, reinterpret_cast<const uint8_t*>(pcm), taken);
    remaining -= taken;
    delivered += taken;
  }
  return delivered;
}

}  // namespace vexa
