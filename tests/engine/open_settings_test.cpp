/*
 * Checks the settings that the next open will use: the track list is capped at eight entries and
 * falls back to one track with ID 0, and the error text is cut to fit its buffer.
 */
#include "engine/open_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace vexa {
namespace {

TEST(OpenSettings, TrackListKeepsAtMostEight) {
  const uint32_t ids[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  SetNextTracks(10, ids);
  EXPECT_EQ(GetNextOpenSettings().trackCount, 8u);
  EXPECT_EQ(GetNextOpenSettings().trackIds[7], 8u);
  // ids + 4 begins at 5, so the second ID kept is 6.
  SetNextTracks(2, ids + 4);
  EXPECT_EQ(GetNextOpenSettings().trackCount, 2u);
  EXPECT_EQ(GetNextOpenSettings().trackIds[1], 6u);
  GetNextOpenSettings().ResetTracks();
  EXPECT_EQ(GetNextOpenSettings().trackCount, 1u);
  EXPECT_EQ(GetNextOpenSettings().trackIds[0], 0u);
}

TEST(OpenSettings, ErrorTextFitsItsBuffer) {
  SetOpenError("Error opening file.");
  EXPECT_STREQ(GetOpenError(), "Error opening file.");
  SetOpenError(std::string(400, 'x').c_str());
  EXPECT_EQ(std::string(GetOpenError()), std::string(255, 'x'));
  SetOpenError(nullptr);
  EXPECT_STREQ(GetOpenError(), "");
}

}  // namespace
}  // namespace vexa
