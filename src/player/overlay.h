// What the player writes over the picture: a brief notice (a volume change, a file written), the
// information on the video being played, and the list of keys. Drawn through GDI onto the window
// after each presentation, so it shows over every blitting style (an overlay shows only where its
// key colour stands), except on DirectDraw's primary surface, the screen itself, which takes it
// into its pixels; and drawn again after every frame while it shows, as a frame's changed areas
// overwrite parts of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_buffer.h"
#include "engine/movie.h"
#include "platform/geometry.h"
#include "platform/pixel_buffer.h"

namespace vexa {

// How long a notice stays.
inline constexpr uint32_t kNoticeMilliseconds = 2000;
// White text on a box of dark gray.
inline constexpr platform::ColourRef kOverlayInk = 0xFFFFFF, kOverlayPaper = 0x202020;

class Overlay {
 public:
  // Shows text for kNoticeMilliseconds from now, in place of an earlier notice.
  void ShowNotice(std::string text);
  void ToggleInformation() { information_ = !information_; }
  void ToggleHelp() { help_ = !help_; }
  bool InformationShown() const { return information_; }
  bool HelpShown() const { return help_; }

  // Brings the window up to date for the picture of buffer: after a presentation (presented, or
  // a frame decoded since the last call), everything that shows is drawn again; otherwise only a
  // change (a notice that ran out, a toggle) is drawn. Where something was and is no more, the
  // picture is put back first.
  void Update(Movie* movie, DisplayBuffer* buffer, bool presented);

  // The rectangles (client coordinates) drawn last, for tests.
  const std::vector<platform::Rect>& Drawn() const { return drawn_; }

 private:
  struct Block {
    std::vector<std::string> lines;
    platform::Rect place;
  };
  std::vector<Block> Layout(Movie* movie, DisplayBuffer* buffer, uint32_t now);

  std::string notice_;
  uint32_t noticeEnd_ = 0;
  bool information_ = false;
  bool help_ = false;
  DisplayBuffer* buffer_ = nullptr;  // the one drawn on last
  uint32_t framesDecoded_ = 0;       // the movie's count at the last call
  std::vector<std::vector<std::string>> shown_;
  std::vector<platform::Rect> drawn_;
};

// The lines of the information display: frame number, time and duration, statistics.
std::vector<std::string> InformationLines(Movie* movie, size_t width);
// The list of keys.
const std::vector<std::string>& HelpLines();

}  // namespace vexa
