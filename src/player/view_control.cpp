#include "player/view_control.h"

#include <algorithm>
#include <cstdlib>

#include "convert/copy_flags.h"
#include "display/presentation.h"
#include "display/window_placement.h"
#include "platform/profile.h"
#include "platform/window_class.h"
#include "platform/window_messages.h"
#include "player/maker_site.h"

namespace vexa {

namespace {

using platform::Rect;

// The bits of the buffer flags that hold the blitting style.
constexpr uint32_t kStyleMask = 0x1F;

bool ReadSmoothSetting() {
  char value[8] = {};
  platform::GetProfileString(kProfileSection, kSmoothScalingKey, "0", value, sizeof(value));
  return std::atoi(value) != 0;
}

// A rectangle of the given size centred in area.
Rect Centred(int64_t width, int64_t height, const Rect& area) {
  const auto x = static_cast<int32_t>(area.left + (area.Width() - width) / 2);
  const auto y = static_cast<int32_t>(area.top + (area.Height() - height) / 2);
  return Rect{x, y, x + static_cast<int32_t>(width), y + static_cast<int32_t>(height)};
}

}  // namespace

ViewControl::ViewControl(const ViewSlot& slot) : slot_(slot), smooth_(ReadSmoothSetting()) {}

void ViewControl::SetVideoSize(uint32_t width, uint32_t height) {
  videoWidth_ = width;
  videoHeight_ = height;
}

void ViewControl::Placed(uint32_t outputWidth, uint32_t outputHeight) {
  // 1x is the video's own size; a stretch of the command line that changes the shape keeps the
  // video's height and takes the width of that shape.
  pictureWidth_ = std::max(outputWidth, 1u);
  // Both sides are at least 1, since the height divides below.
  pictureHeight_ = std::max(outputHeight, 1u);
  if (videoWidth_ != 0 && videoHeight_ != 0) {
    // Shapes are compared by cross products, which avoids rounding. For a 320x240 video, an output
    // of 640x480 has the same shape and 1x is 320x240; an output of 640x240 differs, and 1x
    // becomes 640x240.
    const uint64_t across = uint64_t{videoHeight_} * pictureWidth_ / pictureHeight_;
    pictureWidth_ = uint64_t{pictureWidth_} * videoHeight_ == uint64_t{pictureHeight_} * videoWidth_
                        ? videoWidth_
                        : static_cast<uint32_t>(std::max<uint64_t>(across, 1));
    pictureHeight_ = videoHeight_;
  }
  Attach(false);
}

// Only a picture that is fitted or full screen is fitted again for the clip; otherwise the clip
// stays where it was placed.
void ViewControl::ClosingPlaced(uint32_t clipWidth, uint32_t clipHeight) {
  DisplayBuffer* buffer = slot_.buffer;
  if (buffer == nullptr || slot_.movie == nullptr || clipWidth == 0 || clipHeight == 0) return;
  pictureWidth_ = clipWidth;
  pictureHeight_ = clipHeight;
  if ((fitted_ || slot_.window->IsFullScreen()) &&
      (buffer->frameWidth != clipWidth || buffer->frameHeight != clipHeight)) {
    // A larger buffer holds the clip in its corner: the clip alone is fitted.
    Reopen(clipWidth, clipHeight, 0);
  }
  Attach(true);
}

void ViewControl::Attach(bool keepFit) {
  // From here on keys and size messages may act on this buffer.
  attached_ = slot_.buffer;
  SetSmoothScaling(attached_, smooth_);
  slot_.window->SetResizable(slot_.captioned);
  // The band's size must be known before any fit, because FitToClient takes the band's height off
  // the picture's area.
  bandHeight_ = slot_.showStatistics ? slot_.statsBand.Height() : 0;
  bandWidth_ = slot_.showStatistics ? slot_.statsBand.right : 0;
  if (slot_.window->IsFullScreen()) {
    // A video placed during full screen has its own window layout; capturing it replaces the
    // previous video's, to which leaving full screen would otherwise return.
    windowed_ = Capture();
    FitToClient();
  } else if (keepFit && fitted_) {
    FitToClient();
  } else {
    // The given placement is kept as it is, and noting the client area stops a size message of the
    // same size from rescaling it.
    fitted_ = false;
    laidOut_ = slot_.window->ClientRect();
  }
}

ViewControl::Layout ViewControl::Capture() const {
  const DisplayBuffer* buffer = slot_.buffer;
  return Layout{buffer->presentWidth, buffer->presentHeight, slot_.videoX, slot_.videoY,
                slot_.statsBand, fitted_};
}

// Puts back the saved size and position without fitting again, so a picture that did not fill its
// window returns as it was.
void ViewControl::Restore(const Layout& layout) {
  SetPresentSize(slot_.buffer, layout.presentWidth, layout.presentHeight);
  slot_.videoX = layout.videoX;
  slot_.videoY = layout.videoY;
  slot_.statsBand = layout.band;
  fitted_ = layout.fitted;
  SetDisplayBufferPosition(slot_.buffer, slot_.videoX, slot_.videoY);
  laidOut_ = slot_.window->ClientRect();
  Repaint();
}

// False leaves the character to the caller.
bool ViewControl::OnChar(uintptr_t character) {
  switch (character) {
    case 'f':
    case 'F':
      ToggleFullScreen();
      return true;
    case '1':
    case '2':
    case '3':
      SetScale(static_cast<uint32_t>(character - '0'));
      return true;
    case kSmoothScalingCharacter:
    case kSmoothScalingCharacter - 'a' + 'A':
      ToggleSmooth();
      return true;
    default:
      return false;
  }
}

void ViewControl::OnKeyDown(uintptr_t key) {
  if (key == platform::kVkF11) ToggleFullScreen();
}

void ViewControl::OnSize() {
  platform::Window* window = slot_.window;
  if (slot_.buffer == nullptr || slot_.buffer != attached_ || window->IsFullScreen()) return;
  const Rect client = window->ClientRect();
  // An empty client area has no room to fit a picture into, so the last layout stays.
  if (client == laidOut_ || client.Empty()) return;
  FitToClient();
}

void ViewControl::ToggleFullScreen() {
  platform::Window* window = slot_.window;
  if (slot_.buffer == nullptr || slot_.buffer != attached_) return;
  if (window->IsFullScreen()) {
    if (window->SetFullScreen(false)) Restore(windowed_);
    return;
  }
  // Captured before the switch, while the slot still describes the window, but stored only on
  // success: a failed switch leaves the earlier saved layout alone.
  const Layout before = Capture();
  if (!window->SetFullScreen(true)) return;
  windowed_ = before;
  FitToClient();
}

void ViewControl::SetScale(uint32_t factor) {
  platform::Window* window = slot_.window;
  DisplayBuffer* buffer = slot_.buffer;
  if (buffer == nullptr || buffer != attached_) return;
  // The saved layout is not restored here, as the new scale replaces it.
  if (window->IsFullScreen()) window->SetFullScreen(false);
  const int64_t width = int64_t{pictureWidth_} * factor, height = int64_t{pictureHeight_} * factor;
  if (slot_.blackBackground) {
    // The window is the screen's black background: the picture alone changes its size.
    const Rect client = window->ClientRect();
    Rect area = client;
    // The limit keeps the area from turning inside out when the client is shorter than the band.
    area.top = std::min(area.bottom, bandHeight_);
    Present(Centred(width, height, area), area);
    fitted_ = true;
    laidOut_ = client;
    Repaint();
    return;
  }
  // The window never gets narrower than the statistics band needs, even when the picture at this
  // scale is.
  const int64_t outerWidth = std::max<int64_t>(width, bandWidth_) + buffer->nonClientWidth;
  const int64_t outerHeight = height + bandHeight_ + buffer->nonClientHeight;
  // Where it still fits, the window stays on the screen.
  const Rect place = window->WindowRect();
  int64_t x = place.left, y = place.top;
  // On a screen 1024 wide, a window of 648 at 900 moves to 376. The lower bound is applied last
  // and so wins for a window wider than the screen, whose right side then runs off instead of its
  // left.
  x = std::max<int64_t>(std::min<int64_t>(x, buffer->screenWidth - outerWidth), -buffer->clientOffsetX);
  y = std::max<int64_t>(std::min<int64_t>(y, buffer->screenHeight - outerHeight),
                        -buffer->clientOffsetY);
  platform::SetWindowPos(window, static_cast<int32_t>(x), static_cast<int32_t>(y),
                         static_cast<int32_t>(outerWidth), static_cast<int32_t>(outerHeight), 0);
  // The fit reads the client area the window really got, which may differ from the size asked for.
  FitToClient();
}

void ViewControl::ToggleSmooth() {
  smooth_ = !smooth_;
  SetSmoothScaling(slot_.buffer, smooth_);
  platform::WriteProfileString(kProfileSection, kSmoothScalingKey, smooth_ ? "1" : "0");
  Repaint();
}

// The band takes the full width at the top and the picture the rest: a client of 640x500 with a
// band of 20 leaves 640x480.
void ViewControl::FitToClient() {
  const Rect client = slot_.window->ClientRect();
  Rect area = client;
  if (bandHeight_ > 0) {
    slot_.statsBand = Rect{0, 0, client.right, bandHeight_};
    area.top = std::min(area.bottom, bandHeight_);
  }
  Present(FitPicture(pictureWidth_, pictureHeight_, area), area);
  fitted_ = true;
  laidOut_ = client;
  Repaint();
}

// Tries the exact size first, then a buffer reopened for that size if the style is automatic, and
// last a whole multiple of the frame. The position is set only after this, because both the buffer
// and the size shown may have changed.
void ViewControl::Present(const Rect& rect, const Rect& area) {
  DisplayBuffer* buffer = slot_.buffer;
  if (buffer == nullptr || rect.Empty()) return;
  const auto width = static_cast<uint32_t>(rect.Width()), height = static_cast<uint32_t>(rect.Height());
  Rect shown = rect;
  bool accepted = SetPresentSize(buffer, width, height) == 1;
  if (!accepted && (slot_.bufferFlags & kStyleMask) == kBlitAutomatic) {
    // The style chosen for the first size cannot scale so: choose again for this one.
    const uint32_t requirement = StretchRequirement(width, buffer->frameWidth, 0) |
                                 StretchRequirement(height, buffer->frameHeight, 4);
    accepted = Reopen(buffer->frameWidth, buffer->frameHeight, requirement) &&
               SetPresentSize(slot_.buffer, width, height) == 1;
    // Reopen closes the old buffer when it succeeds, so the local pointer must be read again
    // before any further use.
    buffer = slot_.buffer;
  }
  if (!accepted) {
    // A style the command line chose: the largest whole multiple of the frame it takes and
    // that fits, else the frame's own size.
    uint32_t factor = std::max<uint32_t>(
        1, std::min(static_cast<uint32_t>(area.Width()) / buffer->frameWidth,
                    static_cast<uint32_t>(area.Height()) / buffer->frameHeight));
    // An area of 1000x700 and a 320x240 frame start at min(3, 2) = 2 and try 640x480. An area
    // smaller than the frame starts at 1, which skips the loop.
    while (factor > 1 &&
           SetPresentSize(buffer, factor * buffer->frameWidth, factor * buffer->frameHeight) != 1) {
      --factor;
    }
    if (factor == 1) SetPresentSize(buffer, buffer->frameWidth, buffer->frameHeight);
    // The size differs from the one asked for, so the picture is centred anew; a frame larger than
    // the area gets a corner outside it.
    shown = Centred(int64_t{factor} * buffer->frameWidth, int64_t{factor} * buffer->frameHeight, area);
  }
  slot_.videoX = shown.left;
  slot_.videoY = shown.top;
  SetDisplayBufferPosition(buffer, slot_.videoX, slot_.videoY);
}

bool ViewControl::Reopen(uint32_t width, uint32_t height, uint32_t requirement) {
  // The mode a first buffer set stays; a new request is never made here.
  const uint32_t flags =
      (slot_.bufferFlags & ~(kStretchClassMask | BUFFER_MODE_CHANGE)) | requirement;
  DisplayBuffer* fresh = OpenDisplayBuffer(slot_.window, width, height, flags);
  if (fresh == nullptr) return false;
  CloseDisplayBuffer(slot_.buffer);
  slot_.buffer = attached_ = fresh;
  SetSmoothScaling(fresh, smooth_);
  // The picture shown now goes into the new buffer at once: a paused movie makes no copy,
  // and a still one presents nothing until it changes.
  if (slot_.movie != nullptr) {
    CopyFrameToDisplayBuffer(slot_.movie, fresh, kCopyWholeFrame | kCopyNeverSkip);
  }
  return true;
}

void ViewControl::Repaint() {
  // The window's paint fills the bars black and presents the whole frame.
  slot_.window->Invalidate(nullptr);
}

}  // namespace vexa
