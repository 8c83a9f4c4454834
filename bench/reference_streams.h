// What the video benchmarks measure against: the encoded streams with their decoded pictures,
// and the same pictures as independent 4:2:0 JPEGs of similar quality.
#pragma once

#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "encoder/video_encoder.h"
#include "scenes.h"

namespace vexa::bench {

// Prepares the material that decoders are compared on and rates its quality. GetStream encodes
// generated pictures once and keeps the result for later calls, while CompressAtPsnr searches for
// the JPEG quality that matches a given PSNR. Both average LumaPsnr over the frames; it compares
// two luma planes, each with its own stride, and returns decibels, higher meaning closer.
inline double LumaPsnr(const uint8_t* a, uint32_t aStride, const uint8_t* b, uint32_t bStride,
                       uint32_t width, uint32_t height) {
  double sum = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const double d = static_cast<double>(a[size_t{y} * aStride + x]) - b[size_t{y} * bStride + x];
      sum += d * d;
    }
  }
  // The floor keeps identical planes from dividing by zero; they score about 78.1 dB.
  const double mse = std::max(sum / (static_cast<double>(width) * height), 1e-3);
  return 10 * std::log10(255.0 * 255.0 / mse);
}

// Entry i of pictures, packets and keys belongs to frame i; pictures holds what went into the
// encoder.
struct EncodedStream {
  uint32_t width, height;
  std::vector<Picture> pictures;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<bool> keys;
  PlaneSetLayout layout;
  uint32_t movieFlags, headerFlags;
  double psnr;  // mean luma PSNR of the decoded frames
  size_t bytes;
};

// The cache key is the stream and the width only, so use one height and frame count with each
// width. The returned reference stays valid as more streams are added, because std::map does not
// move its elements.
inline const EncodedStream& GetStream(Stream stream, uint32_t width, uint32_t height,
                                      uint32_t frames) {
  static std::map<std::pair<int, uint32_t>, EncodedStream> streams;
  EncodedStream& s = streams[{static_cast<int>(stream), width}];
  // Packets mark an entry as filled, since operator[] has just created an empty one for a new key.
  if (!s.packets.empty()) return s;
  s.width = width;
  s.height = height;
  s.pictures = StreamPictures(stream, width, height, frames);
  VideoEncoder encoder(StreamSettings(stream, width, height));
  double psnr = 0;
  s.bytes = 0;
  for (const Picture& p : s.pictures) {
    std::vector<uint8_t> packet;
    bool key;
    encoder.EncodeFrame(p.Source(), &packet, &key);
    s.bytes += packet.size();
    s.packets.push_back(std::move(packet));
    s.keys.push_back(key);
    // Compared right after its EncodeFrame call, while the encoder still holds this frame's
    // picture.
    psnr += LumaPsnr(encoder.picture(), encoder.layout().luma.stride, p.planes[0].data(), width,
                     width, height);
  }
  s.psnr = psnr / frames;
  s.layout = encoder.layout();
  s.movieFlags = encoder.movieFlags();
  s.headerFlags = encoder.headerFlags();
  return s;
}

// The pictures as JPEGs at the lowest quality whose mean luma PSNR reaches psnr.
struct JpegFrames {
  int quality;
  double psnr;
  size_t bytes;
  std::vector<std::vector<uint8_t>> images;
};

// Needs at least one picture, as the PSNR is averaged over them. Each trial compresses and decodes
// every picture.
inline JpegFrames CompressAtPsnr(const std::vector<Picture>& pictures, double psnr) {
  tjhandle compressor = tjInitCompress(), decompressor = tjInitDecompress();
  auto compress = [&](int quality) {
    JpegFrames j{quality, 0, 0, {}};
    for (const Picture& p : pictures) {
      const unsigned char* planes[3] = {p.planes[0].data(), p.planes[1].data(), p.planes[2].data()};
      const int cw = static_cast<int>((p.width + 1) / 2);
      int strides[3] = {static_cast<int>(p.width), cw, cw};
      // A null buffer makes turbojpeg allocate the output, which is copied into images and then
      // released with tjFree.
      unsigned char* out = nullptr;
      unsigned long size = 0;
      tjCompressFromYUVPlanes(compressor, planes, static_cast<int>(p.width), strides,
                              static_cast<int>(p.height), TJSAMP_420, &out, &size, quality, 0);
      j.images.emplace_back(out, out + size);
      j.bytes += size;
      tjFree(out);
      std::vector<uint8_t> decoded[3] = {std::vector<uint8_t>(p.planes[0].size()),
                                         std::vector<uint8_t>(p.planes[1].size()),
                                         std::vector<uint8_t>(p.planes[2].size())};
      unsigned char* to[3] = {decoded[0].data(), decoded[1].data(), decoded[2].data()};
      tjDecompressToYUVPlanes(decompressor, j.images.back().data(), size, to,
                              static_cast<int>(p.width), strides, static_cast<int>(p.height), 0);
      j.psnr +=
          LumaPsnr(decoded[0].data(), p.width, p.planes[0].data(), p.width, p.width, p.height);
    }
    j.psnr /= pictures.size();
    return j;
  };
  // Bisection, relying on PSNR rising with quality, takes at most seven trials. If 60 is the
  // lowest that suffices, it tries 50, 75, 63, 57, 60 and 59. If none of the trials reaches psnr,
  // it ends at 100, and the result may fall short.
  int low = 1, high = 100;
  while (low < high) {
    const int mid = (low + high) / 2;
    if (compress(mid).psnr >= psnr) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  // The trials keep only their PSNR, so the chosen quality is compressed once more for its images.
  JpegFrames result = compress(low);
  tjDestroy(compressor);
  tjDestroy(decompressor);
  return result;
}

}  // namespace vexa::bench
