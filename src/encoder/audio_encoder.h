// Encodes a sound track for a video: one audio packet per video frame. The first frame carries
// the sound from the start to the lead past its own end, each later frame the sound of its own
// time span a lead ahead, so that a player that prebuffers has the sound before its picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoder/audio_block_encoder.h"

namespace vexa {

// How far the sound lies ahead of its frames in the file: the silence a player puts in front
// of the sound when it restarts it stands for that much.
inline constexpr uint32_t kSoundLeadMs = 750;

struct AudioTrackSettings {
  uint32_t rate = 44100;   // 4000 to 65535 Hz
  uint32_t channels = 2;   // 1 or 2
  bool dct = false;        // the DCT variant; else the RDFT one
  bool sixteenBit = true;  // TRACK_16BIT: the device plays 16-bit samples (from the source's size)
  uint32_t quality = kDefaultAudioQuality;
  uint32_t leadMs = kSoundLeadMs;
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

// The first sound frame that the packet of video frame j carries (all of them when j is
// videoFrames): 0 for the first frame, else the frame's own first sound frame plus the lead.
uint64_t PacketSoundStart(uint64_t j, uint32_t rate, uint32_t leadMs, uint32_t rateNumerator,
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
