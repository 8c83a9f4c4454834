// Decoding speed on real content: the clips bench/make_clips.sh makes (camera pans over a
// photograph at 640x480 and 1920x1080, quality 25, 50 and 75, intra-only and with the default key
// interval), each beside libjpeg-turbo decoding the same pictures as 4:2:0 JPEGs at the lowest
// quality whose luma PSNR reaches ours. Both decode to planes, alternately in one process; the
// table shows the medians of the repetitions, in the thread's processor time (on a shared
// machine the wall clock also counts the time others take).
//   real_decode [CLIP_DIR [REPETITIONS [CASES]]]   (default build/bench/clips, 7, every case)
// CASES, when given, keeps the cases whose name contains it (for example "640x480 intra").
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "format/movie_file.h"
#include "format/movie_flags.h"
#include "media/y4m.h"
#include "reference_streams.h"
#include "tools/mapped_file.h"
#include "video/video_frame.h"

namespace vexa::bench {
namespace {

// Counts only the processor time of the calling thread, so work handed to other threads would not
// show. The starting point is arbitrary: only the difference of two readings on one thread means
// anything.
double Now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Takes the list by value, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values: for 1, 2, 3, 4 the index is 2 and the result 3. The list must
// not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool ReadPictures(const std::string& path, std::vector<Picture>* pictures) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  Y4mReader reader;
  std::string error;
  const bool opened = reader.Open(file, &error);
  // One picture serves as the read buffer for the whole file; push_back stores a copy of it for
  // each frame.
  Picture p{reader.format().width, reader.format().height, {}};
  while (opened && reader.ReadFrame(p.planes, &error)) pictures->push_back(p);
  std::fclose(file);
  // The loop ends on any false from ReadFrame, so the error text is what tells a broken file from
  // one read to its end. A file without pictures fails too.
  return opened && error.empty() && !pictures->empty();
}

// A clip's video packets and a decoder for them, double-buffered as the player decodes.
class Clip {
 public:
  // Finds every frame's video packet beforehand, so that DecodeAll spends no time on parsing. One
  // frame that WalkFrame rejects makes the whole clip unusable.
  bool Open(const std::string& path) {
    std::string error;
    if (!file_.Open(path, &error) || CheckMovieImage(file_.data(), file_.size(), &image_)) {
      return false;
    }
    const MovieHeader& h = image_.header;
    const PlaneSizes sizes = ComputePlaneSizes(h.width, h.height);
    layout_ = ComputePlaneSetLayout(h.width, h.height, sizes.lumaWidth, sizes.lumaHeight);
    movieFlags_ = RevisionFlags(h);
    // Scratch that WalkFrame gets anew for each frame; only the video packet is kept.
    std::vector<TrackPacket> tracks(h.trackCount);
    for (uint32_t i = 0; i < h.frameCount; ++i) {
      const uint32_t start = image_.index.Offset(i);
      TrackPacket video;
      // A frame's length is the distance to the next offset, so the last frame needs the index to
      // answer for frameCount as well.
      if (WalkFrame(file_.data() + start, image_.index.Offset(i + 1) - start, h.trackCount,
                    tracks.data(), &video) != nullptr) {
        return false;
      }
      packets_.push_back(video);
    }
    for (auto& p : pictures_) p.assign(layout_.bytes, 0);
    map_.assign(layout_.mapBytes, 0);
    same_.assign(layout_.sameBytes, 0);
    bundles_ = std::make_unique<BundleStorage>(sizes.lumaWidth);
    return true;
  }
  uint32_t frames() const { return image_.header.frameCount; }
  // Sums the video packets alone, leaving out the rest of the file, to compare with the bare JPEG
  // images.
  size_t bytes() const {
    size_t sum = 0;
    for (const TrackPacket& p : packets_) sum += p.length;
    return sum;
  }
  // Decodes every frame; calls seen(frame, picture) after each.
  template <typename Seen>
  void DecodeAll(Seen seen) {
    const MovieHeader& h = image_.header;
    for (uint32_t i = 0; i < frames(); ++i) {
      // Decodes into the buffer that does not hold the latest picture, which the decoder gets as
      // the previous one, then swaps: with current_ 0, the frame goes to pictures_[1] and current_
      // becomes 1. current_ carries over between calls, so a repeated pass starts from the last
      // picture of the pass before, and frame 0 must not depend on it.
      const int spare = 1 - current_;
      DecodeVideoFrame(pictures_[spare].data(), pictures_[current_].data(), nullptr, nullptr,
                       map_.data(), same_.data(), h.width, h.height, layout_.luma.stride,
                       layout_.luma.rows, packets_[i].data, packets_[i].length,
                       image_.index.IsKeyFrame(i) ? 1 : 0, bundles_->buffers(), movieFlags_,
                       h.videoFlags);
      current_ = spare;
      // The picture passed on is overwritten two frames later; a callback that needs it longer
      // must copy it.
      seen(i, pictures_[current_].data());
    }
  }
  uint32_t stride() const { return layout_.luma.stride; }

