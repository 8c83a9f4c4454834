/*
 * Builds the planes, the changed map and the movie record that conversion tests copy from. The
 * constructor allocates the storage and points the record at it; the other methods change samples,
 * map entries or output size in place, so the record sees the changes at once. The pointers lead
 * into this object's own vectors and track, so those must keep their place and size while the
 * record is in use.
 */
#include "picture.h"

#include <algorithm>

#include "format/movie_file.h"
namespace vexa::test {

Picture::Picture(uint32_t width, uint32_t height, uint32_t seed, bool withAlpha)
    : width_(width), height_(height) {
  const PlaneSizes sizes = ComputePlaneSizes(width, height);
  stride_ = sizes.lumaWidth;
  rows_ = sizes.lumaHeight;
  std::mt19937 random(seed);
  planes_.resize(size_t{stride_} * rows_ * 3 / 2);
  // Planes are filled before alpha, so one seed gives the same planes with or without alpha.
  for (auto& sample : planes_) sample = static_cast<uint8_t>(random());
  if (withAlpha) {
    alpha_.resize(size_t{stride_} * rows_);
    for (auto& sample : alpha_) sample = static_cast<uint8_t>(random());
  }
  const uint32_t mapWidth = stride_ / 16, mapCount = mapWidth * (rows_ / 16);
  // One entry per 16 x 16 block, all marked, then 16 spare entries left at 0. A 48 x 32 plane has
  // 3 x 2 = 6 entries in a vector of 22.
  map_.assign(mapCount + 16, 0);
  std::fill(map_.begin(), map_.begin() + mapCount, 1);

  movie_.decodedWidth = width;
  movie_.decodedHeight = height;
  movie_.lumaWidth = stride_;
  movie_.lumaHeight = rows_;
  movie_.chromaWidth = sizes.chromaWidth;
  movie_.chromaHeight = sizes.chromaHeight;
  // Both buffers are the same memory, so the picture is the same whichever one a copy reads.
  movie_.pictureBuffers[0] = movie_.pictureBuffers[1] = planes_.data();
  if (withAlpha) movie_.alphaBuffers[0] = movie_.alphaBuffers[1] = alpha_.data();
  movie_.changedMap = map_.data();
  movie_.changedMapWidth = mapWidth;
  movie_.changedMapCount = mapCount;
  track_.clockFactor = kUnitClockFactor;
  movie_.soundTracks = &track_;
}

void Picture::Fill(uint8_t y, uint8_t cb, uint8_t cr, uint8_t a) {
  // Cr lies before Cb: with 16 x 16 luma, Y takes bytes 0 to 255, Cr 256 to 319 and Cb 320 to 383.
  std::fill(planes_.begin(), planes_.begin() + CrOffset(), y);
  std::fill(planes_.begin() + CrOffset(), planes_.begin() + CbOffset(), cr);
  std::fill(planes_.begin() + CbOffset(), planes_.end(), cb);
  std::fill(alpha_.begin(), alpha_.end(), a);
}

void Picture::MarkRandomBlocks(uint32_t seed) {
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < movie_.changedMapCount; ++i) map_[i] = (random() & 1) ? 1 : 0;
  // Needs at least one block, or the index would wrap below zero.
  map_[movie_.changedMapCount - 1] = 0;
}

void Picture::ClearMap() {
  std::fill(map_.begin(), map_.end(), 0);
}

// Returns the one shared record, so a call with another mode also resizes the movie behind earlier
// references.
Movie& Picture::MovieFor(uint32_t mode) {
  movie_.width = width_ * WidthScaleOf(mode);
  movie_.height = height_ * HeightScaleOf(mode);
  return movie_;
}

}  // namespace vexa::test
