// Encoding speed of VideoEncoder on one core (intra-heavy, a pan and zoom over a photograph, and
// all-copy frames, at 640x480 and 1920x1080), and what the pan costs beside independent 4:2:0
// JPEGs of the same pictures at a similar PSNR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "reference_streams.h"

namespace vexa::bench {
namespace {

constexpr uint32_t kFrames = 12;

// Each run encodes the stream once, in order, from a fresh encoder.
void Encode(benchmark::State& state, Stream stream, uint32_t width, uint32_t height) {
  const std::vector<Picture> pictures = StreamPictures(stream, width, height, kFrames);
  std::vector<uint8_t> packet;
  for (auto _ : state) {
    VideoEncoder encoder(StreamSettings(stream, width, height));
    for (const Picture& p : pictures) {
      bool key;
      encoder.EncodeFrame(p.Source(), &packet, &key);
      benchmark::DoNotOptimize(packet.data());
    }
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["Mpx/s"] =
      benchmark::Counter(frames * width * height / 1e6, benchmark::Counter::kIsRate);
}

void PrintSizes() {
  std::printf("\nDefault quality beside independent JPEGs of similar PSNR:\n");
  for (const auto& [w, h] : {std::pair{640u, 480u}, {1920u, 1080u}}) {
    for (Stream s : {Stream::kPan, Stream::kIntra}) {
      const EncodedStream& stream = GetStream(s, w, h, kFrames);
      const JpegFrames jpeg = CompressAtPsnr(stream.pictures, stream.psnr);
      std::printf(
          "  %-5s %4ux%-4u Vexa %.2f dB %8zu bytes/frame; JPEG q%d %.2f dB %8zu "
          "bytes/frame; size ratio %.2f\n",
          StreamName(s), w, h, stream.psnr, stream.bytes / kFrames, jpeg.quality, jpeg.psnr,
          jpeg.bytes / kFrames,
          static_cast<double>(stream.bytes) / static_cast<double>(jpeg.bytes));
    }
  }
}

void Register() {
  for (const auto& [w, h] : {std::pair{640u, 480u}, {1920u, 1080u}}) {
    for (Stream s : {Stream::kIntra, Stream::kPan, Stream::kStill}) {
      const std::string name = std::string("Encode/") + StreamName(s) + "/" + std::to_string(w) +
                               "x" + std::to_string(h);
      benchmark::RegisterBenchmark(name.c_str(), Encode, s, w, h)->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace
}  // namespace vexa::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexa::bench::Register();
  benchmark::RunSpecifiedBenchmarks();
  vexa::bench::PrintSizes();
  benchmark::Shutdown();
  return 0;
}
