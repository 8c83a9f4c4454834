// Showing a 1920x1080 frame through each blitting style of the SDL backend: lock, convert,
// unlock and present, at its own size and stretched to 2560x1440 (the DIB section smoothly as
// well as by nearest sampling), beside the conversion alone
// into memory of the same format. Runs on an X server (Xvfb) with a screen of at least
// 2560x1440 (frames per second are 1000 / Time in ms), for instance:
//   VEXA_XVFB_SIZE=2600x1500 tests/xvfb/run_on_xvfb.sh 24 build/bench/bench/display_present
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "convert/copy_flags.h"
#include "display/display_buffer.h"
#include "display/presentation.h"
#include "display/window_placement.h"
#include "engine/copy_frame.h"
#include "engine/movie.h"
#include "platform/platform.h"
#include "random_picture.h"

namespace {

using namespace vexa;

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr uint32_t kWideWidth = 2560, kWideHeight = 1440;

// Every block of the picture counts as changed.
struct Frame : RandomPicture {
  Frame() : RandomPicture(kWidth, kHeight) { std::fill(map.begin(), map.end(), 1); }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

platform::Window* TheWindow() {
  static std::unique_ptr<platform::Window> window = [] {
    platform::WindowParams params;
    params.width = kWidth;
    params.height = kHeight;
    params.frame = platform::WindowFrame::kNone;
    params.visible = true;
    params.title = "vexa display benchmark";
    return platform::GetPlatform().windows->CreateWindow(params);
  }();
  return window.get();
}

constexpr uint32_t kCopy = kCopyWholeFrame | kCopyNeverSkip;

// Lock, convert, unlock and present, as the player shows each frame.
void Present(benchmark::State& state) {
  const uint32_t style = static_cast<uint32_t>(state.range(0));
  const bool wide = state.range(1) != 0, smooth = state.range(2) != 0;
  platform::Window* window = TheWindow();
  if (window == nullptr) return state.SkipWithError("no display");
  DisplayBuffer* buffer =
      OpenDisplayBuffer(window, kWidth, kHeight, style | (wide ? 0x44000000 : 0));
  if (buffer == nullptr) return state.SkipWithError(GetDisplayBufferError());
  SetPresentSize(buffer, wide ? kWideWidth : kWidth, wide ? kWideHeight : kHeight);
  SetSmoothScaling(buffer, smooth);
  window->Move(0, 0, static_cast<int32_t>(buffer->windowWidth),
               static_cast<int32_t>(buffer->windowHeight));
  SetDisplayBufferPosition(buffer, 0, 0);
  Movie& movie = TheFrame().movie;
  for (auto _ : state) {
    if (LockDisplayBuffer(buffer)) {
      CopyFrameToBuffer(&movie, buffer->destination, buffer->pitch, kHeight, 0, 0,
                        buffer->flags | kCopy);
      UnlockDisplayBuffer(buffer);
    }
    PresentDisplayBuffer(buffer, nullptr, 1);
  }
  state.SetLabel(GetBlitStyleName(buffer));
  CloseDisplayBuffer(buffer);
}

// The conversion alone, into memory of the format the style's buffer takes.
void ConvertOnly(benchmark::State& state) {
  const uint32_t style = static_cast<uint32_t>(state.range(0));
  platform::Window* window = TheWindow();
  if (window == nullptr) return state.SkipWithError("no display");
  DisplayBuffer* buffer = OpenDisplayBuffer(window, kWidth, kHeight, style);
  if (buffer == nullptr) return state.SkipWithError(GetDisplayBufferError());
  const uint32_t code = buffer->flags & BUFFER_FORMAT_CODE;
  state.SetLabel(GetBlitStyleName(buffer));
  CloseDisplayBuffer(buffer);
  const int32_t pitch = static_cast<int32_t>(kWidth * (code == 15  ? 1
                                                       : code == 1 ? 3
                                                       : code >= 7 ? 2
                                                                   : 4));
  std::vector<uint8_t> memory(static_cast<size_t>(pitch) * kHeight * 2);
  Movie& movie = TheFrame().movie;
  for (auto _ : state) {
    CopyFrameToBuffer(&movie, memory.data(), pitch, kHeight, 0, 0, code | kCopy);
    benchmark::DoNotOptimize(memory.data());
  }
}

void Styles(benchmark::internal::Benchmark* b, bool withScale) {
  for (int style = 1; style <= 10; ++style) {
    if (!withScale) {
      b->Args({style});
      continue;
    }
    b->Args({style, 0, 0});
    if (style != 1) b->Args({style, 1, 0});  // the screen itself does not stretch
    if (style == 2) b->Args({style, 1, 1});  // the one style that blends
  }
}

BENCHMARK(ConvertOnly)->Apply([](auto* b) { Styles(b, false); }) -> Unit(benchmark::kMillisecond);
BENCHMARK(Present)->Apply([](auto* b) { Styles(b, true); }) -> Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
