// Stretching a 1280x720 picture to a 1920x1080 screen as a full-screen presentation does, by
// nearest sampling and by blending (smooth), at 32 and 16 bits per pixel. Frames per second
// of the stretch alone are 1000 / Time in ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/pixel_buffer.h"

namespace {

using namespace vexa::platform;

void Stretch(benchmark::State& state) {
  const bool smooth = state.range(0) != 0;
  const PixelLayout layout = RgbLayout(static_cast<uint32_t>(state.range(1)));
  PixelBuffer from, to;
  from.Reset(1280, 720, layout);
  to.Reset(1920, 1080, layout);
  uint32_t seed = 1;
  for (int32_t y = 0; y < from.height(); ++y) {
    for (int32_t x = 0; x < from.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      from.Write(x, y, seed >> 8);
    }
  }
  for (auto _ : state) {
    const Rect written = smooth ? SmoothStretchCopy(to, to.Bounds(), from, from.Bounds(), to.Bounds())
                                : StretchCopy(to, to.Bounds(), from, from.Bounds(), to.Bounds());
    benchmark::DoNotOptimize(written);
  }
  state.SetLabel(smooth ? "smooth" : "nearest");
}

BENCHMARK(Stretch)
    ->ArgsProduct({{0, 1}, {32, 16}})
    ->ArgNames({"smooth", "bits"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
