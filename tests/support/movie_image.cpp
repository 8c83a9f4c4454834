/*
 * Feeds a test's tracks and frames through the encoder's ContainerWriter, then stamps the test's
 * own magic over the first four bytes. PutLE32 alters a finished image afterwards.
 */
#include "support/movie_image.h"

#include "encoder/container_writer.h"
#include "format/movie_file.h"

namespace vexa::testing {

void PutLE32(std::vector<uint8_t>* image, size_t offset, uint32_t value) {
  // A word that reaches past the end grows the image: offset 10 in a 12-byte image makes it 14
  // bytes long.
  if (image->size() < offset + 4) image->resize(offset + 4);
  StoreLE32(image->data() + offset, value);
}

std::vector<uint8_t> BuildMovieImage(const TestMovie& movie) {
  ContainerSettings settings;
  // The magic needs at least four characters, as its fourth is the revision given to the writer.
  settings.revision = movie.magic[3];
  settings.width = movie.width;
  settings.height = movie.height;
  settings.rateNumerator = movie.rateNumerator;
  settings.rateDenominator = movie.rateDenominator;
  settings.videoFlags = movie.videoFlags;
  for (const TestTrack& t : movie.tracks) settings.tracks.push_back({t.bufferSize, t.format, t.id});
  ContainerWriter writer(settings);
  std::string error;
  for (const TestFrame& frame : movie.frames) {
    // The spans only view the frame's own packets, which movie keeps alive during the call.
    std::vector<std::span<const uint8_t>> packets(frame.trackPackets.begin(),
                                                  frame.trackPackets.end());
    writer.AddFrame(packets, frame.video, frame.key, &error);
  }
  std::vector<uint8_t> image;
  writer.Finish(&image, &error);
  // Tests also build files with a magic the writer would not choose.
  std::copy(movie.magic.begin(), movie.magic.begin() + 4, image.begin());
  return image;
}

}  // namespace vexa::testing
