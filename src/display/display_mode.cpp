/*
 * Applies a recorded resolution and depth request to the display and counts the users of the mode.
 * RequestDisplayMode stores the request in the shared state; the GDI path or the DirectDraw
 * sequence then walks NextDepth's candidates and accepts one only when the measured depth matches.
 * The GDI path also clears the request and takes a reference, which ReleaseDisplayMode gives back,
 * restoring a changed mode at the last one.
 */
#include "display/display_mode.h"

#include "display/display_state.h"

namespace vexa {

using platform::GetPlatform;

void RequestDisplayMode(int32_t width, int32_t height, uint32_t depthCode) {
  DisplayState& s = State();
  s.requestWidth = width;
  s.requestHeight = height;
  s.requestDepthCode = depthCode;
}

bool ModeRequestComplete() {
  const DisplayState& s = State();
  return s.requestWidth != 0 && s.requestHeight != 0 && s.requestDepthCode != 0;
}

void ClearModeRequest() {
  RequestDisplayMode(0, 0, 0);
}

// Keeps no state: the loops feed each result back as current. Code 1 runs 1, 16, 32, 24 with last
// set on 24; a plain depth is its own only candidate.
uint32_t NextDepth(uint32_t depthCode, uint32_t current, bool* last) {
  *last = false;
  switch (depthCode) {
    case kDepthAtLeastHighColour:
      if (current == 16) return 32;
      if (current == 32) {
        *last = true;
        return 24;
      }
      return 16;
    case kDepthTryTrueColour:
      if (current == 32) return 24;
      if (current == 24) {
        *last = true;
        return 16;
      }
      return 32;
    case kDepthTrueColourOnly:
      if (current == 32) {
        *last = true;
        return 24;
      }
      return 32;
    default:
      *last = true;
      return depthCode;
  }
}

int ChangeDisplayModeGdi(platform::Window* window, uint32_t change) {
  DisplayState& s = State();
  if (s.directDrawReferences > 0) return 0;
  platform::Gdi& gdi = *GetPlatform().gdi;
  if (change != 0 && ModeRequestComplete()) {
    platform::DisplayMode mode;
    mode.pels_width = static_cast<uint32_t>(s.requestWidth);
    mode.pels_height = static_cast<uint32_t>(s.requestHeight);
    uint32_t depth = s.requestDepthCode;
    bool last = false, done = false;
    while (!done && !last) {
      depth = NextDepth(s.requestDepthCode, depth, &last);
      mode.fields = platform::DM_BITSPERPEL | platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT;
      mode.bits_per_pel = depth;
      if (gdi.ChangeDisplaySettings(&mode, platform::CDS_FULLSCREEN) ==
          platform::DISP_CHANGE_SUCCESSFUL) {
        s.modeChanged = true;
        done = MeasureDisplayBits(window) == depth;
        // The call succeeded but the display did not reach the depth, so the mode is put back
        // before the next candidate.
        if (!done) gdi.ChangeDisplaySettings(nullptr, platform::CDS_FULLSCREEN);
      }
    }
    // No depth worked, so the size alone is asked for and the depth is left as it is.
    if (!done) {
      mode.fields = platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT;
      if (gdi.ChangeDisplaySettings(&mode, platform::CDS_FULLSCREEN) ==
          platform::DISP_CHANGE_SUCCESSFUL) {
        s.modeChanged = true;
      }
    }
    ClearModeRequest();
  }
  s.screenWidth = gdi.GetSystemMetrics(platform::SM_CXSCREEN);
  s.screenHeight = gdi.GetSystemMetrics(platform::SM_CYSCREEN);
  s.bitsPerPixel = MeasureDisplayBits(window);
  s.bytesPerPixel = s.bitsPerPixel / 8;
  ++s.modeReferences;
  return 1;
}

void ReleaseDisplayMode() {
  DisplayState& s = State();
  // A call without a reference is ignored, and a mode that was not changed is not restored.
  if (s.modeReferences <= 0 || --s.modeReferences > 0 || !s.modeChanged) return;
  s.modeChanged = false;
  GetPlatform().gdi->ChangeDisplaySettings(nullptr, platform::CDS_FULLSCREEN);
}

void RunDirectDrawDepthSequence(platform::DirectDraw* directDraw, platform::Window* window) {
  DisplayState& s = State();
  uint32_t depth = s.requestDepthCode;
  bool last = false;
  // last is set before the final candidate is tried, so that one still gets its turn.
  while (!last) {
    depth = NextDepth(s.requestDepthCode, depth, &last);
    if (directDraw->SetDisplayMode(static_cast<uint32_t>(s.requestWidth),
                                   static_cast<uint32_t>(s.requestHeight),
                                   depth) == platform::DD_OK &&
        MeasureDisplayBits(window) == depth) {
      return;
    }
  }
}

}  // namespace vexa
