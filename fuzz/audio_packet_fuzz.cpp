// The audio decoder on untrusted packets: the first byte picks the track, the rest is one track
// packet (after its length word), decoded twice so that the second pass blends with the first.
#include <cstddef>
#include <cstdint>

#include "audio/audio_packet.h"

namespace {

struct Track {
  uint32_t rate, channels, dct;
};
constexpr Track kTracks[] = {{44100, 2, 0}, {44100, 2, 1}, {22050, 1, 1}, {22050, 1, 0},
                             {11025, 1, 0}, {48000, 1, 1}, {8000, 2, 1},  {65535, 2, 0}};

void Sum(void* context, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) *static_cast<uint32_t*>(context) += bytes[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > UINT32_MAX) return 0;
  const Track& track = kTracks[data[0] % (sizeof(kTracks) / sizeof(kTracks[0]))];
  vexa::AudioDecoder* decoder = vexa::CreateAudioDecoder(track.rate, track.channels, track.dct);
  if (decoder == nullptr) return 0;
  uint32_t sum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    vexa::DecodeAudioPacket(decoder, data + 1, static_cast<uint32_t>(size - 1), &Sum, &sum);
  }
  vexa::DestroyAudioDecoder(decoder);
  return sum == 0xFFFFFFFF ? 1 : 0;
}
