// What every display buffer of the process shares: the DirectDraw object and its primary
// surface, the display's measures, the mode request and the reference counts. Used from the
// player's thread only.
#pragma once

#include <cstdint>

#include "platform/cursor.h"
#include "platform/direct_draw.h"
#include "platform/platform.h"

namespace vexa {

enum class LibraryState { kNotLoaded, kLoaded, kFailed };

struct DisplayState {
  // DirectDraw.
  LibraryState library = LibraryState::kNotLoaded;
  uintptr_t libraryHandle = 0;
  platform::DirectDrawCreateFunction directDrawCreate = nullptr;
  platform::DirectDraw* directDraw = nullptr;
  platform::DirectDrawSurface* primary = nullptr;
  int directDrawReferences = 0;
  uint32_t overlayCaps = 0, blitCaps = 0;
  uint32_t overlayKeyColour = 0;
  // The display, as last measured (0: not yet).
  uint32_t bytesPerPixel = 0, bitsPerPixel = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  // The display-mode request and the GDI mode change.
  int32_t requestWidth = 0, requestHeight = 0;
  uint32_t requestDepthCode = 0;
  bool modeChanged = false;
  int modeReferences = 0;
  // The system cursor's size, read on first use.
  int32_t cursorWidth = 0, cursorHeight = 0;
  // The last cursor probe.
  bool probeValid = false;
  platform::CursorHandle probeCursor = 0;
  void* probeAddress = nullptr;
  uint32_t probeBits = 0;
  int probeResult = 0;
};

DisplayState& State();
// Forgets all of it, as a new process would start; only with no buffer open (tests).
void ResetDisplayState();

// The error text of the last failed open.
void SetDisplayBufferError(const char* text);
void ClearDisplayBufferError();
bool DisplayBufferErrorEmpty();

// The window's display depth: planes times bits per pixel of its device context.
uint32_t MeasureDisplayBits(platform::Window* window);

}  // namespace vexa
