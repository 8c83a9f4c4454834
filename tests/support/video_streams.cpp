/*
 * Generates video data together with the samples it must decode to. SceneBuilder picks random
 * blocks, writes each to a PlaneWriter and applies the same block to a model picture, so bitstream
 * and expectation grow in step. RandomFrame does this for every plane of a frame, taking the spare
 * buffer as the old contents and the current one as the reference, and FramePacket joins the
 * planes. Because a frame depends on the buffers' state, a sequence must decode each packet before
 * the next is generated, as RandomAlphaVideo does. BuildVideoOnlyMovie wraps finished packets in a
 * container.
 */
#include "support/video_streams.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <random>

#include "encoder/plane_writer.h"
#include "format/movie_file.h"
#include "format/movie_flags.h"
#include "support/movie_image.h"
#include "video/inverse_transform.h"

namespace vexa::testing {

namespace {

// Code 0 keeps the values in their natural order. Any other code shuffles them within runs of 2,
// 4, 8 or 16: with runs of 4, the first four places still hold 0 to 3 in some order.
ValueTree RandomTree(std::mt19937& random) {
  ValueTree tree{static_cast<uint8_t>(random() % 16), {}};
  std::iota(tree.order, tree.order + 16, 0);
  if (tree.code != 0) {
    // Runs a shuffle header can give, or an order only an explicit list gives.
    const size_t run = size_t{2} << (random() % 4);
    for (size_t start = 0; start < 16; start += run) {
      std::shuffle(tree.order + start, tree.order + start + run, random);
    }
  }
  return tree;
}

// Builds one plane for one seed. The constructor and Build draw from the same generator, so
// adding, removing or reordering a draw changes everything that follows for that seed. Build is
// meant to be called once, as the writer and the scene carry their state along.
class SceneBuilder {
 public:
  SceneBuilder(const PlaneGeometry& g, uint32_t lumaStride, uint32_t lumaRows,
               const std::vector<uint8_t>& before, const std::vector<uint8_t>& ref, uint32_t flags,
               uint32_t seed)
      : g_(g),
        ref_(ref),
        writer_(g.width, lumaStride, flags),
        random_(seed),
        minColour_((flags & MOVIE_REV_BEFORE_I) ? 1 : 0) {
    // Samples that no block writes keep their old values, as they would in the decoder's buffer.
    scene_.expected = before;
    mapColumns_ = lumaStride / 16;
    scene_.map.assign(uint64_t{mapColumns_} * (lumaRows / 16) + 1, 0);
    writer_.SetTree(kBlockTypes, RandomTree(random_));
    writer_.SetTree(kScaledSubtypes, RandomTree(random_));
    for (uint32_t i = 0; i < 16; ++i) writer_.SetHighNibbleTree(i, RandomTree(random_));
    for (BundleId id : {kColours, kPatternRows, kOffsetsX, kOffsetsY, kRunLengths}) {
      writer_.SetTree(id, RandomTree(random_));
    }
  }

  PlaneScene Build() {
    // Set for the left 8-sample column of a scaled block whose lower half falls in the next band.
    std::vector<bool> scaledBelow(g_.width / 8, false);
    for (uint32_t y = 0; y < g_.height; y += 8) {
      writer_.StartBand();
      // Bands are 8 rows high, so y = 8 and y = 24 are odd. Scaled blocks start only in even
      // bands.
      const bool odd = (y & 8) != 0;
      // Runs along the band for the map: it grows by kind for every 8 samples, and Mark halves it
      // to get a map column.
      uint32_t q = 0;
      for (uint32_t x = 0; x < g_.width;) {
        const uint32_t column = x / 8;
        if (odd && scaledBelow[column]) {
          // The lower half of a scaled block still needs a type in the stream for its band, but
          // carries no data. Its samples were set with the upper half, so only the map is marked.
          writer_.Block(1);
          scaledBelow[column] = false;
          Mark(y, q);
          Mark(y, q + g_.kind);
          x += 16;
          q += 2 * g_.kind;
          continue;
        }
        // The width limit is the coded width, but the height limit is the plane's rows, which may
        // reach below the coded height.
        const bool scaledFits = !odd && x + 16 <= g_.width && y + 16 <= g_.rows;
        if (scaledFits && random_() % 8 == 0) {
          const uint8_t colour = Colour();
          writer_.ScaledBlock(6);
          writer_.Fill(colour);
          // All 16 rows are filled at once, even when the coded height ends after the first 8.
          for (uint32_t j = 0; j < 16; ++j) {
            std::fill_n(&At(x, y + j), 16, colour);
          }
          // Without another coded band there is no lower half to announce, and a flag would never
          // be used up.
          if (y + 8 < g_.height) scaledBelow[column] = true;
          Mark(y, q);
          Mark(y, q + g_.kind);
          x += 16;
          q += 2 * g_.kind;
          continue;
        }
        if (RandomBlock(x, y)) Mark(y, q);
        x += 8;
        q += g_.kind;
      }
    }
    writer_.Finish(&scene_.bitstream);
    return scene_;
  }

