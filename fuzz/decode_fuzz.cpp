// The whole of `vexa decode` on arbitrary bytes, in memory: the input is a memory file, and the
// YUV4MPEG2, alpha and WAV outputs go to standard output, which is thrown away. Covers the
// container checks, every frame's video and sound and both writers.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "costly_videos.h"
#include "format/movie_file.h"
#include "tools/commands.h"

namespace {

int input = -1;
std::string inputPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  input = memfd_create("decode_fuzz.vxa", 0);
  inputPath = "/proc/self/fd/" + std::to_string(input);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);  // a line for every damaged frame
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexa;
  MovieHeader header;
  if (fuzzing::IsCostlyVideo(data, size, &header)) return 0;
  if (ftruncate(input, 0) != 0 || pwrite(input, data, size, 0) != static_cast<ssize_t>(size)) {
    return 0;
  }
  // One output a run, each to standard output.
  std::vector<std::vector<std::string>> runs = {{inputPath, "--y4m", "-", "-q"}};
  if (header.videoFlags & VIDEO_ALPHA) runs.push_back({inputPath, "--alpha", "-", "-q"});
  if (header.trackCount != 0) {
    runs.push_back({inputPath, "--wav", "-", "--track",
                    std::to_string(data[size - 1] % header.trackCount), "-q"});
  }
  for (const auto& arguments : runs) tools::kDecodeCommand.run(arguments);
  std::fflush(stdout);
  return 0;
}
