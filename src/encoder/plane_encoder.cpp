#include "encoder/plane_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "encoder/motion_search.h"
#include "format/movie_flags.h"

namespace vexa {

namespace {

void LoadBlock(const uint8_t* plane, uint32_t stride, uint32_t x, uint32_t y, uint8_t* block) {
  for (int j = 0; j < 8; ++j) std::memcpy(block + 8 * j, plane + (y + j) * stride + x, 8);
}

void StoreBlock(const uint8_t* block, uint8_t* plane, uint32_t stride, uint32_t x, uint32_t y) {
  for (int j = 0; j < 8; ++j) std::memcpy(plane + (y + j) * stride + x, block + 8 * j, 8);
}

bool ReadsReference(uint8_t type) {
  return type == 0 || type == 2 || type == 4 || type == 7;
}

}  // namespace

// One 16x16 area: up to four blocks, or one scaled block.
struct PlaneEncoder::Area {
  BlockChoice blocks[4];
  BlockChoice scaled;
  bool isScaled = false;
  // Ready for new choices: a choice is taken over whole once it costs less.
  void Clear() {
    for (BlockChoice& b : blocks) b.cost = BlockChoice::kNone;
    scaled.cost = BlockChoice::kNone;
    isScaled = false;
  }
};

PlaneEncoder::PlaneEncoder(const PlaneGeometry& geometry)
    : g_(geometry),
      columns_(geometry.width / 8),
      bandCount_(geometry.height / 8),
      motion_(size_t{columns_} * bandCount_, Motion{0, 0}) {}

bool PlaneEncoder::Encode(const uint8_t* source, const uint8_t* ref, uint8_t* recon,
                          const PlaneSettings& settings, std::vector<uint8_t>* bitstream,
                          PlaneStats* stats) {
  const BlockCoding coding{settings.lambda, settings.quantiser,
                           static_cast<uint8_t>(settings.movieFlags & MOVIE_REV_BEFORE_I ? 1 : 0),
                           &rates_};
  BlockChooser chooser(coding);
  const double lambda = settings.lambda;
  const double motionLambda = std::sqrt(lambda);
  const uint32_t stride = g_.stride;
  std::vector<Motion> motion(motion_.size(), Motion{0, 0});
  int32_t intraDc = 0, interDc = 0;
  *stats = PlaneStats{};

  // The candidates that read no reference, on 8x8 samples, each given to consider; those
  // whose bits alone tell that consider would turn them down (hopeless(type, bits)) are not
  // made.
  auto tryOwn = [&](const uint8_t* samples, auto& consider, auto& hopeless,
                    const BlockChoice* best) {
    BlockChoice fill, intra;
    chooser.Fill(samples, &fill);
    consider(fill);
    chooser.Intra(samples, intraDc, &intra);
    consider(intra);
    if (!hopeless(8, chooser.PatternBits())) {
      BlockChoice pattern;
      chooser.Pattern(samples, &pattern);
      consider(pattern);
    }
    if (!hopeless(3, chooser.LeastRunBits())) {
      BlockChoice run;
      chooser.Run(samples, best->cost, &run);
      consider(run);
    }
    if (!hopeless(9, chooser.RawBits())) {
      BlockChoice raw;
      chooser.Raw(samples, &raw);
      consider(raw);
    }
  };

  // The best 8x8 coding of the block at (x, y), its type's bits in the cost; true when the
  // block's source has not changed since the last frame, which makes it a copy.
  auto choose = [&](uint32_t x, uint32_t y, BlockChoice* best) {
    uint8_t block[64], prediction[64];
    LoadBlock(source, stride, x, y, block);
    auto consider = [&](BlockChoice& c) {
      c.cost += lambda * rates_.typeBits[c.type];
      if (c.cost < best->cost) *best = c;
    };
    // As consider's sum with no error at all.
    auto hopeless = [&](uint8_t type, double bits) {
      return lambda * bits + lambda * rates_.typeBits[type] >= best->cost;
    };
    // A prediction this close to the source is as good as this quality codes it anyway: the
    // costlier candidates are not tried.
    const double closeEnough = 48 * lambda;
    Motion m{0, 0};
    bool done = false, unchanged = false;
    if (!settings.intraOnly) {
      BlockChoice copy;
      LoadBlock(ref, stride, x, y, prediction);
      chooser.Copy(block, prediction, 0, 0, 0, &copy);
      consider(copy);
      // Where the source has not changed, coding it again would only chase the last frame's
      // loss at a cost in bits (and in decoding time).
      uint8_t last[64];
      if (!lastSource_.empty()) LoadBlock(lastSource_.data(), stride, x, y, last);
      unchanged = !lastSource_.empty() && std::memcmp(last, block, 64) == 0;
      done = unchanged || copy.cost < closeEnough;
      if (!done) {
        // The block's own motion in the last frame, and its left and upper neighbours' now.
        const uint32_t at = (y / 8) * columns_ + x / 8;
        const Motion candidates[3] = {motion_[at], x > 0 ? motion[at - 1] : Motion{0, 0},
                                      y > 0 ? motion[at - columns_] : Motion{0, 0}};
        m = SearchMotion(block, ref, g_, x, y, motionLambda, candidates);
        if (m.dx != 0 || m.dy != 0) {
          LoadBlock(ref, stride, x + m.dx, y + m.dy, prediction);
          BlockChoice moved;
          chooser.Copy(block, prediction, 2, m.dx, m.dy, &moved);
          consider(moved);
          done = moved.cost < closeEnough;
        }
      }
      if (!done) {
        BlockChoice residue, inter;
        chooser.Residue(block, prediction, m.dx, m.dy, &residue);
        consider(residue);
        chooser.Inter(block, prediction, m.dx, m.dy, interDc, &inter);
        consider(inter);
        done = best->cost < 1.5 * closeEnough;
      }
    }
    motion[(y / 8) * columns_ + x / 8] = m;
    if (!done) tryOwn(block, consider, hopeless, best);
    if (best->type == 5) intraDc = best->coefficients[0];
    if (best->type == 7) interDc = best->coefficients[0];
    return unchanged;
  };

  // The best scaled coding of the 16x16 area at (x, y), or none when it cannot beat limit.
  auto chooseScaled = [&](uint32_t x, uint32_t y, double limit, BlockChoice* best) {
    // Per 2x2 cell the sum of its samples; with the sum of all squares this gives the error of
    // any enlarged 8x8 block r: sum of squares - 2 * sum(r * cell sum) + 4 * sum(r * r).
    uint8_t small[64];
    int32_t cellSums[64];
    int32_t squares = 0;
    for (int j = 0; j < 8; ++j) {
      for (int i = 0; i < 8; ++i) {
        const uint8_t* s = source + (y + 2 * j) * stride + x + 2 * i;
        const int32_t a = s[0], b = s[1], c = s[stride], d = s[stride + 1];
        cellSums[8 * j + i] = a + b + c + d;
        squares += a * a + b * b + c * c + d * d;
        small[8 * j + i] = static_cast<uint8_t>((cellSums[8 * j + i] + 2) / 4);
      }
    }
    auto error = [&](const uint8_t* source8) {
      int32_t cross = 0, own = 0;
      for (int n = 0; n < 64; ++n) {
        cross += source8[n] * cellSums[n];
        own += source8[n] * source8[n];
      }
      return static_cast<uint32_t>(squares - 2 * cross + 4 * own);
    };
    // Halving the resolution loses at least this much.
    const double typeBits = 2 * rates_.typeBits[1];
    if (error(small) + lambda * typeBits >= limit) return;
    auto consider = [&](BlockChoice& c) {
      if (c.type == 0) return;
      c.cost = error(c.recon) + lambda * (c.bits + typeBits + rates_.subtypeBits[c.type]);
      if (c.cost < best->cost) *best = c;
    };
    // As consider's sum with the least error of any enlarged block: each cell's own spread.
    int32_t spread = 4 * squares;
    for (const int32_t sum : cellSums) spread -= sum * sum;
    const auto leastError = static_cast<uint32_t>(spread / 4);
    auto hopeless = [&](uint8_t type, double bits) {
      return leastError + lambda * (bits + typeBits + rates_.subtypeBits[type]) >= best->cost;
    };
    // Only a candidate below limit is of use (and then the area is scaled).
    best->cost = limit;
    tryOwn(small, consider, hopeless, best);
    if (best->cost < limit && best->type == 5) intraDc = best->coefficients[0];
  };

  PlaneWriter writer(g_.width, settings.lumaStride, settings.movieFlags);
  std::vector<Area> areas((g_.width + 15) / 16);
  bool written = true;
  auto emit = [&](const BlockChoice& c) {
    writer.Block(c.type);
    written = EmitContent(c, writer) && written;
    ++stats->types[c.type];
  };
  for (uint32_t y = 0; y < g_.height; y += 16) {
    const bool lower = y + 8 < g_.height;
    for (uint32_t x = 0, a = 0; x < g_.width; x += 16, ++a) {
      Area& area = areas[a];
      area.Clear();
      const bool right = x + 8 < g_.width;
      double sum = 0;
      bool unchanged = true;
      for (int b = 0; b < 4; ++b) {
        if (((b & 1) && !right) || ((b & 2) && !lower)) continue;
        unchanged = choose(x + 8 * (b & 1), y + 8 * (b >> 1), &area.blocks[b]) && unchanged;
        sum += area.blocks[b].cost;
      }
      if (right && lower && !unchanged) {
        chooseScaled(x, y, sum, &area.scaled);
        area.isScaled = area.scaled.cost < sum;
      }
      if (area.isScaled) {
        for (int j = 0; j < 16; ++j) {
          for (int i = 0; i < 16; ++i) {
            recon[(y + j) * stride + x + i] = area.scaled.recon[8 * (j / 2) + i / 2];
          }
        }
      } else {
        for (int b = 0; b < 4; ++b) {
          if (((b & 1) && !right) || ((b & 2) && !lower)) continue;
          StoreBlock(area.blocks[b].recon, recon, stride, x + 8 * (b & 1), y + 8 * (b >> 1));
        }
      }
    }
    for (int half = 0; half < (lower ? 2 : 1); ++half) {
      writer.StartBand();
      for (uint32_t x = 0, a = 0; x < g_.width; x += 16, ++a) {
        const Area& area = areas[a];
        if (area.isScaled) {
          // The lower band repeats the type at the same column.
          ++stats->types[1];
          if (half == 1) {
            writer.Block(1);
            continue;
          }
          writer.ScaledBlock(area.scaled.type);
          ++stats->subtypes[area.scaled.type];
          written = EmitContent(area.scaled, writer) && written;
          continue;
        }
        emit(area.blocks[2 * half]);
        if (x + 8 < g_.width) emit(area.blocks[2 * half + 1]);
      }
    }
  }
  for (uint32_t t = 0; t < 10; ++t) {
    stats->blocks += stats->types[t];
    if (!ReadsReference(static_cast<uint8_t>(t))) stats->intraBlocks += stats->types[t];
  }
  rates_.Learn(stats->types, stats->subtypes);
  motion_ = std::move(motion);
  lastSource_.assign(source, source + uint64_t{stride} * g_.height);
  writer.ChooseTrees();
  return writer.Finish(bitstream, &stats->bits) && written;
}

}  // namespace vexa
