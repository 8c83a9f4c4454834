// The GDI side of a display buffer and the step that puts a frame on the window: the DIB
// section, the presentation size and its scaling test, and the presentation of every style.
#pragma once

#include <cstdint>

#include "display/display_buffer.h"
#include "engine/changed_rects.h"
#include "engine/movie.h"

namespace vexa {

struct DibObjects {
  platform::DeviceContext* memoryDc;
  platform::BitmapInfo* info;
  platform::GdiBitmap* bitmap;
  platform::GdiBitmap* replaced;
  uint8_t* bits;
  int32_t pitch;
  int32_t formatCode;
};

// A top-down DIB section of the display's depth, selected into a memory context; false when
// any step fails, with nothing left allocated.
bool CreateDib(platform::Window* window, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
               DibObjects* dib);
void DestroyDib(DisplayBuffer* buffer);

// The StretchClass bits a presentation of size present needs for a frame of size frame, for
// the horizontal (shift 0) or the vertical direction (shift 4).
uint32_t StretchRequirement(uint32_t present, uint32_t frame, int shift);

// 1 when both directions were accepted (0 for the screen's size), 0 otherwise.
int SetPresentSize(DisplayBuffer* buffer, uint32_t width, uint32_t height);
// Copies the movie's picture into the buffer, locked for the copy, with the buffer's own flags
// and extra; false when the buffer cannot be locked.
bool CopyFrameToDisplayBuffer(Movie* movie, DisplayBuffer* buffer, uint32_t extra);
// Presents the rectangles (in frame pixels), or the whole frame once for a null list.
void PresentDisplayBuffer(DisplayBuffer* buffer, const ChangedRect* rects, int count);

// Smooth (blending) or nearest-sample stretching of the DIB section; the DirectDraw styles
// always sample the nearest pixel. A smooth picture's pixels depend on their neighbours, so a
// stretching presentation then shows the whole frame each time.
void SetSmoothScaling(DisplayBuffer* buffer, bool smooth);

// The largest rectangle of a picture's shape (width x height) inside area, centred in it.
platform::Rect FitPicture(uint32_t width, uint32_t height, const platform::Rect& area);

}  // namespace vexa
