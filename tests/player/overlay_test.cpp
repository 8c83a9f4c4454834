#include "player/overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display_fixture.h"
#include "display/window_placement.h"
#include "player/text_block.h"

namespace vexa {
namespace {

using OverlayOnScreen = testing::DisplayTest;

// On the screen's own surface the box goes into the surface at the picture's place, and a whole
// redraw that a failed lock left due is still due after the box's lock and unlock.
TEST_F(OverlayOnScreen, ABoxGoesIntoTheScreenAndLeavesADueRedrawDue) {
  SetDesktop(platform::RgbLayout(32));
  WithDirectDraw();
  for (const bool due : {false, true}) {
    DisplayBuffer* buffer = Open(160, 120, kBlitPrimary);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->isPrimary);
    ASSERT_EQ(SetDisplayBufferPosition(buffer, 40, 30), 1);
    // A new buffer's first copy is whole already.
    buffer->flags = due ? buffer->flags | BUFFER_FULL_REDRAW : buffer->flags & ~BUFFER_FULL_REDRAW;
    Movie movie;
    Overlay overlay;
    const std::vector<std::string> notice = {"Volume 95%"};
    overlay.ShowNotice(notice[0]);
    overlay.Update(&movie, buffer, true);
    EXPECT_EQ((buffer->flags & BUFFER_FULL_REDRAW) != 0, due);

    const TextBlockSize size = MeasureTextBlock(notice);
    std::vector<uint8_t> expected(static_cast<size_t>(size.width) * size.height * 4);
    const platform::PixelBuffer& screen = *Sim().Screen();
    DrawTextBlock(notice, expected.data(), size.width * 4, 4,
                  platform::EncodeColour(screen.layout(), kOverlayInk),
                  platform::EncodeColour(screen.layout(), kOverlayPaper));
    // The notice stands 8 pixels inside the picture's top left corner.
    for (int32_t y = 0; y < size.height; ++y) {
      ASSERT_EQ(
          std::memcmp(screen.Row(buffer->frameScreenY + 8 + y) + 4 * (buffer->frameScreenX + 8),
                      expected.data() + static_cast<size_t>(y) * size.width * 4,
                      static_cast<size_t>(size.width) * 4),
          0)
          << "row " << y;
    }
    Close(buffer);
  }
}

}  // namespace
}  // namespace vexa
