// Movies opened on the simulated clock, with sound through the simulated driver, closed again at
// the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame_cycle.h"
#include "engine/movie_open.h"
#include "platform/milliseconds.h"
#include "platform/sim/sim_backend.h"
#include "sound/driver_choice.h"
#include "sound/sim_sound_driver.h"
#include "support/engine_movies.h"

namespace vexa::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SelectSoundDriver(SimSoundDriverProvider, &platform::sim::Clock());
    // The engine's clock reads 0 only at its first use, which means "not set" to the movie.
    ReadMilliseconds();
    Advance(1000);
  }
  void TearDown() override {
    for (Movie* movie : movies_) CloseMovie(movie);
  }

  static void Advance(uint32_t ms) { platform::sim::Clock().AdvanceMilliseconds(ms); }

  Movie* Open(const void* source, uint32_t flags) {
    Movie* movie = OpenMovie(source, flags);
    if (movie != nullptr) movies_.push_back(movie);
    return movie;
  }
  Movie* OpenImage(const std::vector<uint8_t>& image, uint32_t flags = 0) {
    return Open(image.data(), flags | MOVIE_SOURCE_MEMORY);
  }
  void Close(Movie* movie) {
    std::erase(movies_, movie);
    CloseMovie(movie);
  }

  // The luma of the newest picture's first sample.
  static uint8_t ShownLuma(const Movie* movie) {
    return movie->pictureBuffers[movie->currentPicture][0];
  }

 private:
  std::vector<Movie*> movies_;
};

}  // namespace vexa::testing
