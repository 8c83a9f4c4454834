// Engine-wide settings that change how the next open behaves, each used by one open and then
// back to its default, and the reason the last open failed.
#pragma once

#include <cstdint>

namespace vexa {

inline constexpr uint32_t kMaxNextTracks = 8;

struct NextOpenSettings {
  int32_t rateNumerator = -1, rateDenominator = 0;  // used with MOVIE_RATE_OVERRIDE
  int32_t readBufferSize = -1;                      // used with MOVIE_READ_BUFFER_SIZE
  int32_t readSpeed = -1;                           // used with MOVIE_SIMULATED_SPEED
  uint32_t trackCount = 1;                          // used with MOVIE_TRACK_LIST
  uint32_t trackIds[kMaxNextTracks] = {};

  void ResetTracks() {
    trackCount = 1;
    trackIds[0] = 0;
  }
};

NextOpenSettings& GetNextOpenSettings();
void SetNextRate(int32_t numerator, int32_t denominator);
void SetNextReadBufferSize(int32_t bytes);
void SetNextReadSpeed(int32_t bytesPerSecond);
// Keeps at most eight identifiers.
void SetNextTracks(uint32_t count, const uint32_t* identifiers);

inline constexpr uint32_t kOpenErrorBytes = 256;
const char* GetOpenError();
// Copies text into the error, cut to fit its 256 bytes.
void SetOpenError(const char* text);

}  // namespace vexa
