/*
 * Encodes generated clips and checks the resulting streams with the decoder's own code. The round
 * trip keeps a copy of the encoder's reference picture after each frame, puts the packets in a
 * container, and then decodes them in order against those copies. A mismatch would mean that
 * encoder and decoder drift apart from that frame on. A second test parses the value trees in the
 * plane headers to see that the encoder makes use of the different ways to store them.
 */
#include "encoder/video_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "encoder/container_writer.h"
#include "format/movie_file.h"
#include "format/movie_flags.h"
#include "support/video_streams.h"
#include "video/bit_reader.h"
#include "video/value_tree.h"

namespace vexa {
namespace {

// A clip of w x h frames in 4:2:0: a textured background that pans, a flat box that moves
// against it, a two-colour stripe and noise, so that most block types have a use.
struct Clip {
  uint32_t width, height;
  std::vector<std::vector<uint8_t>> planes[4];  // per frame: Y, Cb, Cr, alpha
};

// The same seed gives the same clip. Later assignments win where areas overlap: noise over
// stripes, stripes over the box, the box over the background.
Clip MakeClip(uint32_t w, uint32_t h, uint32_t frames, uint32_t seed) {
  Clip clip{w, h, {}};
  std::mt19937 random(seed);
  const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  for (uint32_t f = 0; f < frames; ++f) {
    std::vector<uint8_t> y(size_t{w} * h), cb(size_t{cw} * ch), cr(size_t{cw} * ch), a(y.size());
    for (uint32_t j = 0; j < h; ++j) {
      for (uint32_t i = 0; i < w; ++i) {
        // The background moves 2 to the left and 1 up per frame, while the box below moves 1 to
        // the right, so no single motion fits both.
        const uint32_t u = i + 2 * f, v = j + f;
        uint32_t value = 60 + (u * 3 + v * 2) % 120 + ((u / 4 + v / 4) % 2) * 30;
        if (i > w / 2 + f && i < w / 2 + 12 + f && j > 4 && j < 20) value = 230;  // moving box
        if (j > h - 12) value = ((i + f) / 3) % 2 ? 20 : 200;                     // stripes
        if (i < 8 && j < 8) value = random() % 256;                               // noise
        y[j * w + i] = static_cast<uint8_t>(value);
        // Alpha does not depend on f, so it stays the same in all frames: opaque in the left
        // third, a repeating ramp in the rest.
        a[j * w + i] = static_cast<uint8_t>(i < w / 3 ? 255 : (i * 7 + j) % 256);
      }
    }
    for (uint32_t j = 0; j < ch; ++j) {
      for (uint32_t i = 0; i < cw; ++i) {
        cb[j * cw + i] = static_cast<uint8_t>(100 + (i + f) % 40);
        cr[j * cw + i] = static_cast<uint8_t>(150 - (j * 2) % 50);
      }
    }
    clip.planes[0].push_back(y);
    clip.planes[1].push_back(cb);
    clip.planes[2].push_back(cr);
    clip.planes[3].push_back(a);
  }
  return clip;
}

// The result points into the clip, which must outlive it. The alpha plane is handed over in every
// case, also when the encoder's alpha setting is off.
SourcePicture Picture(const Clip& clip, uint32_t frame) {
  const uint32_t cw = (clip.width + 1) / 2;
  SourcePicture p{
      {clip.planes[0][frame].data(), clip.planes[1][frame].data(), clip.planes[2][frame].data()},
      {clip.width, cw, cw},
      clip.planes[3][frame].data(),
      clip.width};
  return p;
}

struct RoundTripCase {
  char revision;
  bool alpha, gray;
  uint32_t width, height, quality;
};

class EncoderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Every frame of the file decodes to exactly the picture the encoder kept as its reference.
TEST_P(EncoderRoundTrip, DecodesToTheEncodersReconstruction) {
  const RoundTripCase c = GetParam();
  VideoEncoderSettings settings;
  settings.revision = c.revision;
  settings.width = c.width;
  settings.height = c.height;
  settings.alpha = c.alpha;
  settings.gray = c.gray;
  settings.quality = c.quality;
  // With an interval of 3, frames 0 and 3 of the five must be key frames; frames 1, 2 and 4 are
  // compared only with what the encoder reported.
  settings.keyInterval = 3;
  VideoEncoder encoder(settings);
  ContainerSettings container;
  container.revision = c.revision;
  container.width = c.width;
  container.height = c.height;
  // The header flags come from the encoder, so it has to be constructed before the container
  // writer.
  container.videoFlags = encoder.headerFlags();
  ContainerWriter writer(container);
  const Clip clip = MakeClip(c.width, c.height, 5, 7);
  std::vector<std::vector<uint8_t>> pictures, alphas;
  std::vector<bool> keys;
  std::string error;
  for (uint32_t f = 0; f < 5; ++f) {
    std::vector<uint8_t> packet;
    bool key = false;
    ASSERT_TRUE(encoder.EncodeFrame(Picture(clip, f), &packet, &key));
    ASSERT_TRUE(writer.AddFrame({}, packet, key, &error)) << error;
    // Copied at once, because the comparison runs after the whole clip is encoded and needs each
    // frame's own state.
    pictures.emplace_back(encoder.picture(), encoder.picture() + encoder.layout().bytes);
    if (c.alpha) {
      // Alpha has one byte per luma sample, so its size is the offset at which the first chroma
      // plane starts.
      alphas.emplace_back(encoder.alphaPlane(),
                          encoder.alphaPlane() + encoder.layout().chromaOffset[0]);
    }
    keys.push_back(key);
  }
  EXPECT_TRUE(keys[0]);
  EXPECT_TRUE(keys[3]);
  std::vector<uint8_t> image;
  ASSERT_TRUE(writer.Finish(&image, &error)) << error;
  MovieImage movie;
  ASSERT_EQ(CheckMovieImage(image.data(), image.size(), &movie), nullptr);
  EXPECT_EQ(movie.header.videoFlags, encoder.headerFlags());

  // One set of buffers serves all frames, decoded in order, since a frame that is not a key frame
  // builds on the pictures before it.
  testing::FrameBuffers buffers(c.width, c.height);
  const uint32_t flags = RevisionFlags(movie.header) | encoder.movieFlags();
  for (uint32_t f = 0; f < 5; ++f) {
    EXPECT_EQ(movie.index.IsKeyFrame(f), keys[f]);
    TrackPacket video;
    const uint32_t start = movie.index.Offset(f), end = movie.index.Offset(f + 1);
    ASSERT_EQ(WalkFrame(image.data() + start, end - start, 0, nullptr, &video), nullptr);
    ASSERT_TRUE(buffers.Decode(std::vector<uint8_t>(video.data, video.data + video.length), flags,
                               movie.header.videoFlags));
    const std::vector<uint8_t>& decoded = buffers.pictures[buffers.current];
    // In gray movies only the luma is compared, which is everything before the first chroma plane.
    if (c.gray) {
      EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + buffers.layout.chromaOffset[0],
                             pictures[f].begin()))
          << "frame " << f;
    } else {
      EXPECT_EQ(decoded, pictures[f]) << "frame " << f;
    }
    if (c.alpha) {
      EXPECT_EQ(buffers.alphas[buffers.current], alphas[f]) << "frame " << f;
    }
  }
}