 private:
  // With a minimum of 1 the range is 1 to 255, otherwise 0 to 255.
  uint8_t Colour() { return static_cast<uint8_t>(minColour_ + random_() % (256 - minColour_)); }
  uint8_t& At(uint32_t x, uint32_t y) { return scene_.expected[uint64_t{y} * g_.stride + x]; }
  uint8_t Ref(uint32_t x, uint32_t y) const { return ref_[uint64_t{y} * g_.stride + x]; }
  // A map cell covers 16 luma samples each way. In a plane of kind 1, the blocks at x = 0 and x =
  // 8 have q 0 and 1 and share column 0, and y = 24 falls in row 1. With kind 2 each 8 x 8 block
  // has a cell of its own.
  void Mark(uint32_t y, uint32_t q) {
    const uint32_t row = g_.kind == 1 ? y / 16 : y / 8;
    scene_.map[uint64_t{row} * mapColumns_ + q / 2] = 1;
  }
  void Put(uint32_t x, uint32_t y, const uint8_t* block) {
    for (uint32_t j = 0; j < 8; ++j) std::copy_n(block + 8 * j, 8, &At(x, y + j));
  }
  // Offsets that keep the source inside the decoded area; the prediction they give.
  void Motion(uint32_t x, uint32_t y, uint8_t* prediction) {
    // The range includes both ends and stays within 15 either way. In a width of 48, a block at 0
    // gets 0 to 15 and one at 40 gets -15 to 0. The block itself must lie inside the area, or the
    // range would be empty.
    auto pick = [&](uint32_t at, uint32_t size) {
      const int32_t low = std::max(-15, -static_cast<int32_t>(at));
      const int32_t high = std::min(15, static_cast<int32_t>(size - 8 - at));
      return low + static_cast<int32_t>(random_() % (high - low + 1));
    };
    const int32_t dx = pick(x, g_.width), dy = pick(y, g_.height);
    writer_.Offsets(dx, dy);
    for (uint32_t j = 0; j < 8; ++j) {
      // A negative offset wraps when added to the unsigned position, and the sum comes out right
      // because the source is never left of or above the plane.
      for (uint32_t i = 0; i < 8; ++i) prediction[8 * j + i] = Ref(x + dx + i, y + dy + j);
    }
  }

  // Half the DCT blocks are DC only with table 0; the others get a few AC values and a random
  // table. Returns the table.
  uint32_t Coefficients(int16_t* coefficients) {
    if (random_() % 2 == 0) return 0;
    // Up to seven values from -200 to 200 go to places 1 to 63; a place drawn twice keeps the
    // later value. Place 0 holds the DC value the caller has set.
    for (int k = random_() % 8; k > 0; --k) {
      coefficients[1 + random_() % 63] =
          static_cast<int16_t>(static_cast<int>(random_() % 401) - 200);
    }
    return random_() % 16;
  }

