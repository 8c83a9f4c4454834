// Copy-to-buffer throughput at 1920x1080 for three destination formats, on both paths, whole
// frame and 10%, 50% and 90% of blocks changed (at random, and 50% in runs), beside libyuv
// converting the same planes; prints the ratios, and each changed-block time as a share of the
// whole-frame time, with the floor of that share for YUY2 (plain copies of the same bytes).
// The "streamed" runs go round eight frames, each with its own destination (about 90 MB in
// all), so that neither the planes nor the destination are still in the cache.
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert/copy_flags.h"
#include "engine/copy_frame.h"
#include "engine/frame_pixels.h"
#include "engine/movie.h"
#include "format/movie_file.h"
#include "random_picture.h"

namespace {

// Times CopyFrameToBuffer and libyuv on random pictures and stores each speed in the "Mpx/s"
// counter. The benchmarks take their planes, block map and destination from shared frames that are
// built on first use and kept for the whole process. RatioReporter collects the speeds under the
// benchmark names while the runs are reported, and main looks them up once all runs are over. The
// names main puts together must therefore match the registered functions and their ArgNames; a
// name that is not found only drops its lines from the summary.
constexpr uint32_t kWidth = 1920, kHeight = 1080;

struct Frame : RandomPicture {
  std::vector<uint8_t> destination;

