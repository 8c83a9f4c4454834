// The video decoder's vector forms: the inverse transforms and the bit loops (coefficient
// reading, bundle refills, whole planes).
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "checkasm.h"
#include "format/movie_flags.h"
#include "support/video_streams.h"
#include "video/bundles.h"
#include "video/coefficients.h"
#include "video/inverse_transform.h"
#include "video/plane_decoder.h"

namespace vexa::simd {
namespace {

// Blocks of every density, the first four rows and columns alone, DC alone, and values up to the
// extremes so that products wrap.
void RandomBlock(std::mt19937& random, int trial, int16_t* block) {
  // The steps below overwrite one another, so their order matters: scattered values first, then an
  // extreme DC, then whole-block saturation, which wins over both.
  std::fill(block, block + 64, 0);
  // A draw from 0 to 63 is compared with this, so 64 fills every allowed place and 0 fills none.
  // In every seventh trial only the extreme steps at the end can put anything in the block.
  const uint32_t density = trial % 7 == 0 ? 0 : random() % 65;
  // With 32767 the draw below covers 65535 values, 0 to 65534, shifted to -32767 to 32767. The
  // remaining value, -32768, comes only from the last two steps.
  const int32_t range = trial % 2 ? 32767 : 300;
  const bool corner = trial % 3 == 1;
  for (int n = 0; n < 64; ++n) {
    // n / 8 is the row and n % 8 the column. Places outside the corner are ruled out before the
    // draw, so they use up no random number. The cast to a signed type has to come before the
    // subtraction, or negative values would be formed in unsigned arithmetic.
    if ((!corner || (n / 8 < 4 && n % 8 < 4)) && random() % 64 < density) {
      block[n] = static_cast<int16_t>(static_cast<int32_t>(random() % (2 * range + 1)) - range);
    }
  }
  // Trial 22 gives 32767 and trial 11 gives -32768. Trial 77 is also a multiple of 7, so its block
  // holds -32768 at DC and nothing else.
  if (trial % 11 == 0) block[0] = static_cast<int16_t>(trial % 22 == 0 ? 32767 : -32768);
  if (trial % 13 == 0) std::fill(block, block + 64, static_cast<int16_t>(-32768));
}

// The first form sets the expected output and every form, that one included, is then run on the
// same block, table and prediction. Exact equality is asked for, also where products wrap.
TEST(VectorForms, InverseTransform) {
  const auto forms = FormsOf(&ChooseInverseTransformForms);
  const InverseTransformForms plain = forms[0].second;
  std::mt19937 random(4);
  // An odd stride wider than the 16 samples of a doubled row puts successive rows at changing
  // alignments and leaves a gap between them.
  constexpr uint32_t kStride = 21;
  for (int trial = 0; trial < 20000; ++trial) {
    int16_t block[64];
    RandomBlock(random, trial, block);
    const QuantTable& table =
        trial % 4 < 2 ? IntraQuantTable(random() % 16) : InterQuantTable(random() % 16);
    uint8_t prediction[64];
    for (uint8_t& p : prediction) p = static_cast<uint8_t>(random());
    // Every fifth trial passes no prediction, so both ways of producing samples are compared.
    const uint8_t* over = trial % 5 == 0 ? nullptr : prediction;
    // The sample forms take a copy of the block each, which they must leave zero.
    const Guarded<int16_t> zero(64);
    // The block itself stays as it was, since the results form reads it directly and later forms
    // need the same input.
    auto copy = [&block] {
      Guarded<int16_t> c(64);
      std::copy(block, block + 64, c.data());
      return c;
    };
    Guarded<int32_t> expected(64);
    // Expected and actual buffers start with the same 0x5A fill, so bytes between the rows are
    // compared as well. Output starts 3 bytes in: a doubled row covers bytes 3 to 18 of its 21.
    Guarded<uint8_t> expectedSamples(8 * kStride, 0x5A), expectedDoubled(16 * kStride, 0x5A);
    Guarded<int16_t> forSamples = copy(), forDoubled = copy();
    plain.results(block, table, expected.data());
    plain.samples(forSamples.data(), table, over, expectedSamples.data() + 3, kStride);
    plain.doubled(forDoubled.data(), table, expectedDoubled.data() + 3, kStride);
    ASSERT_TRUE(forSamples == zero && forDoubled == zero) << "plain trial " << trial;
    for (const auto& [name, form] : forms) {
      Guarded<int32_t> results(64);
      Guarded<uint8_t> samples(8 * kStride, 0x5A), doubled(16 * kStride, 0x5A);
      // The previous form has cleared these, so each form needs new copies.
      forSamples = copy(), forDoubled = copy();
      form.results(block, table, results.data());
      form.samples(forSamples.data(), table, over, samples.data() + 3, kStride);
      form.doubled(forDoubled.data(), table, doubled.data() + 3, kStride);
      ASSERT_TRUE(results == expected) << name << " trial " << trial;
      ASSERT_TRUE(samples == expectedSamples) << name << " trial " << trial;
      ASSERT_TRUE(doubled == expectedDoubled) << name << " trial " << trial;
      ASSERT_TRUE(forSamples == zero && forDoubled == zero) << name << " trial " << trial;
    }
  }
  if (!Benchmarking()) return;
  int16_t block[64];
  // Trial number 5 selects the full value range over the whole block, with none of the special
  // cases.
  RandomBlock(random, 5, block);
  int32_t results[64];
  uint8_t samples[64];
  SpeedReport speed("InverseTransform"), speedSamples("InverseTransformSamples");
  for (const auto& [name, form] : forms) {
    speed.Time(name, [&] { form.results(block, IntraQuantTable(3), results); });
  }
  for (const auto& [name, form] : forms) {
    speedSamples.Time(name, [&] { form.samples(block, IntraQuantTable(3), samples, samples, 8); });
  }
}

// Random bits, from any reader state and up to and past the end (which need not be a whole
// number of words), or far from it: every form, the plain one too, reads the values that the
// walk through the significance list reads, and leaves the reader alike.
void ExpectSameReader(const BitReader& reader, const BitReader& expected, const std::string& what) {
  // All four fields are compared because any later read continues from them. A failed assertion
  // returns from this helper only, so the calling loop goes on to the next form.
  ASSERT_EQ(reader.next, expected.next) << what;
  ASSERT_EQ(reader.count, expected.count) << what;
  ASSERT_EQ(reader.buffer, expected.buffer) << what;
  ASSERT_EQ(reader.overrun, expected.overrun) << what;
}

// Random bytes, sparse for most trials so that the walks go deep, and a reader started at any
// bit of the first word.
struct RandomBits {
  // The reader points into this vector, so it must be declared first and the object must stay
  // where it was built: a copy's reader would still refer to the original's bytes. The length runs
  // from 0 to maxBytes - 1, so empty input occurs.
  std::vector<uint8_t> bytes;
  BitReader start;
  RandomBits(std::mt19937& random, size_t maxBytes) : bytes(random() % maxBytes) {
    // Each bit is set with a chance of density in 8: 0 leaves every byte zero, 7 sets most bits.
    const uint32_t density = random() % 8;
    for (uint8_t& b : bytes) {
      for (int bit = 0; bit < 8; ++bit) b |= static_cast<uint8_t>((random() % 8 < density) << bit);
    }
    if (!bytes.empty()) bytes[0] = static_cast<uint8_t>(random());  // the pass count, any
    StartBitReader(&start, bytes.data(), bytes.data() + bytes.size());
    // Skips 0 to 15 bits. On a one-byte input a skip of 9 or more already passes the end, so a
    // trial can begin with an exhausted reader.
    const uint32_t skipped = random() % 16;
    if (skipped != 0) ReadBits(start, skipped);
  }
};

// The expected values come from the list walk rather than from the first form, so the plain form
// is itself under test here.
TEST(VectorForms, ReadCoefficients) {
  const auto forms = FormsOf(&ChooseCoefficientReader);
  std::mt19937 random(12);
  for (int trial = 0; trial < 20000; ++trial) {
    // One trial in four may have up to 639 bytes, far from the end; the others have at most 39, so
    // that reading often runs out.
    const RandomBits in(random, trial % 4 == 0 ? 640 : 40);
    const BitReader& start = in.start;
    BitReader expectedReader = start;
    Guarded<int16_t> expected(64);
    // Entry 0 gets the same value in the expected and the actual block, mostly nonzero, so a form
    // that treats it differently from the list walk is caught.
    expected.data()[0] = static_cast<int16_t>(trial);
    ReadCoefficientsByList(expectedReader, expected.data());
    for (const auto& [name, form] : forms) {
      BitReader reader = start;
      Guarded<int16_t> block(64);
      block.data()[0] = static_cast<int16_t>(trial);
      form(reader, block.data());
      ASSERT_TRUE(block == expected) << name << " trial " << trial;
      ExpectSameReader(reader, expectedReader, name + " trial " + std::to_string(trial));
    }
  }
  if (!Benchmarking()) return;
  std::vector<uint8_t> bytes(64);
  // Combining three draws with AND leaves each bit set one time in eight, a sparse stream like
  // those of the trials.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() & random() & random());
  bytes[0] = 0x5;
  SpeedReport speed("ReadCoefficients");
  for (const auto& [name, form] : forms) {
    speed.Time(name, [&, form = form] {
      // The reader is started again in each timed run, so that every run decodes the same bits.
      BitReader reader;
      StartBitReader(&reader, bytes.data(), bytes.data() + bytes.size());
      int16_t block[64];
      form(reader, block);
    });
  }
}

// The same for residues, with every limit from a single event to more than any block has.
TEST(VectorForms, ReadResidue) {
  const auto forms = FormsOf(&ChooseResidueReader);
  std::mt19937 random(13);
  for (int trial = 0; trial < 20000; ++trial) {
    const RandomBits in(random, trial % 4 == 1 ? 640 : 48);
    // The highest limit is forced in one trial in four, and the others draw from 0 to 127. The
    // long inputs fall on different trials from the forced limit.
    const uint32_t limit = trial % 4 == 0 ? 127 : random() % 128;
    BitReader expectedReader = in.start;
    Guarded<int8_t> expected(64);
    ReadResidueByList(expectedReader, expected.data(), limit);
    for (const auto& [name, form] : forms) {
      BitReader reader = in.start;
      Guarded<int8_t> residue(64);
      form(reader, residue.data(), limit);
      ASSERT_TRUE(residue == expected) << name << " trial " << trial;
      ExpectSameReader(reader, expectedReader, name + " trial " + std::to_string(trial));
    }
  }
  if (!Benchmarking()) return;
  std::vector<uint8_t> bytes(64);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() & random() & random());
  bytes[0] = 0x3;
  SpeedReport speed("ReadResidue");
  // The list walk is timed first, as a baseline beside the forms to choose from.
  std::vector<std::pair<std::string, ResidueReader>> timed = {{"list walk", &ReadResidueByList}};
  timed.insert(timed.end(), forms.begin(), forms.end());
  for (const auto& [name, form] : timed) {
    speed.Time(name, [&, form = form] {
      BitReader reader;
      StartBitReader(&reader, bytes.data(), bytes.data() + bytes.size());
      int8_t residue[64];
      form(reader, residue, 127);
    });
  }
}

// Bundles of random trees, counts and chunks, some finished, refilled from random bits.
TEST(VectorForms, RefillBundles) {
  const auto forms = FormsOf(&ChooseBundleRefiller);
  constexpr uint32_t kLumaStride = 64;
  std::mt19937 random(31);
  for (int trial = 0; trial < 5000; ++trial) {
    // Mostly short, so that the chunks meet the end of the data, and at times long enough for
    // the reads that go without checks.
    std::vector<uint8_t> bytes(trial % 3 == 0 ? 2000 + random() % 2000 : random() % 300);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    // Widths are multiples of 8 from 8 to 64, so the widest just equals the stride that the
    // storage is sized for.
    const uint32_t width = 8 * (1 + random() % (kLumaStride / 8));
    BundleSet start;
    BundleStorage startStorage(kLumaStride);
    StartBundles(&start, startStorage.buffers(), width, trial % 2 ? MOVIE_REV_BEFORE_I : 0);
    // The trees come from bits of their own, so building them uses up nothing of the data that the
    // refills read.
    std::vector<uint8_t> treeBits(64);
    for (uint8_t& b : treeBits) b = static_cast<uint8_t>(random());
    BitReader trees;
    StartBitReader(&trees, treeBits.data(), treeBits.data() + treeBits.size());
    for (Bundle& b : start.bundle) {
      // Random bits need not make a valid tree. A failed read may leave it partly filled, so code
      // 0 and the order 0 to 15 replace it.
      if (!ReadValueTree(trees, &b.tree)) {
        b.tree.code = 0;
        std::iota(b.tree.order, b.tree.order + 16, 0);
      }
      b.finished = random() % 4 == 0;
    }
    for (ValueTree& tree : start.highNibbleTrees) {
      tree.code = static_cast<uint8_t>(random() % 16);
      std::iota(tree.order, tree.order + 16, 0);
    }
    struct Run {
      BundleStorage storage{kLumaStride};
      BundleSet set;
      BitReader reader;
      bool result;
    };
    auto refill = [&](BundleRefiller form, Run& run) {
      // Copying the set also copies the pointers into startStorage. They are redirected to the
      // run's own buffers, or all forms would write to the same memory and the comparison would
      // prove nothing.
      run.set = start;
      for (uint32_t id = 0; id < kBundleCount; ++id) {
        run.set.bundle[id].bytes = static_cast<uint8_t*>(run.storage.buffers().buffers[id]);
      }
      StartBitReader(&run.reader, bytes.data(), bytes.data() + bytes.size());
      run.result = form(&run.set, run.reader);
    };
    Run expected;
    refill(forms[0].second, expected);
    for (const auto& [name, form] : forms) {
      Run run;
      refill(form, run);
      ASSERT_EQ(run.result, expected.result) << name << " trial " << trial;
      ASSERT_EQ(run.reader.next, expected.reader.next) << name << " trial " << trial;
      ASSERT_EQ(run.reader.buffer, expected.reader.buffer) << name << " trial " << trial;
      ASSERT_EQ(run.reader.overrun, expected.reader.overrun) << name << " trial " << trial;
      for (uint32_t id = 0; id < kBundleCount; ++id) {
        const Bundle &a = run.set.bundle[id], &b = expected.set.bundle[id];
        ASSERT_EQ(a.read, b.read) << name << " trial " << trial << " bundle " << id;
        ASSERT_EQ(a.end, b.end) << name << " trial " << trial << " bundle " << id;
        ASSERT_EQ(a.finished, b.finished) << name << " trial " << trial << " bundle " << id;
        // The whole buffer is compared, not only the part up to end, so a write beyond what the
        // first form wrote shows too. This needs both storages to start with equal contents.
        const uint32_t size = BundleBufferBytes(static_cast<BundleId>(id), kLumaStride);
        ASSERT_EQ(0, std::memcmp(a.bytes, b.bytes, size))
            << name << " trial " << trial << " bundle " << id;
      }
    }
  }
}

// Whole planes: random valid ones with blocks of every kind, and the same cut short or with
// random bytes, into a plane with guard bytes.
TEST(VectorForms, DecodePlane) {
  const auto forms = FormsOf(&ChoosePlaneDecoder);
  std::mt19937 random(8);
  for (int trial = 0; trial < 120; ++trial) {
    const uint32_t kind = 1 + trial % 2;
    const uint32_t w = 8 * (1 + random() % 8), h = 8 * (1 + random() % 6);
    // Both cases give a multiple of 16, so the divisions by 16 below are exact. With w = 24, kind
    // 1 gives 32; kind 2 gives 48, and its own plane then has half of that, 24.
    const uint32_t lumaStride = kind == 1 ? (w + 15) & ~15u : 2 * w;
    const uint32_t lumaRows = kind == 1 ? (h + 15) & ~15u : 2 * h;
    const PlaneGeometry g{w, h, kind == 1 ? lumaStride : lumaStride / 2,
                          kind == 1 ? lumaRows : lumaRows / 2, kind};
    const size_t planeBytes = size_t{g.stride} * g.rows;
    // The 0xEE fill matches the one each run's destination starts with, so the plane is generated
    // against the same earlier contents that it is decoded over.
    std::vector<uint8_t> ref(planeBytes), before(planeBytes, 0xEE);
    for (uint8_t& s : ref) s = static_cast<uint8_t>(random());
    const uint32_t flags = trial % 3 == 0 ? MOVIE_REV_BEFORE_I : 0;
    std::vector<uint8_t> bitstream =
        testing::RandomPlane(g, lumaStride, lumaRows, before, ref, flags, trial).bitstream;
    // The new length can be anything from 0 to the full size, so an empty stream and an uncut one
    // both occur.
    if (trial % 4 == 1) bitstream.resize(random() % (bitstream.size() + 1));
    if (trial % 4 == 2) {
      // The emptiness check also keeps the remainder below from dividing by zero.
      for (int k = 0; k < 4 && !bitstream.empty(); ++k) {
        bitstream[random() % bitstream.size()] = static_cast<uint8_t>(random());
      }
    }
    // All forms work in this one storage in turn, so a result must not depend on what the form
    // before left in it.
    const BundleStorage bundles(lumaStride);
    // One byte for each 16 by 16 luma square, and one more: a stride of 48 with 32 rows gives 3 *
    // 2 + 1 = 7.
    const size_t mapBytes = size_t{lumaStride / 16} * (lumaRows / 16) + 1;
    const size_t sameBytes = size_t{g.stride / 8} * (g.rows / 8);
    struct Run {
      Guarded<uint8_t> dest, map, same;
      ptrdiff_t end;
    };
    auto decode = [&](PlaneDecoderForm form) {
      Run run{Guarded<uint8_t>(planeBytes, 0xEE), Guarded<uint8_t>(mapBytes),
              Guarded<uint8_t>(sameBytes), 0};
      const uint8_t* end = form(run.dest.data(), ref.data(), g, bitstream.data(),
                                bitstream.data() + bitstream.size(), 0, run.map.data(),
                                {run.same.data(), 0, 1}, bundles.buffers(), flags);
      // An offset of -1 stands for a null return, which keeps a failure apart from a decoder that
      // stopped at the very first byte.
      run.end = end == nullptr ? -1 : end - bitstream.data();
      return run;
    };
    const Run expected = decode(forms[0].second);
    for (const auto& [name, form] : forms) {
      const Run run = decode(form);
      ASSERT_EQ(run.end, expected.end) << name << " trial " << trial;
      ASSERT_TRUE(run.dest == expected.dest) << name << " trial " << trial;
      ASSERT_TRUE(run.map == expected.map) << name << " trial " << trial;
      ASSERT_TRUE(run.same == expected.same) << name << " trial " << trial;
    }
    // Only trial 0 is timed, after its forms have been compared; its stream is neither cut nor
    // altered.
    if (!Benchmarking() || trial != 0) continue;
    std::vector<uint8_t> dest(planeBytes), map(mapBytes), same(sameBytes);
    SpeedReport speed("DecodePlane " + std::to_string(w) + "x" + std::to_string(h));
    for (const auto& [name, form] : forms) {
      speed.Time(name, [&, form = form] {
        form(dest.data(), ref.data(), g, bitstream.data(), bitstream.data() + bitstream.size(), 0,
             map.data(), {same.data(), 0, 1}, bundles.buffers(), flags);
      });
    }
  }
}

}  // namespace
}  // namespace vexa::simd