  // Returns whether the block marks the map.
  bool RandomBlock(uint32_t x, uint32_t y) {
    uint8_t block[64];
    // Ten equally likely draws, two of which lead to the plain copy.
    const uint32_t type = random_() % 10;
    switch (type) {
      case 0:
      case 1:  // no scaled block here: a plain copy
        writer_.Block(0);
        for (uint32_t j = 0; j < 8; ++j) {
          for (uint32_t i = 0; i < 8; ++i) block[8 * j + i] = Ref(x + i, y + j);
        }
        Put(x, y, block);
        // The copy is the one block kind that leaves the map unmarked.
        return false;
      case 2:
        writer_.Block(2);
        Motion(x, y, block);
        break;
      case 3: {
        // Runs of a few colours along a random scan.
        const uint8_t colours[3] = {Colour(), Colour(), Colour()};
        // The double remainder maps 0 to 4 onto 0, 1, 2, 0, 1, so the first two colours come up
        // twice as often as the third and longer runs are likelier.
        for (uint8_t& s : block) s = colours[random_() % 5 % 3];
        writer_.Block(3);
        writer_.Run(block, random_() % 16);
        break;
      }
      case 4: {
        writer_.Block(4);
        Motion(x, y, block);
        int8_t residue[64] = {};
        // At most six places get a residue, from -127 to 127; a repeated place is overwritten.
        for (int k = 0; k < 6; ++k) {
          residue[random_() % 64] = static_cast<int8_t>(static_cast<int>(random_() % 255) - 127);
        }
        writer_.Residue(residue);
        // The sum keeps its low 8 bits and is not clamped: 250 + 10 becomes 4.
        for (int n = 0; n < 64; ++n) block[n] = static_cast<uint8_t>(block[n] + residue[n]);
        break;
      }
      case 5: {
        // An intra block has no prediction, so its DC value is not negative, here 0 to 2047; the
        // other places start at zero.
        int16_t coefficients[64] = {static_cast<int16_t>(random_() % 2048)};
        const uint32_t q = Coefficients(coefficients);
        writer_.Block(5);
        writer_.IntraDct(coefficients, q);
        int32_t results[64];
        // The expected samples come from the project's own InverseTransform, so this shows that
        // the right coefficients and table arrive, not that the transform's arithmetic is right.
        InverseTransform(coefficients, IntraQuantTable(q), results);
        for (int n = 0; n < 64; ++n) block[n] = static_cast<uint8_t>(results[n]);
        break;
      }
      case 6:
        writer_.Block(6);
        std::fill_n(block, 64, Colour());
        writer_.Fill(block[0]);
        break;
      case 7: {
        writer_.Block(7);
        Motion(x, y, block);
        // The DC value corrects a prediction and so may have either sign, here -1023 to 1023.
        int16_t coefficients[64] = {
            static_cast<int16_t>(static_cast<int>(random_() % 2047) - 1023)};
        const uint32_t q = Coefficients(coefficients);
        writer_.InterDct(coefficients, q);
        int32_t results[64];
        InverseTransform(coefficients, InterQuantTable(q), results);
        // Wraps modulo 256 like the residue block.
        for (int n = 0; n < 64; ++n) block[n] = static_cast<uint8_t>(block[n] + results[n]);
        break;
      }
      case 8: {
        const uint8_t c0 = Colour(), c1 = Colour();
        uint8_t rows[8];
        for (uint8_t& r : rows) r = static_cast<uint8_t>(random_());
        writer_.Block(8);
        writer_.Pattern(c0, c1, rows);
        for (int j = 0; j < 8; ++j) {
          // The lowest bit is the leftmost sample: a row of 0x01 is c1 followed by seven times c0.
          for (int i = 0; i < 8; ++i) block[8 * j + i] = (rows[j] >> i & 1) ? c1 : c0;
        }
        break;
      }
      default:
        for (uint8_t& s : block) s = Colour();
        writer_.Block(9);
        writer_.Raw(block);
        break;
    }
    Put(x, y, block);
    return true;
  }

