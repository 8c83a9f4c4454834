// The player's volume: steps up and down, muting, the level handed to the sound driver in its own
// scale, and the level remembered in the profile from one run to the next.
#pragma once

#include <cstdint>
#include <string>

#include "engine/movie.h"

namespace vexa {

inline constexpr char kVolumeKey[] = "VexaVolume";
inline constexpr uint32_t kVolumeStep = 5;  // percent

class VolumeControl {
 public:
  // waveOut's volume slot takes 0..0x10000, DirectSound's 0..0x7FFF, both for the whole range.
  explicit VolumeControl(bool waveOut) : fullScale_(waveOut ? 0x10000 : 0x7FFF) {}

  // Reads the remembered level (a percent); a missing or unreadable entry counts as 100.
  void Load();
  // The level to a movie's tracks; a movie opened at full volume is left at the driver's own
  // level, so a volume never touched changes nothing.
  void Apply(Movie* movie) const;
  // Steps the level (remembering it) or switches muting, applies it, and says the notice to show.
  std::string Up(Movie* movie);
  std::string Down(Movie* movie);
  std::string ToggleMute(Movie* movie);

  uint32_t percent() const { return percent_; }
  bool muted() const { return muted_; }
  // The value given to the driver's volume slot.
  uint32_t DriverLevel() const;

 private:
  std::string Change(Movie* movie, uint32_t percent);
  std::string Notice() const;

  uint32_t fullScale_;
  uint32_t percent_ = 100;
  bool muted_ = false;
  bool changed_ = false;  // set once the level differs from the driver's own
};

}  // namespace vexa
