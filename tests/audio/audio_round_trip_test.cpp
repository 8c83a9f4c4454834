/*
 * Sends synthetic speech and music through the encoder and back through the decoder, at default
 * quality and over a spread of rates, channel counts and frame rates. DecodeTrack keeps the PCM of
 * each packet apart, so the test can check every video frame's share of sound before joining the
 * pieces and measuring the noise of the whole.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "audio/audio_packet.h"
#include "encoder/audio_encoder.h"
#include "format/movie_file.h"
#include "test_signals.h"

namespace vexa {
namespace {

// One packet can be delivered in several pieces, so each call appends to what is already there.
void Append(void* context, const uint8_t* bytes, uint32_t count) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), bytes, bytes + count);
}

// Decodes every packet of a track in order; returns the PCM each one yielded.
std::vector<std::vector<uint8_t>> DecodeTrack(const EncodedAudioTrack& track) {
  const uint32_t format = track.format;
  // The track's format word supplies the decoder's settings; the DCT is chosen only when its flag
  // is set and the RDFT flag is not.
  AudioDecoder* decoder =
      CreateAudioDecoder(format & TRACK_RATE, format & TRACK_STEREO ? 2 : 1,
                         (format & TRACK_DCT) != 0 && (format & TRACK_RDFT) == 0 ? 1 : 0);
  EXPECT_NE(decoder, nullptr);
  std::vector<std::vector<uint8_t>> out;
  // One decoder serves the whole track, in order, because it blends the tail of a packet's last
  // block into the next packet.
  for (const std::vector<uint8_t>& packet : track.packets) {
    // An empty packet still gets an entry, so indexes in the result match video frames.
    out.emplace_back();
    if (!packet.empty()) {
      DecodeAudioPacket(decoder, packet.data(), static_cast<uint32_t>(packet.size()), &Append,
                        &out.back());
    }
  }
  DestroyAudioDecoder(decoder);
  return out;
}

struct RoundTrip {
  const char* signal;
  uint32_t rate, channels;
  bool dct;
  uint32_t rateNumerator, rateDenominator;
};

TEST(AudioRoundTrip, DefaultQualityKeepsLengthStepAndThirtyDecibels) {
  const RoundTrip cases[] = {
      {"speech", 44100, 2, false, 30000, 1001}, {"music", 44100, 2, false, 25, 1},
      {"speech", 22050, 1, true, 30000, 1001},  {"music", 22050, 1, true, 24, 1},
      {"music", 48000, 2, true, 10, 1},         {"speech", 11025, 1, false, 15, 1},
      {"music", 32000, 2, false, 60, 1},        {"speech", 8000, 2, true, 25, 1},
      {"speech", 4000, 1, false, 25, 1},        {"music", 65535, 2, false, 30, 1},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " " + std::to_string(c.rate) + (c.dct ? " dct" : " rdft"));
    // At 25 frames a second this is 57.5 video frames, so the sound ends inside one.
    const double seconds = 2.3;
    const std::vector<int16_t> sound = std::string(c.signal) == "speech"
                                           ? testing::SpeechLike(c.rate, c.channels, seconds)
                                           : testing::MusicLike(c.rate, c.channels, seconds);
    const uint64_t frames = sound.size() / c.channels;
    uint32_t videoFrames = 1;
    // Finds the shortest video that holds all the sound; a shorter one would cut it and fail the
    // length check. At 44100 Hz and 25 frames a second, a video frame spans 1764 sound frames, so
    // 58 are needed.
    while (SoundFrameOfVideoFrame(videoFrames, c.rate, c.rateNumerator, c.rateDenominator) <
           frames) {
      ++videoFrames;
    }
    // The lead stays at its default, which has to equal the kSoundLeadMs used for the expected
    // spans below.
    AudioTrackSettings settings;
    settings.rate = c.rate;
    settings.channels = c.channels;
    settings.dct = c.dct;
    EncodedAudioTrack track;
    ASSERT_EQ(EncodeAudioTrack(sound.data(), frames, settings, c.rateNumerator, c.rateDenominator,
                               videoFrames, &track),
              "");
    EXPECT_EQ(track.format, c.rate | (c.dct ? TRACK_DCT : TRACK_RDFT) |
                                (c.channels == 2 ? TRACK_STEREO : 0) | TRACK_16BIT);
    ASSERT_EQ(track.packets.size(), videoFrames);

    const std::vector<std::vector<uint8_t>> decoded = DecodeTrack(track);
    std::vector<int16_t> whole;
    uint32_t largest = 0;
    size_t bytes = 0;
    for (uint32_t j = 0; j < videoFrames; ++j) {
      // Each frame carries exactly the sound of its own time span, a lead ahead.
      const uint64_t from = std::min<uint64_t>(
          frames, PacketSoundStart(j, c.rate, kSoundLeadMs, c.rateNumerator, c.rateDenominator));
      const uint64_t to = std::min<uint64_t>(
          frames,
          PacketSoundStart(j + 1, c.rate, kSoundLeadMs, c.rateNumerator, c.rateDenominator));
      // Once the sound has run out, from equals to and the packet must decode to nothing.
      ASSERT_EQ(decoded[j].size(), (to - from) * 2 * c.channels) << "frame " << j;
      largest = std::max<uint32_t>(largest, static_cast<uint32_t>(decoded[j].size()));
      const auto* values = reinterpret_cast<const int16_t*>(decoded[j].data());
      whole.insert(whole.end(), values, values + decoded[j].size() / 2);
      bytes += track.packets[j].size();
    }
    ASSERT_EQ(whole.size(), sound.size());
    // The announced buffer must fit the largest packet exactly, with no slack.
    EXPECT_EQ(track.bufferSize, largest);
    // Samples are compared position by position, so a shift in time would lower the ratio as well
    // as coding noise.
    const double snr = testing::SnrDb(sound, whole);
    EXPECT_GE(snr, 30.0);
    std::printf("%s %u Hz %u ch %s: %.1f dB at %.0f kbit/s\n", c.signal, c.rate, c.channels,
                c.dct ? "dct" : "rdft", snr, bytes * 8 / seconds / 1000);
  }
}

}  // namespace
}  // namespace vexa
