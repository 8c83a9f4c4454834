#include "audio/audio_packet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/audio_format.h"
#include "block_builder.h"

namespace vexa {
namespace {

using testing::ConstantPass;
using testing::Packet;
using testing::WriteBlock;

// Collects what a packet delivers, piece by piece.
struct Delivered {
  std::vector<uint32_t> pieces;
  std::vector<int16_t> samples;
  uint32_t bytes = 0;
  static void Sink(void* context, const uint8_t* bytes, uint32_t count) {
    auto* self = static_cast<Delivered*>(context);
    self->pieces.push_back(count);
    self->bytes += count;
    const auto* values = reinterpret_cast<const int16_t*>(bytes);
    self->samples.insert(self->samples.end(), values, values + count / 2);
  }
};

// 22050 Hz mono RDFT: 1920 bytes handed on per block, coef[0] = 32 v yields the value v.
class AudioPacket : public ::testing::Test {
 protected:
  ~AudioPacket() override { DestroyAudioDecoder(decoder); }
  std::vector<uint8_t> Blocks(std::initializer_list<int16_t> values) {
    std::vector<uint8_t> blocks;
    for (int16_t value : values) WriteBlock(false, {ConstantPass(layout, 32 * value)}, &blocks);
    return blocks;
  }
  Delivered Decode(const std::vector<uint8_t>& packet) {
    Delivered delivered;
    const uint32_t total = DecodeAudioPacket(
        decoder, packet.data(), static_cast<uint32_t>(packet.size()), &Delivered::Sink, &delivered);
    EXPECT_EQ(total, delivered.bytes);
    return delivered;
  }

  const AudioLayout layout = ComputeAudioLayout(22050, 1, false);
  AudioDecoder* decoder = CreateAudioDecoder(22050, 1, 0);
};

TEST_F(AudioPacket, CountEndingInsideABlockKeepsThatBlocksTail) {
  const Delivered first = Decode(Packet(1920 + 100, Blocks({1000, 2000})));
  EXPECT_EQ(first.pieces, (std::vector<uint32_t>{1920, 100}));
  EXPECT_EQ(first.samples[959], 1000);
  EXPECT_EQ(first.samples[960], 1000);  // blended: weight 0 on the second block
  EXPECT_EQ(first.samples[961], 1015);  // floor((1000 x 63 + 2000) / 64)
  // The next packet blends with the tail of the cut block, not with anything handed on.
  const Delivered second = Decode(Packet(1920, Blocks({0})));
  ASSERT_EQ(second.samples.size(), 960u);
  EXPECT_EQ(second.samples[0], 2000);
  EXPECT_EQ(second.samples[32], 1000);
  EXPECT_EQ(second.samples[100], 0);
}

TEST_F(AudioPacket, EndsWhenItsBlocksAreUsedUp) {
  // The count asks for three blocks, the packet holds one.
  const Delivered delivered = Decode(Packet(3 * 1920, Blocks({500})));
  EXPECT_EQ(delivered.pieces, (std::vector<uint32_t>{1920}));
  EXPECT_EQ(Decode(Packet(0, Blocks({500}))).pieces.size(), 0u);
  EXPECT_EQ(Decode({0x80, 0x07, 0}).pieces.size(), 0u);  // no whole count field
}

TEST_F(AudioPacket, ATrackWithoutADecoderDeliversNothing) {
  const std::vector<uint8_t> packet = Packet(1920, Blocks({500}));
  Delivered delivered;
  EXPECT_EQ(DecodeAudioPacket(nullptr, packet.data(), static_cast<uint32_t>(packet.size()),
                              &Delivered::Sink, &delivered),
            0u);
  EXPECT_TRUE(delivered.pieces.empty());
}

// A packet is whole when its blocks give its count and end with it; anything else is damage.
TEST_F(AudioPacket, TellsWholePacketsFromDamagedOnes) {
  std::vector<uint8_t> cut = Packet(2 * 1920, Blocks({500, 600}));
  cut.resize(cut.size() - 4);  // the last block's fields run past the packet
  const struct {
    const char* what;
    std::vector<uint8_t> packet;
    bool sound;
  } cases[] = {
      {"count ends in the last block", Packet(1920 + 100, Blocks({500, 600})), true},
      {"count fills the last block", Packet(2 * 1920, Blocks({500, 600})), true},
      {"no sound at all", Packet(0, {}), true},
      {"count 0 with blocks", Packet(0, Blocks({500})), false},
      {"count beyond the blocks", Packet(0xFFFFFFFF, Blocks({500})), false},
      {"blocks left after the count", Packet(1920, Blocks({500, 600})), false},
      {"fields past the packet", cut, false},
      {"no whole count field", {0x80, 0x07, 0}, false},
  };
  for (const auto& c : cases) {
    bool sound = !c.sound;
    Delivered delivered;
    DecodeAudioPacket(decoder, c.packet.data(), static_cast<uint32_t>(c.packet.size()),
                      &Delivered::Sink, &delivered, &sound);
    EXPECT_EQ(sound, c.sound) << c.what;
  }
}

TEST_F(AudioPacket, AnOddCountHandsOnTheOddByte) {
  const Delivered delivered = Decode(Packet(3, Blocks({500})));
  EXPECT_EQ(delivered.pieces, (std::vector<uint32_t>{3}));
}

}  // namespace
}  // namespace vexa
