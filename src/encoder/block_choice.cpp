#include "encoder/block_choice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "encoder/coefficient_writer.h"
#include "encoder/forward_transform.h"
#include "encoder/plane_writer.h"
#include "video/inverse_transform.h"

namespace vexa {

namespace {

// A base of 1.5 bits plus the bit width of the step from the previous DC value: a step of 5 counts
// as 4.5 bits, no step as 1.5.
double DcBits(int32_t dc, int32_t previous) {
  return 1.5 + std::bit_width(static_cast<uint32_t>(std::abs(dc - previous)));
}

// The tables tried around the base one.
constexpr uint32_t kQuantiserSteps[] = {0, 1, 2};
// AC values round towards zero by this much before their bits are weighed (TrimCoefficients
// takes away what does not pay).
constexpr double kDeadZone = 0.1;
// Lowering a value is weighed only where it could pay with this many bits saved; more are rare.
constexpr double kMostBitsSaved = 10;

// The squared error of coded values against the coefficients they stand for, from the
// coefficients' energy. The transform is orthonormal, so this is the samples' error but for the
// inverse transform's rounding. Only the DC and the nonzero values (nonzero, as NonzeroAc gives
// them) are looked at.
double TransformError(const double* coefficients, const double* steps, const int16_t* block,
                      double energy, uint64_t nonzero) {
  double error = energy;
  for (nonzero |= 1; nonzero != 0; nonzero &= nonzero - 1) {
    const auto n = std::countr_zero(nonzero);
    const double c = coefficients[n], d = c - block[n] * steps[n];
    error += d * d - c * c;
  }
  return error;
}

// Lowers coded AC values by one unit, the highest frequencies first, where the error that adds
// costs less than the bits it saves; *bits stays the block's coefficient bits. A value's bits
// depend only on its bit length, so only a power of two can save any.
void TrimCoefficients(const double* coefficients, const double* steps, double lambda,
                      int16_t* block, uint32_t* bits) {
  uint64_t nonzero;
  NonzeroAc(block, &nonzero);
  for (; nonzero != 0; nonzero &= ~(uint64_t{1} << 63 >> std::countl_zero(nonzero))) {
    const auto n = 63 - std::countl_zero(nonzero);
    while (block[n] != 0) {
      const int32_t value = block[n];
      const auto magnitude = static_cast<uint32_t>(std::abs(value));
      if (!std::has_single_bit(magnitude)) break;
      const double level = std::fabs(coefficients[n]) / steps[n];
      const double added = steps[n] * steps[n] * (2 * (level - magnitude) + 1);
      if (added >= lambda * kMostBitsSaved) break;
      const auto lowered = static_cast<int32_t>(magnitude) - 1;
      block[n] = static_cast<int16_t>(value < 0 ? -lowered : lowered);
      const uint32_t lessBits = CoefficientBits(block);
      if (added + lambda * (static_cast<double>(lessBits) - *bits) >= 0) {
        block[n] = static_cast<int16_t>(value);
        break;
      }
      *bits = lessBits;
    }
  }
}

}  // namespace

// Flat starting estimates, used until Learn sees a plane with a nonzero count.
RateModel::RateModel() {
  std::fill(typeBits, typeBits + 10, 3.0);
  std::fill(subtypeBits, subtypeBits + 10, 2.5);
}

void RateModel::Learn(const uint64_t* types, const uint64_t* subtypes) {
  auto learn = [](const uint64_t* counts, double* bits) {
    uint64_t total = 0;
    for (int t = 0; t < 10; ++t) total += counts[t];
    if (total == 0) return;
    for (int t = 0; t < 10; ++t) {
      bits[t] = std::clamp(-std::log2((counts[t] + 0.5) / (total + 5.0)), 0.3, 9.0);
    }
  };
  learn(types, typeBits);
  learn(subtypes, subtypeBits);
}

// The sum cannot overflow: at most 64 * 255 * 255 = 4161600.
uint32_t BlockError(const uint8_t* a, const uint8_t* b) {
  uint32_t sum = 0;
  for (int i = 0; i < 64; ++i) {
    const int32_t d = int32_t{a[i]} - b[i];
    sum += static_cast<uint32_t>(d * d);
  }
  return sum;
}

void BlockChooser::Finish(const uint8_t* source, double bits, BlockChoice* choice) const {
  choice->bits = bits;
  choice->cost = BlockError(source, choice->recon) + c_.lambda * bits;
}

bool BlockChooser::CodeDct(const double* coefficients, bool intra, int32_t dcMin, int32_t dcMax,
                           double otherBits, int32_t previousDc, double best,
                           BlockChoice* trial) const {
  // Each table's values are weighed first by their error in the transform domain and their
  // fewest bits; their exact bits are counted from the most promising on, while one can win.
  struct Candidate {
    uint32_t q;
    double error, bits, least;  // bits besides the coefficients'; least: the cost's lower bound
    int16_t block[64];
  };
  constexpr uint32_t kTables = std::size(kQuantiserSteps);
  Candidate candidates[kTables];
  uint32_t order[kTables], count = 0;
  double energy = 0;
  for (int n = 0; n < 64; ++n) energy += coefficients[n] * coefficients[n];
  for (const uint32_t step : kQuantiserSteps) {
    Candidate& c = candidates[count];
    c.q = std::min<uint32_t>(c_.quantiser + step, 15);
    Quantise(coefficients, intra, c.q, kDeadZone, dcMin, dcMax, c.block);
    uint64_t nonzero;
    if (!NonzeroAc(c.block, &nonzero)) continue;  // holds a value that cannot be written
    c.error = TransformError(coefficients, QuantSteps(intra, c.q), c.block, energy, nonzero);
    c.bits = otherBits + DcBits(c.block[0], previousDc) + 4;
    c.least = c.error + c_.lambda * (c.bits + LeastCoefficientBits(c.block, nonzero));
    if (c.least >= best) continue;
    // Kept in the order of their bounds.
    uint32_t at = count++;
    for (; at > 0 && candidates[order[at - 1]].least > c.least; --at) order[at] = order[at - 1];
    order[at] = count - 1;
  }
  const Candidate* chosen = nullptr;
  uint32_t chosenBits = 0;
  for (uint32_t i = 0; i < count && candidates[order[i]].least < best; ++i) {
    const Candidate& c = candidates[order[i]];
    const uint32_t bits = CoefficientBits(c.block);
    const double cost = c.error + c_.lambda * (c.bits + bits);
    if (cost < best) {
      best = cost;
      chosen = &c;
      chosenBits = bits;
    }
  }
  if (chosen == nullptr) return false;
  trial->q = static_cast<uint8_t>(chosen->q);
  std::memcpy(trial->coefficients, chosen->block, sizeof chosen->block);
  TrimCoefficients(coefficients, QuantSteps(intra, chosen->q), c_.lambda, trial->coefficients,
                   &chosenBits);
  trial->bits = chosen->bits + chosenBits;
  return true;
}

// The rounded mean is the best single colour for squared error. Raising it to minColour before
// recon is made lets the cost include the error which that causes.
void BlockChooser::Fill(const uint8_t* source, BlockChoice* out) {
  uint32_t sum = 0;
  for (int i = 0; i < 64; ++i) sum += source[i];
  out->type = 6;
  out->colours[0] = std::max<uint8_t>(static_cast<uint8_t>((sum + 32) / 64), c_.minColour);
  std::memset(out->recon, out->colours[0], 64);
  Finish(source, c_.rates->colourBits, out);
}

// Leaves *out untouched when either group is empty, so a caller must not take the cost for a new
// one. This happens for flat blocks, and also where the rounded mean reaches the largest sample:
// 63 samples of 11 and one of 10 give a threshold of 11, with nothing above it.
void BlockChooser::Pattern(const uint8_t* source, BlockChoice* out) {
  // Two means: split at the mean, then twice at the midpoint of the two groups' means.
  uint32_t sum = 0;
  for (int i = 0; i < 64; ++i) sum += source[i];
  uint32_t threshold = (sum + 32) / 64;
  uint32_t c[2] = {0, 0};
  for (int round = 0; round < 3; ++round) {
    // The upper group's sum and count; the lower group has the rest.
    uint32_t upperSum = 0, upperCount = 0;
    for (int i = 0; i < 64; ++i) {
      const uint32_t upper = source[i] > threshold;
      upperSum += upper * source[i];
      upperCount += upper;
    }
    const uint32_t sums[2] = {sum - upperSum, upperSum}, counts[2] = {64 - upperCount, upperCount};
    if (counts[0] == 0 || counts[1] == 0) return;  // one colour: a fill
    c[0] = (sums[0] + counts[0] / 2) / counts[0];
    c[1] = (sums[1] + counts[1] / 2) / counts[1];
    // Splitting at the midpoint gives each sample the nearer colour: for 10 and 21 the threshold
    // is 15, so 15 goes down and 16 goes up. The value from the last round also decides the row
    // bits below.
    threshold = (c[0] + c[1]) / 2;
  }
  out->type = 8;
  for (int g = 0; g < 2; ++g) {
    out->colours[g] = std::max(static_cast<uint8_t>(c[g]), c_.minColour);
  }
  // Bit i of a row stands for column i and is set for the second colour; a row with only its
  // leftmost sample above the threshold is 1, only its rightmost 128.
  for (int j = 0; j < 8; ++j) {
    uint8_t row = 0;
    for (int i = 0; i < 8; ++i) {
      const bool one = source[8 * j + i] > threshold;
      row |= static_cast<uint8_t>(one << i);
      out->recon[8 * j + i] = out->colours[one];
    }
    out->rows[j] = row;
  }
  Finish(source, PatternBits(), out);
}

double BlockChooser::PatternBits() const {
  return 2 * c_.rates->colourBits + 8 * c_.rates->patternRowBits;
}

// With the model's default estimates this is 4 + 4 * (1 + 3 + 6.5) = 46 bits.
double BlockChooser::LeastRunBits() const {
  // The scan number, then runs of at most 16 samples: at least four, each with its length
  // and a colour. Summed as a run block's bits are.
  double bits = 4;
  for (int run = 0; run < 4; ++run) bits += 1 + c_.rates->runLengthBits + c_.rates->colourBits;
  return bits;
}

// Returns with *out untouched when the block changes colour too often; otherwise fills it even if
// the cost exceeds limit, so the caller has to compare. The tolerance grows with lambda: at lambda
// 100 it is 5.
void BlockChooser::Run(const uint8_t* source, double limit, BlockChoice* out) {
  // Along each scan, samples close to the colour of the run they would join take that colour;
  // the scan with the lowest cost wins.
  const auto tolerance = static_cast<int32_t>(std::sqrt(c_.lambda) * 0.5);
  // Blocks of many colours (most of a photograph) gain nothing from runs: counted along the
  // rows, more than a third of the samples start a new colour.
  uint32_t changes = 0;
  for (int i = 1; i < 64; ++i) changes += std::abs(source[i] - source[i - 1]) > tolerance;
  if (changes > 21) return;
  // A scan whose error with the fewest bits reaches the best cost is dropped before its runs
  // are counted.
  const double leastBits = c_.lambda * LeastRunBits();
  double bestCost = BlockChoice::kNone, bestBits = 0;
  uint8_t samples[64];
  // Scans 7 and 0 must stay in front, as the early exit after scan 0 judges by these two. The
  // first scan cannot be dropped, since bestCost starts at kNone, so out->samples is filled before
  // it is copied to recon.
  for (const uint8_t scan : {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}) {
    const uint8_t* order = kRunScans[scan];
    // Far enough from all samples that the first one starts a new colour, as long as the tolerance
    // is below 1000.
    int32_t colour = -1000;
    uint32_t error = 0;
    int k = 0;
    for (; k < 64; ++k) {
      const int32_t s = std::max(source[order[k]], c_.minColour);
      if (std::abs(s - colour) > tolerance) colour = s;
      samples[order[k]] = static_cast<uint8_t>(colour);
      const int32_t d = int32_t{source[order[k]]} - colour;
      error += static_cast<uint32_t>(d * d);
      // Checked every 16 samples. A break at the last sample leaves k at 63, so the scan still
      // counts as dropped below.
      if ((k & 15) == 15 && error + leastBits >= bestCost) break;
    }
    if (k == 64) {
      double bits = 4;
      // A run of one colour pays for that colour once, a mixed one for each sample: at the default
      // estimates, length 10 takes 10.5 bits against 69.
      SegmentRuns(
          samples, scan,
          [&](uint32_t, uint32_t length, bool same) {
            bits += 1 + c_.rates->runLengthBits + (same ? 1 : length) * c_.rates->colourBits;
          },
          [&](uint32_t) { bits += c_.rates->colourBits; });
      const double cost = error + c_.lambda * bits;
      if (cost < bestCost) {
        bestCost = cost;
        bestBits = bits;
        out->scan = scan;
        std::memcpy(out->samples, samples, 64);
      }
    }
    // Rows and columns tell whether runs have a chance at all.
    if (scan == 0 && bestCost > 2 * limit) break;
  }
  out->type = 3;
  std::memcpy(out->recon, out->samples, 64);
  out->bits = bestBits;
  out->cost = bestCost;
}

// Exact except where minColour raises a sample of 0 to 1, which adds an error of 1 each.
void BlockChooser::Raw(const uint8_t* source, BlockChoice* out) {
  out->type = 9;
  for (int i = 0; i < 64; ++i) out->samples[i] = out->recon[i] = std::max(source[i], c_.minColour);
  Finish(source, RawBits(), out);
}

void BlockChooser::Intra(const uint8_t* source, int32_t previousDc, BlockChoice* out) {
  int32_t values[64];
  for (int i = 0; i < 64; ++i) values[i] = source[i];
  double coefficients[64];
  ForwardTransform(values, coefficients);
  BlockChoice trial;
  trial.type = 5;
  if (!CodeDct(coefficients, true, 0, 2047, 0, previousDc, out->cost, &trial)) return;
  int32_t results[64];
  InverseTransform(trial.coefficients, IntraQuantTable(trial.q), results);
  for (int i = 0; i < 64; ++i) trial.recon[i] = static_cast<uint8_t>(results[i]);
  Finish(source, trial.bits, &trial);
  if (trial.cost < out->cost) *out = trial;
}

// Type 0 carries no offset, so its bits are 0. Other types pay for both components: (3, 0) takes 4
// + 1 = 5 bits.
void BlockChooser::Copy(const uint8_t* source, const uint8_t* prediction, uint8_t type, int32_t dx,
                        int32_t dy, BlockChoice* out) {
  out->type = type;
  out->dx = static_cast<int8_t>(dx);
  out->dy = static_cast<int8_t>(dy);
  std::memcpy(out->recon, prediction, 64);
  Finish(source, type == 0 ? 0 : OffsetBits(dx, dy), out);
}

void BlockChooser::Residue(const uint8_t* source, const uint8_t* prediction, int32_t dx, int32_t dy,
                           BlockChoice* out) {
  // Residues are coded bit plane by bit plane; dropping the low planes is the quantiser.
  const double step = std::sqrt(c_.lambda / 0.15);
  // Picks the power of two nearest to step on a log scale: lambda 15 gives step 10, log2 3.32, so
  // shifts 3 and 4 (units 8 and 16) are tried.
  const int base = std::clamp(static_cast<int>(std::lround(std::log2(std::max(step, 1.0)))), 0, 6);
  for (int shift = base; shift <= base + 1; ++shift) {
    BlockChoice trial;
    trial.type = 4;
    trial.dx = static_cast<int8_t>(dx);
    trial.dy = static_cast<int8_t>(dy);
    const int32_t unit = 1 << shift;
    for (int i = 0; i < 64; ++i) {
      const int32_t error = int32_t{source[i]} - prediction[i];
      // Rounds the magnitude to a multiple of unit, capped at the largest multiple that fits 127,
      // as -128 cannot be coded. With unit 8, an error of 21 becomes 24 and the cap is 120.
      int32_t r = std::min((std::abs(error) + unit / 2) >> shift << shift, 127 >> shift << shift);
      r = error < 0 ? -r : r;
      // The sum must not wrap.
      while (prediction[i] + r > 255) r -= unit;
      while (prediction[i] + r < 0) r += unit;
      trial.residue[i] = static_cast<int8_t>(r);
      trial.recon[i] = static_cast<uint8_t>(prediction[i] + r);
    }
    uint32_t bits;
    if (!ResidueBits(trial.residue, &bits)) continue;  // too many events
    Finish(source, OffsetBits(dx, dy) + bits, &trial);
    if (trial.cost < out->cost) *out = trial;
  }
}

void BlockChooser::Inter(const uint8_t* source, const uint8_t* prediction, int32_t dx, int32_t dy,
                         int32_t previousDc, BlockChoice* out) {
  int32_t values[64];
  for (int i = 0; i < 64; ++i) values[i] = int32_t{source[i]} - prediction[i];
  double coefficients[64];
  ForwardTransform(values, coefficients);
  BlockChoice trial;
  trial.type = 7;
  trial.dx = static_cast<int8_t>(dx);
  trial.dy = static_cast<int8_t>(dy);
  if (!CodeDct(coefficients, false, -1023, 1023, OffsetBits(dx, dy), previousDc, out->cost,
               &trial)) {
    return;
  }
  int32_t results[64];
  InverseTransform(trial.coefficients, InterQuantTable(trial.q), results);
  for (int i = 0; i < 64; ++i) {
    trial.recon[i] = static_cast<uint8_t>(prediction[i] + static_cast<uint32_t>(results[i]));
  }
  Finish(source, trial.bits, &trial);
  if (trial.cost < out->cost) *out = trial;
}

// The type decides which member of the choice's union is read, so it must be the type whose
// candidate filled it. Offsets go out before the residue or coefficients. False comes only from
// the writer's residue and DCT calls.
bool EmitContent(const BlockChoice& choice, PlaneWriter& writer) {
  switch (choice.type) {
    case 2:
      writer.Offsets(choice.dx, choice.dy);
      return true;
    case 3:
      writer.Run(choice.samples, choice.scan);
      return true;
    case 4:
      writer.Offsets(choice.dx, choice.dy);
      return writer.Residue(choice.residue);
    case 5:
      return writer.IntraDct(choice.coefficients, choice.q);
    case 6:
      writer.Fill(choice.colours[0]);
      return true;
    case 7:
      writer.Offsets(choice.dx, choice.dy);
      return writer.InterDct(choice.coefficients, choice.q);
    case 8:
      writer.Pattern(choice.colours[0], choice.colours[1], choice.rows);
      return true;
    case 9:
      writer.Raw(choice.samples);
      return true;
    // Types such as 0 have no content besides the type itself.
    default:
      return true;
  }
}

}  // namespace vexa
