/*
 * Holds the volume as a percent, remembers it in the profile and hands it to a movie's tracks in
 * the driver's scale. Up and Down go through Change, which ends muting, saves a level that differs
 * and applies it. Muting leaves the percent alone and is not saved, so unmuting brings the old
 * level back.
 */
#include "player/volume_control.h"

#include <cstdlib>

#include "engine/movie_sound.h"
#include "platform/profile.h"
#include "player/maker_site.h"

namespace vexa {

void VolumeControl::Load() {
  char value[16];
  platform::GetProfileString(kProfileSection, kVolumeKey, "100", value, sizeof(value));
  char* end = nullptr;
  const long percent = std::strtol(value, &end, 10);
  percent_ = end != value && *end == '\0' && percent >= 0 && percent <= 100
                 ? static_cast<uint32_t>(percent)
                 : 100;
  changed_ = percent_ != 100;
}

uint32_t VolumeControl::DriverLevel() const {
  // With a full scale of 0x7FFF (32767), 55 percent gives 18021, rounded down.
  return muted_ ? 0 : static_cast<uint32_t>(uint64_t{fullScale_} * percent_ / 100);
}

void VolumeControl::Apply(Movie* movie) const {
  if (movie != nullptr && changed_) SetSoundVolume(movie, DriverLevel());
}

std::string VolumeControl::Change(Movie* movie, uint32_t percent) {
  muted_ = false;
  changed_ = true;
  if (percent != percent_) {
    percent_ = percent;
    platform::WriteProfileString(kProfileSection, kVolumeKey, std::to_string(percent_).c_str());
  }
  Apply(movie);
  return Notice();
}

std::string VolumeControl::Up(Movie* movie) {
  return Change(movie, percent_ + kVolumeStep > 100 ? 100 : percent_ + kVolumeStep);
}

std::string VolumeControl::Down(Movie* movie) {
  // The percent is unsigned: 3 must become 0 here, since 3 - 5 would wrap.
  return Change(movie, percent_ < kVolumeStep ? 0 : percent_ - kVolumeStep);
}

std::string VolumeControl::ToggleMute(Movie* movie) {
  muted_ = !muted_;
  changed_ = true;
  Apply(movie);
  return Notice();
}

std::string VolumeControl::Notice() const {
  return muted_ ? "Muted" : "Volume " + std::to_string(percent_) + "%";
}

}  // namespace vexa