 private:
  tools::MappedFile file_;
  MovieImage image_{};
  PlaneSetLayout layout_{};
  uint32_t movieFlags_ = 0;
  std::vector<TrackPacket> packets_;
  std::vector<uint8_t> pictures_[2], map_, same_;
  std::unique_ptr<BundleStorage> bundles_;
  int current_ = 0;
};

double JpegSeconds(tjhandle decompressor, const JpegFrames& jpeg, const Picture& size) {
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(size.planes[0].size()),
                                    std::vector<uint8_t>(size.planes[1].size()),
                                    std::vector<uint8_t>(size.planes[2].size())};
  unsigned char* to[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  // Chroma width rounds up, as in Picture: 640 gives 320, and 641 would give 321.
  const int w = static_cast<int>(size.width), cw = (w + 1) / 2;
  int strides[3] = {w, cw, cw};
  // The clock starts once the planes are allocated and zeroed, so that this cost is not charged to
  // the JPEG side.
  const double start = Now();
  for (const std::vector<uint8_t>& image : jpeg.images) {
    tjDecompressToYUVPlanes(decompressor, image.data(), image.size(), to, w, strides,
                            static_cast<int>(size.height), 0);
  }
  return Now() - start;
}

// Gives names such as "640x480 intra q25". The CASES argument is matched against this text, so
// changing it changes what users must type.
std::string CaseName(const char* size, const char* mode, int quality) {
  return std::string(size) + " " + mode + " q" + std::to_string(quality);
}

int Run(const std::string& directory, int repetitions, const std::string& cases) {
  std::printf("%-22s %9s %9s %5s %5s %7s %10s %10s\n", "case", "ours ms", "jpeg ms", "jq", "psnr",
              "ratio", "ours B/f", "jpeg B/f");
  tjhandle decompressor = tjInitDecompress();
  for (const char* size : {"1920x1080", "640x480"}) {
    // Checks the six names of this size first, so that its source pictures are loaded only if some
    // case will run.
    bool wanted = false;
    for (const char* mode : {"intra", "default"}) {
      for (int quality : {25, 50, 75}) {
        const std::string name = CaseName(size, mode, quality);
        wanted = wanted || name.find(cases) != std::string::npos;
      }
    }
    if (!wanted) continue;
    std::vector<Picture> pictures;
    const std::string source = directory + "/pan" + size + ".y4m";
    if (!ReadPictures(source, &pictures)) {
      std::fprintf(stderr, "real_decode: cannot read %s (run bench/make_clips.sh)\n",
                   source.c_str());
      return 1;
    }
    for (const char* mode : {"intra", "default"}) {
      for (int quality : {25, 50, 75}) {
        const std::string name = CaseName(size, mode, quality);
        if (name.find(cases) == std::string::npos) continue;
        Clip clip;
        const std::string path = directory + "/pan" + size + "-q" + std::to_string(quality) + "-" +
                                 mode + ".vxa";
        // The counts must agree because the PSNR pass below uses the clip's frame number as an
        // index into pictures.
        if (!clip.Open(path) || clip.frames() != pictures.size()) {
          std::fprintf(stderr, "real_decode: cannot use %s\n", path.c_str());
          return 1;
        }
        double psnr = 0;
        // An untimed pass that sets the quality the JPEGs must reach. It averages the decibels of
        // the frames, not their squared errors: frames at 30 and 40 dB give 35.
        clip.DecodeAll([&](uint32_t i, const uint8_t* picture) {
          const Picture& p = pictures[i];
          psnr += LumaPsnr(picture, clip.stride(), p.planes[0].data(), p.width, p.width, p.height);
        });
        psnr /= clip.frames();
        const JpegFrames jpeg = CompressAtPsnr(pictures, psnr);
        std::vector<double> ours, theirs;
        for (int r = 0; r < repetitions; ++r) {
          const double start = Now();
          // The empty callback keeps the PSNR arithmetic out of the timed passes.
          clip.DecodeAll([](uint32_t, const uint8_t*) {});
          ours.push_back(Now() - start);
          theirs.push_back(JpegSeconds(decompressor, jpeg, pictures[0]));
        }
        // Both medians are seconds for the whole clip: 0.6 s over 60 frames prints as 10 ms, and
        // 0.9 s for the JPEGs then gives a ratio of 1.5. frames is a double, so the byte counts
        // divide without truncation.
        const double frames = clip.frames(), o = Median(ours), t = Median(theirs);
        std::printf("%-22s %9.3f %9.3f %5d %5.1f %7.2f %10.0f %10.0f\n", name.c_str(),
                    1e3 * o / frames, 1e3 * t / frames, jpeg.quality, psnr, t / o,
                    clip.bytes() / frames, jpeg.bytes / frames);
        // Shows each row as soon as its case is done, even when the output goes to a pipe or file.
        std::fflush(stdout);
      }
    }
  }
  tjDestroy(decompressor);
  std::printf("\nratio: libjpeg-turbo's time over ours (above 1: ours is faster); B/f: bytes a "
              "frame\n");
  return 0;
}

}  // namespace
}  // namespace vexa::bench

int main(int argc, char** argv) {
  const std::string directory = argc > 1 ? argv[1] : "build/bench/clips";
  // atoi gives 0 for text that is not a number; raising it to 1 keeps the lists given to Median
  // from being empty.
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  return vexa::bench::Run(directory, repetitions, argc > 3 ? argv[3] : "");
}