// The trees of a plane header: the codes used and which header forms (explicit list or shuffle)
// carry them.
struct TreeUse {
  std::set<uint32_t> codes;
  bool explicitList = false, shuffle = false;
};

void ReadTrees(const uint8_t* plane, const uint8_t* end, TreeUse* use) {
  BitReader reader;
  StartBitReader(&reader, plane, end);
  for (int t = 0; t < 23; ++t) {
    // The copy looks ahead at the tree's first bits while the reader itself stays at the start of
    // the tree, where ReadValueTree needs it.
    BitReader peek = reader;
    const uint32_t code = ReadBits(peek, 4);
    use->codes.insert(code);
    // A code of 0 has no form bit behind it. For other codes the next bit selects the form: 1 for
    // an explicit list, 0 for a shuffle.
    if (code != 0) (ReadBit(peek) ? use->explicitList : use->shuffle) = true;
    ValueTree tree;
    // A failure here leaves this function only; the caller goes on, but the test is marked as
    // failed.
    ASSERT_TRUE(ReadValueTree(reader, &tree));
  }
}

TEST(VideoEncoder, TreesUseSeveralCodesAndBothHeaderForms) {
  VideoEncoderSettings settings;
  settings.width = 128;
  settings.height = 96;
  settings.quality = 90;
  VideoEncoder encoder(settings);
  const Clip clip = MakeClip(128, 96, 2, 3);
  TreeUse use;
  for (uint32_t f = 0; f < 2; ++f) {
    std::vector<uint8_t> packet;
    bool key;
    ASSERT_TRUE(encoder.EncodeFrame(Picture(clip, f), &packet, &key));
    // Revision i: the Y plane behind its length word, then the first chroma plane.
    const uint32_t length = LoadLE32(packet.data());
    ReadTrees(packet.data() + 4, packet.data() + length, &use);
    ReadTrees(packet.data() + length, packet.data() + packet.size(), &use);
  }
  EXPECT_GE(use.codes.size(), 4u);
  EXPECT_TRUE(use.explicitList);
  EXPECT_TRUE(use.shuffle);
}

// The cases cover the four revisions, alpha with and without gray, and sizes that are not
// multiples of 16. At 37x29 both sides are odd, so the chroma planes round up to 19x15.
INSTANTIATE_TEST_SUITE_P(Revisions, EncoderRoundTrip,
                         ::testing::Values(RoundTripCase{'i', false, false, 64, 48, 75},
                                           RoundTripCase{'h', false, false, 64, 48, 75},
                                           RoundTripCase{'g', false, false, 64, 48, 40},
                                           RoundTripCase{'f', false, false, 64, 48, 95},
                                           RoundTripCase{'i', true, false, 70, 50, 75},
                                           RoundTripCase{'h', true, true, 64, 48, 75},
                                           RoundTripCase{'i', false, true, 37, 29, 20}));

}  // namespace
}  // namespace vexa