  Frame() : RandomPicture(kWidth, kHeight) { destination.resize(size_t{kWidth} * kHeight * 4); }
  // Marks about percent of the blocks, the same ones on every call, in runs of `run` blocks
  // along the rows (1: each block on its own).
  void MarkChanged(uint32_t percent, uint32_t run) {
    std::mt19937 random(2);
    for (uint32_t i = 0; i < movie.changedMapCount; i += run) {
      const bool changed = random() % 100 < percent;
      for (uint32_t k = i; k < std::min(i + run, movie.changedMapCount); ++k) map[k] = changed;
    }
    map[0] = 0;
  }
  const uint8_t* Y() const { return planes.data(); }
  const uint8_t* Cr() const { return Y() + size_t{movie.lumaWidth} * movie.lumaHeight; }
  const uint8_t* Cb() const { return Cr() + size_t{movie.chromaWidth} * movie.chromaHeight; }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

constexpr int kStreamedFrames = 8;

Frame& StreamedFrame(int64_t i) {
  // The frames are built in place. A copied Frame would be wrong here, since its movie would still
  // point into the planes and map of the original.
  static std::vector<Frame> frames(kStreamedFrames);
  return frames[static_cast<size_t>(i % kStreamedFrames)];
}

void SetRate(benchmark::State& state) {
  // Counts whole-frame pixels even when few blocks are converted, about 2.07 million an iteration,
  // so 1 ms an iteration gives about 2074 Mpx/s. Call it after the loop, when the iteration count
  // is final.
  state.counters["Mpx/s"] = benchmark::Counter(
      double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Arguments: format code, packed (1) or plain (0), percentage of changed blocks (0: the whole
// frame), and the length of the runs they come in.
void BM_Copy(benchmark::State& state) {
  Frame& f = TheFrame();
  f.MarkChanged(static_cast<uint32_t>(state.range(2)), static_cast<uint32_t>(state.range(3)));
  const auto code = static_cast<uint32_t>(state.range(0));
  const uint32_t flags = code | (state.range(1) ? 0 : vexa::kCopyNoPacked) |
                         (state.range(2) ? 0 : vexa::kCopyWholeFrame);
  vexa::PixelBufferLayout layout;
  vexa::PixelBufferLayoutFor(f.movie, code, &layout);
  for (auto _ : state) {
    vexa::CopyFrameToBuffer(&f.movie, f.destination.data(), static_cast<int32_t>(layout.pitch),
                            layout.rows, 0, 0, flags);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
// Blocks changed one by one at random share most cache lines with unchanged ones (a block row
// of YUY2 is half a line); runs of eight blocks (128 pixels) share hardly any, as the changed
// areas of real video, which come together, do.
BENCHMARK(BM_Copy)
    ->ArgsProduct({{3, 10, 13}, {0, 1}, {0, 10, 50, 90}, {1}})
    ->ArgsProduct({{3, 10, 13}, {1}, {50}, {8}})
    ->ArgNames({"code", "packed", "changed", "run"});

// The floor of the changed-block runs of a format without arithmetic: copying the bytes that
// the changed blocks cover in a YUY2 picture converted already, run of neighbouring blocks by
// run, row by row, against copying the whole picture. Arguments: percentage of changed blocks
// (0: the whole picture) and the length of the runs they come in.
void BM_CopyFloor(benchmark::State& state) {
  Frame& f = TheFrame();
  const auto percent = static_cast<uint32_t>(state.range(0));
  f.MarkChanged(percent, static_cast<uint32_t>(state.range(1)));
  static const std::vector<uint8_t> converted(f.destination.size(), 0x80);
  const uint32_t blocks = f.movie.changedMapWidth;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> runs(kHeight / 16);  // first, blocks
  for (uint32_t band = 0; band < runs.size(); ++band) {
    const uint8_t* marks = f.map.data() + size_t{band} * blocks;
    for (uint32_t first = 0; first < blocks;) {
      uint32_t end = first;
      while (end < blocks && (percent == 0 || marks[end] != 0)) ++end;
      if (end > first) runs[band].emplace_back(first, end - first);
      first = end + 1;
    }
  }
  constexpr size_t kPitch = size_t{kWidth} * 2;
  for (auto _ : state) {
    for (uint32_t band = 0; band < runs.size(); ++band) {
      for (size_t row = 16 * size_t{band}; row < 16 * size_t{band} + 16; ++row) {
        for (const auto& [first, count] : runs[band]) {
          std::memcpy(f.destination.data() + row * kPitch + first * 32,
                      converted.data() + row * kPitch + first * 32, count * 32);
        }
      }
    }
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
BENCHMARK(BM_CopyFloor)->Args({0, 1})->Args({50, 1})->Args({50, 8})->ArgNames({"changed", "run"});

// The whole frame on the packed path, streamed.
void BM_CopyStreamed(benchmark::State& state) {
  const auto code = static_cast<uint32_t>(state.range(0));
  vexa::PixelBufferLayout layout;
  // One layout serves all eight frames because they have the same size. This call also builds them
  // before the timed loop starts.
  vexa::PixelBufferLayoutFor(StreamedFrame(0).movie, code, &layout);
  int64_t i = 0;
  for (auto _ : state) {
    Frame& f = StreamedFrame(i++);
    vexa::CopyFrameToBuffer(&f.movie, f.destination.data(), static_cast<int32_t>(layout.pitch),
                            layout.rows, 0, 0, code | vexa::kCopyWholeFrame);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
BENCHMARK(BM_CopyStreamed)->Arg(3)->Arg(10)->Arg(13)->ArgName("code");

void BM_Libyuv(benchmark::State& state) {
  // Argument 1: streamed.
  const bool streamed = state.range(1) != 0;
  int64_t i = 0;
  for (auto _ : state) {
    Frame& f = streamed ? StreamedFrame(i++) : TheFrame();
    // Takes the chroma planes to be half as wide as the luma plane, with no padding between rows.
    const int stride = static_cast<int>(f.movie.lumaWidth), chroma = stride / 2;
    switch (state.range(0)) {
      case 3:
        // libyuv expects U (Cb) before V (Cr), the reverse of their order in memory.
        libyuv::I420ToARGB(f.Y(), stride, f.Cb(), chroma, f.Cr(), chroma, f.destination.data(),
                           kWidth * 4, kWidth, kHeight);
        break;
      case 10:
        libyuv::I420ToRGB565(f.Y(), stride, f.Cb(), chroma, f.Cr(), chroma, f.destination.data(),
                             kWidth * 2, kWidth, kHeight);
        break;
      default:
        libyuv::I420ToYUY2(f.Y(), stride, f.Cb(), chroma, f.Cr(), chroma, f.destination.data(),
                           kWidth * 2, kWidth, kHeight);
    }
    benchmark::ClobberMemory();
  }
  SetRate(state);
}
BENCHMARK(BM_Libyuv)->ArgsProduct({{3, 10, 13}, {0, 1}})->ArgNames({"code", "streamed"});

// Keeps each run's rate so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the medians.
    for (const Run& run : runs) {
      const auto it = run.counters.find("Mpx/s");
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      // Runs without the counter have no rate to keep, and aggregates other than the median would
      // overwrite it.
      if (it == run.counters.end() || (aggregate && run.aggregate_name != "median")) continue;
      // For an aggregate, benchmark_name() carries a suffix such as "_median", while run_name does
      // not. Using run_name files the median under the plain name that main looks up.
      rates[aggregate ? run.run_name.str() : run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nThroughput against libyuv (frame pixels per second):\n");
  for (const char* code : {"3", "10", "13"}) {
    const auto theirs = reporter.rates.find(std::string("BM_Libyuv/code:") + code + "/streamed:0");
    const auto streamed = reporter.rates.find(std::string("BM_CopyStreamed/code:") + code);
    const auto theirsStreamed =
        reporter.rates.find(std::string("BM_Libyuv/code:") + code + "/streamed:1");
    if (streamed != reporter.rates.end() && theirsStreamed != reporter.rates.end()) {
      std::printf("code %-2s packed:1  streamed  %8.1f Mpx/s  %5.2fx libyuv (%.1f Mpx/s)\n", code,
                  streamed->second, streamed->second / theirsStreamed->second,
                  theirsStreamed->second);
    }
    if (theirs == reporter.rates.end()) continue;
    for (const char* packed : {"packed:0", "packed:1"}) {
      const std::string prefix = std::string("BM_Copy/code:") + code + "/" + packed + "/changed:";
      const auto whole = reporter.rates.find(prefix + "0/run:1");
      if (whole == reporter.rates.end()) continue;
      std::printf("code %-2s %-9s whole     %8.1f Mpx/s  %5.2fx libyuv (%.1f Mpx/s)\n", code,
                  packed, whole->second, whole->second / theirs->second, theirs->second);
      const struct {
        const char *key, *label;
      } cases[] = {{"10/run:1", "10%"},
                   {"50/run:1", "50%"},
                   {"90/run:1", "90%"},
                   {"50/run:8", "50% in runs of 8"}};
      for (const auto& changed : cases) {
        const auto ours = reporter.rates.find(prefix + changed.key);
        if (ours == reporter.rates.end()) continue;
        std::printf("code %-2s %-9s %s changed: %.2f of the whole-frame time\n", code, packed,
                    changed.label, whole->second / ours->second);
      }
    }
  }
  const auto wholeCopy = reporter.rates.find("BM_CopyFloor/changed:0/run:1");
  for (const char* run : {"1", "8"}) {
    const auto ours = reporter.rates.find(std::string("BM_CopyFloor/changed:50/run:") + run);
    if (wholeCopy == reporter.rates.end() || ours == reporter.rates.end()) continue;
    std::printf(
        "floor: copying the bytes of 50%% changed blocks (runs of %s) takes %.2f of copying "
        "the whole YUY2 frame\n",
        run, wholeCopy->second / ours->second);
  }
  benchmark::Shutdown();
  return 0;
}
