/*
 * Feeds the packets of an encoded track, in order, through a single decoder and gathers the PCM in
 * one vector.
 */
#include "support/decoded_sound.h"

#include "audio/audio_packet.h"

namespace vexa::testing {

std::vector<uint8_t> DecodeTrackPcm(const EncodedAudioTrack& track, uint32_t rate,
                                    uint32_t channels, bool dct) {
  AudioDecoder* decoder = CreateAudioDecoder(rate, channels, dct ? 1 : 0);
  std::vector<uint8_t> pcm;
  for (const std::vector<uint8_t>& packet : track.packets) {
    DecodeAudioPacket(
        decoder, packet.data(), static_cast<uint32_t>(packet.size()),
        [](void* context, const uint8_t* bytes, uint32_t count) {
          // The callback captures nothing and reaches pcm through context; it appends, so output
          // may arrive in several pieces.
          auto* out = static_cast<std::vector<uint8_t>*>(context);
          out->insert(out->end(), bytes, bytes + count);
        },
        &pcm);
  }
  DestroyAudioDecoder(decoder);
  return pcm;
}

}  // namespace vexa::testing
