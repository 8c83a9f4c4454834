// A decoded picture of random samples held as a movie holds it, for the benchmarks that
// convert or show frames without decoding them.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "engine/movie.h"
#include "format/movie_file.h"

struct RandomPicture {
  std::vector<uint8_t> planes, map;
  vexa::Movie movie;

  // Every block starts unchanged.
  RandomPicture(uint32_t width, uint32_t height) {
    movie.width = movie.decodedWidth = width;
    movie.height = movie.decodedHeight = height;
    const vexa::PlaneSizes sizes = vexa::ComputePlaneSizes(width, height);
    movie.chromaWidth = sizes.chromaWidth;
    movie.chromaHeight = sizes.chromaHeight;
    movie.lumaWidth = sizes.lumaWidth;
    movie.lumaHeight = sizes.lumaHeight;
    planes.resize(size_t{movie.lumaWidth} * movie.lumaHeight * 3 / 2);
    std::mt19937 random(1);
    for (auto& s : planes) s = static_cast<uint8_t>(random());
    movie.pictureBuffers[0] = movie.pictureBuffers[1] = planes.data();
    movie.changedMapWidth = movie.lumaWidth / 16;
    movie.changedMapCount = movie.changedMapWidth * (movie.lumaHeight / 16);
    map.assign(movie.changedMapCount + 16, 0);
    movie.changedMap = map.data();
  }
};
