/*
 * Steps the volume up and down, mutes it, reloads it and checks the returned text, the percentage,
 * the level for the driver and the string left in the profile. The fixture points the
 * configuration home at its own folder before a test body runs, and Stored reads the profile back
 * separately from the control under test. The order within a test matters, since a level written
 * by one control is what the next one loads.
 */
#include "player/volume_control.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/profile.h"
#include "player/maker_site.h"
#include "support/temp_folder.h"

namespace vexa {
namespace {

class VolumeControlTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1); }
  static std::string Stored() {
    char value[16];
    // The default "none" tells a key that was not written from a stored level, which is a number.
    platform::GetProfileString(kProfileSection, kVolumeKey, "none", value, sizeof(value));
    return value;
  }
  testing::TempFolder folder_;
};

TEST_F(VolumeControlTest, StepsStopAtTheEndsAndTheLevelIsRemembered) {
  VolumeControl volume(false);
  volume.Load();
  EXPECT_EQ(volume.percent(), 100u);
  EXPECT_EQ(volume.Up(nullptr), "Volume 100%");
  EXPECT_EQ(Stored(), "none");  // nothing changed, nothing written
  EXPECT_EQ(volume.Down(nullptr), "Volume 95%");
  EXPECT_EQ(Stored(), "95");
  // Nineteen of these steps take 95 down to 0; the other six must stay there and not wrap the
  // unsigned percentage.
  for (int i = 0; i < 25; ++i) volume.Down(nullptr);
  EXPECT_EQ(volume.percent(), 0u);
  EXPECT_EQ(volume.Up(nullptr), "Volume 5%");

  // Muting is not remembered, and a step ends it.
  EXPECT_EQ(volume.ToggleMute(nullptr), "Muted");
  EXPECT_EQ(volume.DriverLevel(), 0u);
  EXPECT_EQ(Stored(), "5");
  EXPECT_EQ(volume.ToggleMute(nullptr), "Volume 5%");
  volume.ToggleMute(nullptr);
  EXPECT_EQ(volume.Up(nullptr), "Volume 10%");
  EXPECT_FALSE(volume.muted());

  VolumeControl next(false);
  next.Load();
  EXPECT_EQ(next.percent(), 10u);
  EXPECT_FALSE(next.muted());
}

TEST_F(VolumeControlTest, AStoredValueOutsideZeroToHundredCountsAsFull) {
  for (const char* stored : {"0", "73", "100", "101", "-5", "abc", "7x", ""}) {
    platform::WriteProfileString(kProfileSection, kVolumeKey, stored);
    VolumeControl volume(false);
    volume.Load();
    const int value = std::atoi(stored);
    // Only text that survives the trip through a number unchanged counts: atoi makes 7 of "7x",
    // but "7" is not "7x", so 100 is expected.
    const bool good = std::string(stored) == std::to_string(value) && value >= 0 && value <= 100;
    EXPECT_EQ(volume.percent(), good ? static_cast<uint32_t>(value) : 100u) << stored;
  }
}

TEST_F(VolumeControlTest, TheDriverLevelIsInEachDriversScale) {
  const struct {
    bool waveOut;
    int downs;
    // Ten steps of 5 leave 50%: half of 0x7FFF rounds down to 0x3FFF, while half of 0x10000 is
    // exactly 0x8000.
    uint32_t level;
  } cases[] = {
      {false, 0, 0x7FFF}, {false, 10, 0x3FFF}, {false, 20, 0},
      {true, 0, 0x10000}, {true, 10, 0x8000},  {true, 20, 0},
  };
  for (const auto& c : cases) {
    // The downs are counted from 100%, so the level that the case before stored must not reach
    // Load.
    platform::WriteProfileString(kProfileSection, kVolumeKey, nullptr);
    VolumeControl volume(c.waveOut);
    volume.Load();
    for (int i = 0; i < c.downs; ++i) volume.Down(nullptr);
    EXPECT_EQ(volume.DriverLevel(), c.level) << c.waveOut << " " << c.downs;
  }
}

}  // namespace
}  // namespace vexa
