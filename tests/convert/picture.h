// A decoded picture for conversion tests: planes filled by the test, a changed map, and the movie
// record that points at them.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "convert/copy_flags.h"
#include "engine/movie.h"

namespace vexa::test {

class Picture {
 public:
  // Planes at the engine's sizes for a width x height picture, every sample random.
  Picture(uint32_t width, uint32_t height, uint32_t seed, bool withAlpha);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t stride() const { return stride_; }
  uint32_t rows() const { return rows_; }

  uint8_t& Y(uint32_t x, uint32_t y) { return planes_[size_t{y} * stride_ + x]; }
  uint8_t& Cr(uint32_t x, uint32_t y) { return planes_[CrOffset() + size_t{y} * stride_ / 2 + x]; }
  uint8_t& Cb(uint32_t x, uint32_t y) { return planes_[CbOffset() + size_t{y} * stride_ / 2 + x]; }
  uint8_t& A(uint32_t x, uint32_t y) { return alpha_[size_t{y} * stride_ + x]; }
  bool hasAlpha() const { return !alpha_.empty(); }
  uint8_t MapEntry(uint32_t column, uint32_t row) const {
    return map_[size_t{row} * movie_.changedMapWidth + column];
  }

  // Every Y sample (and each chroma and alpha sample) to one value.
  void Fill(uint8_t y, uint8_t cb, uint8_t cr, uint8_t a = 0);
  // Marks blocks at random (about half), leaving at least one unmarked.
  void MarkRandomBlocks(uint32_t seed);
  void MarkBlock(uint32_t column, uint32_t row) {
    map_[size_t{row} * movie_.changedMapWidth + column] = 1;
  }
  void ClearMap();

  // The movie as open leaves it for this display mode (output size multiplied by its factors).
  Movie& MovieFor(uint32_t mode);

 private:
  size_t CrOffset() const { return size_t{stride_} * rows_; }
  size_t CbOffset() const { return CrOffset() + size_t{stride_ / 2} * (rows_ / 2); }

  uint32_t width_, height_, stride_, rows_;
  std::vector<uint8_t> planes_, alpha_, map_;
  SoundTrack track_{};  // the frame clock reads the first track's clock factor
  Movie movie_;
};

}  // namespace vexa::test
