// Encodes a sound track for a video: one audio packet per video frame, each carrying the sound
// of that frame's own time span.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/audio_block_encoder.h"

namespace vexa {

struct AudioTrackSettings {
  uint32_t rate = 44100;   // 4000 to 65535 Hz
  uint32_t channels = 2;   // 1 or 2
  bool dct = false;        // the DCT variant; else the RDFT one
  bool sixteenBit = true;  // TRACK_16BIT: the device plays 16-bit samples (from the source's size)
  uint32_t quality = kDefaultAudioQuality;
};

struct EncodedAudioTrack {
  uint32_t format = 0;      // the TrackFormats entry
  uint32_t bufferSize = 0;  // the TrackBufferSizes entry: the most PCM bytes of any packet
  // Per video frame, the packet after its length word; empty when the frame has no sound.
  std::vector<std::vector<uint8_t>> packets;
};

// The first sound frame of video frame j at rateNumerator / rateDenominator frames per second:
// floor(j x rate x rateDenominator / rateNumerator).
uint64_t SoundFrameOfVideoFrame(uint64_t j, uint32_t rate, uint32_t rateNumerator,
                                uint32_t rateDenominator);

// Empty, or why the track cannot be encoded.
std::string CheckAudioTrackSettings(const AudioTrackSettings& settings);

// Encodes frames sample frames (interleaved when stereo) for videoFrames video frames. Sound
// after the last video frame's span is cut; a shorter sound leaves the last frames without
// sound. Returns empty, or why nothing was encoded.
std::string EncodeAudioTrack(const int16_t* samples, uint64_t frames,
                             const AudioTrackSettings& settings, uint32_t rateNumerator,
                             uint32_t rateDenominator, uint32_t videoFrames,
                             EncodedAudioTrack* track);

}  // namespace vexa