  PlaneGeometry g_;
  // Only a reference, so the caller's picture must outlive the builder; the old contents are
  // copied into scene_ instead.
  const std::vector<uint8_t>& ref_;
  PlaneWriter writer_;
  std::mt19937 random_;
  uint32_t minColour_;
  uint32_t mapColumns_ = 0;
  PlaneScene scene_;
};

// Appends to the end, unlike the PutLE32 of movie_image.h, which writes at an offset and takes a
// pointer.
void PutLE32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

PlaneScene RandomPlane(const PlaneGeometry& geometry, uint32_t lumaStride, uint32_t lumaRows,
                       const std::vector<uint8_t>& before, const std::vector<uint8_t>& ref,
                       uint32_t movieFlags, uint32_t seed) {
  return SceneBuilder(geometry, lumaStride, lumaRows, before, ref, movieFlags, seed).Build();
}

std::vector<uint8_t> FillPlane(const PlaneGeometry& geometry, uint32_t lumaStride,
                               uint32_t movieFlags, uint8_t colour) {
  PlaneWriter writer(geometry.width, lumaStride, movieFlags);
  // Goes over the coded width and height in the order the stream expects, band by band and left to
  // right.
  for (uint32_t y = 0; y < geometry.height; y += 8) {
    writer.StartBand();
    for (uint32_t x = 0; x < geometry.width; x += 8) {
      writer.Block(6);
      writer.Fill(colour);
    }
  }
  std::vector<uint8_t> bitstream;
  writer.Finish(&bitstream);
  return bitstream;
}

std::vector<uint8_t> FramePacket(const std::vector<uint8_t>* alpha, const std::vector<uint8_t>& y,
                                 bool yLength, const std::vector<uint8_t>* chroma0,
                                 const std::vector<uint8_t>* chroma1) {
  std::vector<uint8_t> packet;
  auto append = [&](const std::vector<uint8_t>& part, bool length) {
    // The length word counts its own four bytes: a part of 100 bytes is announced as 104.
    if (length) PutLE32(packet, static_cast<uint32_t>(part.size() + 4));
    packet.insert(packet.end(), part.begin(), part.end());
  };
  if (alpha != nullptr) append(*alpha, true);
  append(y, yLength);
  if (chroma0 != nullptr) append(*chroma0, false);
  if (chroma1 != nullptr) append(*chroma1, false);
  return packet;
}

std::vector<uint8_t> BuildVideoOnlyMovie(const VideoOnlyMovie& movie) {
  TestMovie test;
  test.magic = std::string("VXA") + movie.revision;
  test.width = movie.width;
  test.height = movie.height;
  test.rateNumerator = movie.rateNumerator;
  test.rateDenominator = movie.rateDenominator;
  test.videoFlags = movie.videoFlags;
  for (const std::vector<uint8_t>& packet : movie.packets) {
    // The frame is built before it is appended, so empty() is true for the first packet alone and
    // only that one becomes a key frame.
    test.frames.push_back({{}, packet, test.frames.empty()});
  }
  return BuildMovieImage(test);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are written out
  // before the function returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

FrameBuffers::FrameBuffers(uint32_t w, uint32_t h)
    : FrameDecoder(w, h, ComputePlaneSizes(w, h).lumaWidth, ComputePlaneSizes(w, h).lumaHeight,
                   true) {}

bool FrameBuffers::Decode(const std::vector<uint8_t>& packet, uint32_t movieFlags,
                          uint32_t headerFlags) {
  const std::vector<uint8_t> bytes(packet);
  return FrameDecoder::Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), 1, movieFlags,
                              headerFlags);
}

std::vector<uint8_t> FrameBuffers::Plane(int buffer, int plane) const {
  // A picture holds Y first, up to the first chroma offset, then the two chroma planes. They are
  // equally large, so the distance between their offsets is the size of either.
  const std::vector<uint8_t>& picture = pictures[buffer];
  if (plane == 0) {
    return {picture.begin(), picture.begin() + static_cast<ptrdiff_t>(layout.chromaOffset[0])};
  }
  const auto start = picture.begin() + static_cast<ptrdiff_t>(layout.chromaOffset[plane - 1]);
  return {start, start + static_cast<ptrdiff_t>(layout.chromaOffset[1] - layout.chromaOffset[0])};
}

FrameScene RandomFrame(const FrameBuffers& buffers, uint32_t movieFlags, bool withAlpha,
                       uint32_t seed) {
  FrameScene scene;
  // The scene is only valid for the buffers as they are now; decoding another packet in between
  // changes both pictures.
  const int spare = buffers.spare(), current = buffers.current;
  for (int plane = 0; plane < 3; ++plane) {
    const PlaneGeometry& g = plane == 0 ? buffers.layout.luma : buffers.layout.chroma;
    // Seven seeds are set aside for each frame, so no two planes share one: frame seed 1 uses 7, 8
    // and 9 here and 12 for alpha.
    PlaneScene s = RandomPlane(g, buffers.lumaStride, buffers.lumaRows, buffers.Plane(spare, plane),
                               buffers.Plane(current, plane), movieFlags, seed * 7 + plane);
    scene.planes[plane] = std::move(s.bitstream);
    scene.expected[plane] = std::move(s.expected);
  }
  std::vector<uint8_t> alpha;
  if (withAlpha) {
    PlaneScene s =
        RandomPlane(buffers.layout.luma, buffers.lumaStride, buffers.lumaRows,
                    buffers.alphas[spare], buffers.alphas[current], movieFlags, seed * 7 + 5);
    alpha = std::move(s.bitstream);
    scene.expectedAlpha = std::move(s.expected);
  }
  // In grayscale the packet leaves out the chroma planes, although their bitstreams are still
  // stored in the scene.
  const bool gray = (movieFlags & MOVIE_GRAYSCALE) != 0;
  scene.packet = FramePacket(withAlpha ? &alpha : nullptr, scene.planes[0],
                             (movieFlags & MOVIE_REV_BEFORE_I) == 0,
                             gray ? nullptr : &scene.planes[1], gray ? nullptr : &scene.planes[2]);
  return scene;
}

std::vector<uint8_t> RandomAlphaVideo(uint32_t width, uint32_t height, uint32_t frames) {
  FrameBuffers buffers(width, height);
  VideoOnlyMovie video{.width = width, .height = height, .videoFlags = VIDEO_ALPHA, .packets = {}};
  // Seeds count from 1, so the same size and length give the same video again.
  for (uint32_t seed = 1; seed <= frames; ++seed) {
    const FrameScene scene = RandomFrame(buffers, MOVIE_ALPHA, true, seed);
    // Moves the buffers on to the state a player will have, so that the next frame's copies and
    // motion refer to the right picture.
    buffers.Decode(scene.packet, MOVIE_ALPHA, VIDEO_ALPHA);
    video.packets.push_back(scene.packet);
  }
  return BuildVideoOnlyMovie(video);
}

}  // namespace vexa::testing
