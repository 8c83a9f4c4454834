#include "display/window_placement.h"

#include "display/direct_draw_surfaces.h"

namespace vexa {

namespace {

// The frame kept wholly on the screen, for a style that writes into the screen itself.
int32_t KeptOnScreen(int32_t position, uint32_t frame, int32_t screen) {
  if (position + static_cast<int32_t>(frame) > screen)
    position = screen - static_cast<int32_t>(frame);
  return position < 0 ? 0 : position;
}

// Raised to the next multiple of step (also below 0).
int32_t RaisedTo(int32_t value, int32_t step) {
  const int32_t remainder = ((value % step) + step) % step;
  return remainder == 0 ? value : value + (step - remainder);
}

}  // namespace

void AlignWindowPosition(DisplayBuffer* buffer, int32_t* x, int32_t* y) {
  if (buffer == nullptr) return;
  const bool primary = buffer->style == kBlitPrimary;
  if (x != nullptr) {
    int32_t column = *x + buffer->clientOffsetX;
    if (primary) column = KeptOnScreen(column, buffer->frameWidth, buffer->screenWidth);
    // Frame rows start on an 8-byte boundary of the screen.
    switch (buffer->displayBits / 8) {
      case 4:
        column = RaisedTo(column, 2);
        break;
      case 3:
        column = RaisedTo(column, 8);
        break;
      case 2:
        column = RaisedTo(column, 4);
        break;
      default:
        break;
    }
    *x = column - buffer->clientOffsetX;
  }
  if (y != nullptr) {
    int32_t row = *y + buffer->clientOffsetY;
    if (primary) row = KeptOnScreen(row, buffer->frameHeight, buffer->screenHeight);
    *y = row - buffer->clientOffsetY;
  }
}

int SetDisplayBufferPosition(DisplayBuffer* buffer, int32_t x, int32_t y) {
  if (buffer == nullptr) return 0;
  const platform::Point origin = buffer->window->ClientOrigin();
  buffer->frameScreenX = origin.x + x;
  buffer->frameScreenY = origin.y + y;
  buffer->frameClientX = x;
  buffer->frameClientY = y;
  buffer->flags |= BUFFER_FULL_REDRAW;
  RefreshOverlay(buffer, 0);
  return 1;
}

}  // namespace vexa
