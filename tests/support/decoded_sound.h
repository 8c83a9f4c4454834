// What the audio decoder gives for an encoded track: all its packets' 16-bit PCM in order.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/audio_encoder.h"

namespace vexa::testing {

std::vector<uint8_t> DecodeTrackPcm(const EncodedAudioTrack& track, uint32_t rate,
                                    uint32_t channels, bool dct);

}  // namespace vexa::testing
