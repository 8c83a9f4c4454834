/*
 * Turns source pictures into video packets, coding planes against the reconstruction of the
 * previous frame. The constructor fixes the buffer layout and turns quality into quantiser tables
 * and rate-distortion weights. For a frame, the source is padded to the decoded size, the planes
 * are coded into the spare one of two picture buffers, and their bitstreams are joined in packet
 * order. The buffers swap roles only once the packet is complete, so frames must be given in
 * display order, one call after another.
 */
#include "encoder/video_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "encoder/forward_transform.h"
#include "format/movie_file.h"
#include "format/movie_flags.h"

namespace vexa {

namespace {

// Planes of a video packet: alpha, Y, first and second chroma.
enum Plane { kAlphaPlane, kLumaPlane, kFirstChroma, kSecondChroma, kPlaneCount };

// Luma blocks that read no reference, above which a frame is taken as a scene cut and coded
// as a key frame.
constexpr double kSceneCut = 0.7;

// Copies width x height samples into the plane and repeats the last column and row over the
// rest of the decoded area.
void LoadPlane(const uint8_t* from, uint32_t fromStride, uint32_t width, uint32_t height,
               uint8_t* to, const PlaneGeometry& g) {
  // Rows past the picture reuse row height - 1, and the 64-bit products keep large offsets from
  // wrapping. Width and height must be at least 1 and no larger than the plane's, or the row index
  // and the memset length would wrap.
  for (uint32_t y = 0; y < g.height; ++y) {
    const uint8_t* row = from + std::min(y, height - 1) * uint64_t{fromStride};
    uint8_t* out = to + y * uint64_t{g.stride};
    std::memcpy(out, row, width);
    std::memset(out + width, row[width - 1], g.width - width);
  }
}

void AddStats(const PlaneStats& plane, VideoStats* stats) {
  for (int t = 0; t < 10; ++t) {
    stats->types[t] += plane.types[t];
    stats->subtypes[t] += plane.subtypes[t];
  }
  stats->bits.trees += plane.bits.trees;
  stats->bits.blocks += plane.bits.blocks;
  for (uint32_t b = 0; b < kBundleCount; ++b) stats->bits.bundles[b] += plane.bits.bundles[b];
}

}  // namespace

VideoEncoder::VideoEncoder(const VideoEncoderSettings& settings) : settings_(settings) {
  const PlaneSizes sizes = ComputePlaneSizes(settings.width, settings.height);
  layout_ =
      ComputePlaneSetLayout(settings.width, settings.height, sizes.lumaWidth, sizes.lumaHeight);
  const uint64_t lumaBytes = uint64_t{layout_.luma.stride} * layout_.luma.rows;
  source_.assign(layout_.bytes, 0);
  for (int i = 0; i < 2; ++i) {
    pictures_[i].assign(layout_.bytes, 0);
    // Without alpha these stay empty, so EncodePlanes must not code the alpha plane then.
    if (settings.alpha) alphas_[i].assign(lumaBytes, 0);
  }
  if (settings.alpha) sourceAlpha_.assign(lumaBytes, 0);
  for (int p = 0; p < kPlaneCount; ++p) {
    planes_[p] = std::make_unique<PlaneEncoder>(p < kFirstChroma ? layout_.luma : layout_.chroma);
  }
  // Quality picks the base quantiser table; the rate-distortion trade follows its step. The
  // chroma planes take the next coarser table: the eye sees most of a picture in its luma.
  const uint32_t quality = std::clamp<uint32_t>(settings.quality, 1, 100);
  // Maps quality 100 to table 0 and quality 1 to table 15. Quality 50 gives 50 * 15 / 99 = 7.58,
  // so luma takes table 8 and chroma 9; at the coarse end both stop at 15.
  const auto base = static_cast<uint32_t>(std::lround((100.0 - quality) * 15 / 99));
  for (uint32_t k = 0; k < 2; ++k) {
    quantiser_[k] = std::min<uint32_t>(base + k, 15);
    const double step = QuantSteps(true, quantiser_[k])[0];
    // Squared error grows with the square of the step, so the weight of a bit does too: a step
    // twice as large makes lambda four times as large.
    lambda_[k] = 0.35 * step * step;
  }
}

uint32_t VideoEncoder::headerFlags() const {
  return (settings_.gray ? VIDEO_GRAYSCALE : 0) | (settings_.alpha ? VIDEO_ALPHA : 0);
}

uint32_t VideoEncoder::movieFlags() const {
  return RevisionFlagsOf(settings_.revision) | (settings_.gray ? MOVIE_GRAYSCALE : 0) |
         (settings_.alpha ? MOVIE_ALPHA : 0);
}

void VideoEncoder::LoadSource(const SourcePicture& picture) {
  const uint32_t w = settings_.width, h = settings_.height;
  LoadPlane(picture.planes[0], picture.strides[0], w, h, source_.data(), layout_.luma);
  if (!settings_.gray) {
    // The first chroma plane is Cr, except in the revisions whose players exchange them.
    const bool firstIsCb = settings_.revision < 'h';
    for (int c = 0; c < 2; ++c) {
      // Index 1 is Cb and 2 is Cr in the source. For revision 'i' this picks 2 and then 1; for 'f'
      // it picks 1 and then 2.
      const int from = (c == 0) == firstIsCb ? 1 : 2;
      LoadPlane(picture.planes[from], picture.strides[from], (w + 1) / 2, (h + 1) / 2,
                source_.data() + layout_.chromaOffset[c], layout_.chroma);
    }
  }
  if (settings_.alpha) {
    LoadPlane(picture.alpha, picture.alphaStride, w, h, sourceAlpha_.data(), layout_.luma);
  }
}

bool VideoEncoder::EncodePlanes(bool intraOnly, std::vector<uint8_t>* planes, PlaneStats* stats) {
  // Reconstructions go to the buffer that is not the reference, so a second pass over the same
  // frame still finds the reference intact.
  const int spare = 1 - current_;
  auto encode = [&](int p) {
    const int chroma = p >= kFirstChroma ? 1 : 0;
    const PlaneSettings settings{quantiser_[chroma], lambda_[chroma], intraOnly, movieFlags(),
                                 layout_.luma.stride};
    const uint8_t *source, *ref;
    uint8_t* recon;
    if (p == kAlphaPlane) {
      source = sourceAlpha_.data();
      ref = alphas_[current_].data();
      recon = alphas_[spare].data();
    } else {
      const uint64_t offset = p == kLumaPlane ? 0 : layout_.chromaOffset[p - kFirstChroma];
      source = source_.data() + offset;
      ref = pictures_[current_].data() + offset;
      recon = pictures_[spare].data() + offset;
    }
    return planes_[p]->Encode(source, ref, recon, settings, &planes[p], &stats[p]);
  };
  // Luma first: it tells a scene cut.
  if (!encode(kLumaPlane)) return false;
  // More than 700 intra blocks out of 1000 restart the frame without references. Passing true
  // stops a second restart, and testing before the other planes are coded avoids coding them
  // twice.
  if (!intraOnly && stats[kLumaPlane].intraBlocks > kSceneCut * stats[kLumaPlane].blocks) {
    return EncodePlanes(true, planes, stats);
  }
  if (settings_.alpha && !encode(kAlphaPlane)) return false;
  for (int p = kFirstChroma; p <= kSecondChroma && !settings_.gray; ++p) {
    if (!encode(p)) return false;
  }
  return true;
}

bool VideoEncoder::EncodeFrame(const SourcePicture& picture, std::vector<uint8_t>* packet,
                               bool* keyFrame) {
  LoadSource(picture);
  // An interval of 300 forces frames 0, 300 and 600, whether or not scene cuts fell between them.
  // An interval of 0 forces only the first frame, and the test for it also guards the modulo.
  const bool forced = stats_.frames == 0 ||
                      (settings_.keyInterval > 0 && stats_.frames % settings_.keyInterval == 0);
  std::vector<uint8_t> planes[kPlaneCount];
  PlaneStats stats[kPlaneCount];
  if (!EncodePlanes(forced, planes, stats)) return false;

  packet->clear();
  auto append = [&](const std::vector<uint8_t>& bytes, bool lengthWord) {
    if (lengthWord) {
      // The length counts its own four bytes and is stored low byte first: 100 bytes of plane data
      // give 104.
      const auto length = static_cast<uint32_t>(bytes.size() + 4);
      for (int i = 0; i < 4; ++i) packet->push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    packet->insert(packet->end(), bytes.begin(), bytes.end());
  };
  if (settings_.alpha) append(planes[kAlphaPlane], true);
  append(planes[kLumaPlane], settings_.revision == 'i');
  if (!settings_.gray) {
    append(planes[kFirstChroma], false);
    append(planes[kSecondChroma], false);
  }

  *keyFrame = true;
  // Judged by the block types chosen, so an unforced frame can be a key frame too. Planes that
  // were not coded have zero counts and do not affect the result.
  for (const PlaneStats& s : stats) {
    *keyFrame = *keyFrame && s.types[0] + s.types[2] + s.types[4] + s.types[7] == 0;
    AddStats(s, &stats_);
  }
  ++stats_.frames;
  if (*keyFrame) ++stats_.keyFrames;
  // The new reconstruction becomes what picture() returns and what the next frame refers to. A
  // failed frame returns before this, leaving the old reference current.
  current_ = 1 - current_;
  return true;
}

}  // namespace vexa
