// The candidates for one 8x8 block (or the 8x8 source of a scaled 16x16 block): each block
// type's best coding of the samples, its reconstruction exactly as the decoder will make it,
// and its rate-distortion cost.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>

namespace vexa {

class PlaneWriter;

// A block type's coding. For a scaled block, type is the subtype and recon the 8x8 source
// block that the decoder enlarges. The arrays stay unset until a candidate fills those of its
// type (choices are made and copied many times a block), and the type's content shares one.
struct BlockChoice {
  uint8_t type = 0;
  int8_t dx = 0, dy = 0;
  uint8_t q = 0, scan = 0;
  uint8_t colours[2] = {};
  uint8_t rows[8];
  union {
    uint8_t samples[64];       // raw and run colours, natural order
    int16_t coefficients[64];  // intra and inter DCT
    int8_t residue[64];        // motion with residue
  };
  uint8_t recon[64];
  double bits = 0;
  double cost = kNone;
  static constexpr double kNone = 1e300;  // the cost of no choice yet
};

// Estimated bits of the values a block takes from the bundles, from what the plane used last.
struct RateModel {
  double typeBits[10];
  double subtypeBits[10];
  double colourBits = 6.5;
  double patternRowBits = 6;
  double runLengthBits = 3;
  // The type and subtype estimates from a plane's counts.
  void Learn(const uint64_t* types, const uint64_t* subtypes);
  RateModel();
};

// The bits of a motion offset (inline: the motion search asks for many).
inline double OffsetBits(int32_t dx, int32_t dy) {
  auto one = [](int32_t d) {
    return d == 0 ? 1.0 : 2.0 + std::bit_width(static_cast<uint32_t>(std::abs(d)));
  };
  return one(dx) + one(dy);
}

// What a block is coded with.
struct BlockCoding {
  double lambda;       // cost = squared error + lambda * bits
  uint32_t quantiser;  // the base table; neighbours of it are tried too
  uint8_t minColour;   // 1 where colour 0 cannot be coded
  const RateModel* rates;
};

// Candidates on source samples (64, natural order). Each returns the choice with its cost; the
// reference-reading ones take the prediction block of motion (dx, dy).
class BlockChooser {
 public:
  explicit BlockChooser(const BlockCoding& coding) : c_(coding) {}
  void Fill(const uint8_t* source, BlockChoice* out);
  void Pattern(const uint8_t* source, BlockChoice* out);
  // Tried on all scans only when rows and columns come within twice limit.
  void Run(const uint8_t* source, double limit, BlockChoice* out);
  void Raw(const uint8_t* source, BlockChoice* out);
  // The bits of every pattern and raw block, and the fewest any run block takes.
  double PatternBits() const;
  double RawBits() const { return 64 * c_.rates->colourBits; }
  double LeastRunBits() const;
  void Intra(const uint8_t* source, int32_t previousDc, BlockChoice* out);
  void Copy(const uint8_t* source, const uint8_t* prediction, uint8_t type, int32_t dx, int32_t dy,
            BlockChoice* out);
  void Residue(const uint8_t* source, const uint8_t* prediction, int32_t dx, int32_t dy,
               BlockChoice* out);
  void Inter(const uint8_t* source, const uint8_t* prediction, int32_t dx, int32_t dy,
             int32_t previousDc, BlockChoice* out);

 private:
  void Finish(const uint8_t* source, double bits, BlockChoice* choice) const;
  // Codes the coefficients of a DCT trial with the table of least cost and sets its bits (with
  // otherBits, those of the motion); false when none is estimated to cost less than best.
  bool CodeDct(const double* coefficients, bool intra, int32_t dcMin, int32_t dcMax,
               double otherBits, int32_t previousDc, double best, BlockChoice* trial) const;
  BlockCoding c_;
};

// Squared error of 64 samples.
uint32_t BlockError(const uint8_t* a, const uint8_t* b);

// The choice's values and bits (the block type itself excluded).
bool EmitContent(const BlockChoice& choice, PlaneWriter& writer);

}  // namespace vexa
