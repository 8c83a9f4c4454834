// How the picture fills the player's window beyond the placement the command line gives it:
// full screen on the monitor, a window the user sizes by its frame, the sizes 1x to 3x of the
// video, and smooth or nearest-sample stretching. A fitted picture keeps its shape, with black
// bars beside it.
#pragma once

#include <cstdint>

#include "display/display_buffer.h"
#include "engine/movie.h"
#include "platform/window.h"

namespace vexa {

// The profile key (in the maker's section) that makes stretching smooth: "1" on, "0" off.
inline constexpr char kSmoothScalingKey[] = "VexaSmoothScaling";
// The character that switches between smooth and nearest-sample stretching.
inline constexpr char kSmoothScalingCharacter = 'h';

// The player's state that the view reads and changes.
struct ViewSlot {
  platform::Window*& window;
  DisplayBuffer*& buffer;
  Movie*& movie;
  const uint32_t& bufferFlags;
  int32_t& videoX;
  int32_t& videoY;
  platform::Rect& statsBand;
  const bool& showStatistics;
  const bool& blackBackground;
  bool captioned;  // the window has a caption and so a frame the user may size
};

class ViewControl {
 public:
  // Reads the smooth-stretching setting from the profile.
  explicit ViewControl(const ViewSlot& slot);

  // The video's own size, before the command line stretches or doubles it.
  void SetVideoSize(uint32_t width, uint32_t height);
  // The window was placed for a new video whose picture the command line sizes to output.
  void Placed(uint32_t outputWidth, uint32_t outputHeight);
  // The closing clip replaced the video; a fitted or full-screen view fits the clip.
  void ClosingPlaced(uint32_t clipWidth, uint32_t clipHeight);

  // F toggles full screen, 1 to 3 size the window, H toggles smooth stretching; false for any
  // other character.
  bool OnChar(uintptr_t character);
  // F11 toggles full screen.
  void OnKeyDown(uintptr_t key);
  void OnDoubleClick() { ToggleFullScreen(); }
  // The client area may have a new size: the user's, which the picture is fitted to.
  void OnSize();

  bool smooth() const { return smooth_; }

 private:
  // Where the picture is: what full screen goes back to.
  struct Layout {
    uint32_t presentWidth = 0, presentHeight = 0;
    int32_t videoX = 0, videoY = 0;
    platform::Rect band;
    bool fitted = false;
  };

  void Attach(bool keepFit);
  Layout Capture() const;
  void Restore(const Layout& layout);
  void ToggleFullScreen();
  void SetScale(uint32_t factor);
  void ToggleSmooth();
  // Fits the picture to the client area, below the statistics band.
  void FitToClient();
  // Shows the picture at rect of the client area, or as near to it as the buffer can scale.
  void Present(const platform::Rect& rect, const platform::Rect& area);
  // A buffer of the given frame size that serves the stretch requirement, with the current
  // picture in it; false (the old buffer kept) when none opens.
  bool Reopen(uint32_t width, uint32_t height, uint32_t requirement);
  void Repaint();

  ViewSlot slot_;
  bool smooth_ = false;
  uint32_t videoWidth_ = 0, videoHeight_ = 0;
  uint32_t pictureWidth_ = 1, pictureHeight_ = 1;  // 1x, in the shape the picture keeps
  bool fitted_ = false;
  DisplayBuffer* attached_ = nullptr;
  platform::Rect laidOut_;  // the client area the layout was made for
  int32_t bandHeight_ = 0, bandWidth_ = 0;
  Layout windowed_;
};

}  // namespace vexa
