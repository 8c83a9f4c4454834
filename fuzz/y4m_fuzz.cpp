// Feeds arbitrary bytes to the YUV4MPEG2 reader as a file and reads every frame it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/y4m.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  vexa::Y4mReader reader;
  std::string error;
  if (reader.Open(file, &error)) {
    // A forged size may ask for planes larger than the input; the reader must refuse them
    // without reading past what there is.
    std::vector<uint8_t> planes[3];
    for (int frames = 0; frames < 64 && reader.ReadFrame(planes, &error);) ++frames;
  }
  std::fclose(file);
  return 0;
}
