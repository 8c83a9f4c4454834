/*
 * Keeps the values for the next open and the last error text in plain statics, with no lock around
 * them. What a setter stores stays until something overwrites it.
 */
#include "engine/open_settings.h"

#include <algorithm>
#include <cstring>

namespace vexa {

namespace {

NextOpenSettings settings;
char openError[kOpenErrorBytes];

}  // namespace

NextOpenSettings& GetNextOpenSettings() {
  return settings;
}

void SetNextRate(int32_t numerator, int32_t denominator) {
  settings.rateNumerator = numerator;
  settings.rateDenominator = denominator;
}

void SetNextReadBufferSize(int32_t bytes) {
  settings.readBufferSize = bytes;
}

void SetNextReadSpeed(int32_t bytesPerSecond) {
  settings.readSpeed = bytesPerSecond;
}

void SetNextTracks(uint32_t count, const uint32_t* identifiers) {
  settings.trackCount = std::min(count, kMaxNextTracks);
  std::copy(identifiers, identifiers + settings.trackCount, settings.trackIds);
}

const char* GetOpenError() {
  return openError;
}

void SetOpenError(const char* text) {
  // strncpy writes no terminator when the text fills the length it is given, so the last byte is
  // set separately.
  std::strncpy(openError, text ? text : "", kOpenErrorBytes - 1);
  openError[kOpenErrorBytes - 1] = '\0';
}

}  // namespace vexa
