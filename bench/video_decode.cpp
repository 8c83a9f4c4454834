// Decoding speed of DecodeVideoFrame on encoder output (intra-heavy, a pan and zoom over a
// photograph, and all-copy frames, at 640x480 and 1920x1080), beside libjpeg-turbo decoding the
// same pictures as 4:2:0 JPEGs of similar PSNR and memcpy of the same plane bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "reference_streams.h"
#include "video/frame_decoder.h"

namespace vexa::bench {
namespace {

// Packets, key flags and JPEG images are all indexed by frame number, so the loops below must keep
// that number between 0 and 11.
constexpr uint32_t kFrames = 12;

// Assumes one iteration handles one picture. The library divides each counter by the measured
// time: at 1920x1080 an iteration is 2.0736 Mpx, so 100 a second show as 207.36 Mpx/s.
void SetRates(benchmark::State& state, uint32_t width, uint32_t height) {
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

// One decoder lives through the whole run, because a frame may copy from the picture decoded
// before it. The packets therefore go in stream order, and building the stream and the decoder
// stays outside the timed loop.
void Decode(benchmark::State& state, Stream stream, uint32_t width, uint32_t height) {
  const EncodedStream& s = GetStream(stream, width, height, kFrames);
  FrameDecoder decoder(width, height, s.layout.luma.stride, s.layout.luma.rows, false);
  // The all-copy frames are those after the first.
  const uint32_t first = stream == Stream::kStill ? 1 : 0;
  uint32_t frame = first;
  for (auto _ : state) {
    decoder.Decode(s.packets[frame].data(), static_cast<uint32_t>(s.packets[frame].size()),
                   s.keys[frame], s.movieFlags, s.headerFlags);
    // Wraps to first rather than to 0: a still stream runs 1, 2 ... 11, 1, so its opening packet
    // is never timed, while the others run 0 ... 11, 0.
    frame = frame + 1 < kFrames ? frame + 1 : first;
    benchmark::DoNotOptimize(decoder.pictures[decoder.current].data());
  }
  state.counters["psnr"] = s.psnr;
  state.counters["bytes/frame"] = static_cast<double>(s.bytes) / kFrames;
  SetRates(state, width, height);
}

// The pictures are recompressed to the stream's PSNR before timing starts. Decoding stops at
// planes, with no conversion to RGB, so that the work compares with Decode.
void Jpeg(benchmark::State& state, Stream stream, uint32_t width, uint32_t height) {
  const EncodedStream& s = GetStream(stream, width, height, kFrames);
  const JpegFrames jpeg = CompressAtPsnr(s.pictures, s.psnr);
  tjhandle decompressor = tjInitDecompress();
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(s.pictures[0].planes[0].size()),
                                    std::vector<uint8_t>(s.pictures[0].planes[1].size()),
                                    std::vector<uint8_t>(s.pictures[0].planes[2].size())};
  unsigned char* to[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  // Chroma strides round up, so a width of 641 would need 321 bytes a row; 640 needs 320.
  int strides[3] = {static_cast<int>(width), static_cast<int>((width + 1) / 2),
                    static_cast<int>((width + 1) / 2)};
  uint32_t frame = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& image = jpeg.images[frame];
    tjDecompressToYUVPlanes(decompressor, image.data(), image.size(), to, static_cast<int>(width),
                            strides, static_cast<int>(height), 0);
    frame = (frame + 1) % kFrames;
    benchmark::DoNotOptimize(planes[0].data());
  }
  tjDestroy(decompressor);
  state.counters["psnr"] = jpeg.psnr;
  state.counters["quality"] = jpeg.quality;
  state.counters["bytes/frame"] = static_cast<double>(jpeg.bytes) / kFrames;
  SetRates(state, width, height);
}

// The stream serves only for its layout: each iteration copies as many bytes as one picture's
// planes take.
void Memcpy(benchmark::State& state, Stream stream, uint32_t width, uint32_t height) {
  const EncodedStream& s = GetStream(stream, width, height, kFrames);
  std::vector<uint8_t> from(s.layout.bytes, 1), to(s.layout.bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    // Makes the compiler assume that the copied bytes are read, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  SetRates(state, width, height);
}

// Keeps each run's megapixels per second and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Stores the rates, then hands the runs on so that the usual table still prints. A later run of
  // the same name replaces the earlier rate.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("Mpx/s");
      if (found != run.counters.end()) rates_[run.benchmark_name()] = found->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Call after the benchmarks have run, since the rates are gathered by ReportRuns. Above 1,
  // Decode is the faster.
  void PrintRatios() const {
    std::printf("\nRatios of megapixels per second:\n");
    for (const auto& [name, rate] : rates_) {
      if (name.rfind("Decode/", 0) != 0) continue;
      // Cuts the seven characters of "Decode/"; what is left is the part of the name that the
      // partner shares.
      const std::string rest = name.substr(7);
      for (const char* other : {"Jpeg/", "Memcpy/"}) {
        const auto found = rates_.find(other + rest);
        // A partner may be absent, as Jpeg is for the still streams or when a filter left it out;
        // then no ratio is printed.
        if (found != rates_.end()) {
          std::printf("  %-22s Vexa / %-7s %.2f\n", rest.c_str(),
                      std::string(other, std::strlen(other) - 1).c_str(), rate / found->second);
        }
      }
    }
  }

 private:
  std::map<std::string, double> rates_;
};

// PrintRatios pairs runs by name, so a partner must carry the same stream and size after its
// prefix. Still frames are set against memcpy because they only copy.
void Register() {
  for (const auto& [w, h] : {std::pair{640u, 480u}, {1920u, 1080u}}) {
    for (Stream s : {Stream::kIntra, Stream::kPan, Stream::kStill}) {
      const std::string size = std::to_string(w) + "x" + std::to_string(h);
      const std::string name = std::string(StreamName(s)) + "/" + size;
      benchmark::RegisterBenchmark(("Decode/" + name).c_str(), Decode, s, w, h)
          ->Unit(benchmark::kMillisecond);
      if (s != Stream::kStill) {
        benchmark::RegisterBenchmark(("Jpeg/" + name).c_str(), Jpeg, s, w, h)
            ->Unit(benchmark::kMillisecond);
      } else {
        benchmark::RegisterBenchmark(("Memcpy/" + name).c_str(), Memcpy, s, w, h)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace
}  // namespace vexa::bench

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv, and has to come before the run that obeys them.
  benchmark::Initialize(&argc, argv);
  vexa::bench::Register();
  vexa::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
