/*
 * Compares the global conversion tables with independent formulas and with worked values.
 * BuildColourTables fills them for one format code and skips a repeated code, so each test first
 * asks for the code it relies on. SetChromaSwap then exchanges the Cb and Cr roles in the live
 * tables, with an untouched master copy to compare against. The last two tests cover the cycle
 * counter's probe.
 */
#include "convert/colour_tables.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdlib>

#include "convert/cycle_counter.h"
#include "convert_support.h"
#include "reference.h"

namespace vexa::test {
namespace {

TEST(ColourTables, MatchTheirFormulas) {
  BuildColourTables(10);
  for (int s = 0; s < 256; ++s) {
    const auto v = static_cast<uint8_t>(s);
    EXPECT_EQ(Chroma.CbBlueTable[s], ChromaTerm(v, 66101));
    EXPECT_EQ(Chroma.CrGreenTable[s], ChromaTerm(v, -26639));
    EXPECT_EQ(Chroma.CbGreenTable[s], ChromaTerm(v, -12837));
    EXPECT_EQ(Chroma.CrRedTable[s], ChromaTerm(v, 52299));
    // The mask keeps a negative term from spilling into the upper half: -258 becomes 0xFEFE, and
    // the pair 0xFEFEFEFE.
    EXPECT_EQ(Chroma.CbBluePairTable[s], (uint32_t(Chroma.CbBlueTable[s]) & 0xFFFF) * 0x10001u);
    EXPECT_EQ(Chroma.CrRedPairTable[s], (uint32_t(Chroma.CrRedTable[s]) & 0xFFFF) * 0x10001u);
    EXPECT_EQ(LumaTable[s], TableLuma(v));
    EXPECT_EQ(LumaOffsetTable[s], 4 * LumaTable[s]);
    // Each entry points into the clamp table at its luma, so indexing it with a chroma term adds
    // the two and clamps in a single load.
    EXPECT_EQ(LumaRowTable[s], Clamp8Table + LumaTable[s]);
    EXPECT_EQ(Gray24Table[s], GrayLevel(v) * 0x010101u);
    EXPECT_EQ(Alpha4Table[s], uint32_t(s & 0xF0) << 8);
    EXPECT_EQ(Gray16PairTable[s], Gray16Table[s] * 0x10001u);
  }
  EXPECT_EQ(Chroma.CbBlueTable[0], -258);
  EXPECT_EQ(Chroma.CbBlueTable[255], 256);
  EXPECT_EQ(Chroma.CrRedTable[0], -204);
  for (int i = -258; i < 512; ++i) EXPECT_EQ(Clamp8Table[i], std::clamp(i, 0, 255));
}

TEST(ColourTables, WorkedExamples) {
  BuildColourTables(10);
  // Y = 235 with neutral chroma: 254 on the table path, and on the packed path too.
  EXPECT_EQ(LumaRowTable[235][Chroma.CbBlueTable[128]], 254);
  EXPECT_EQ(PackedLuma(235), 254);
  // Y = 255: still 254 on the table path, 278 before the packed clamp.
  EXPECT_EQ(LumaRowTable[255][Chroma.CrRedTable[128]], 254);
  EXPECT_EQ(PackedLuma(255), 278);
  // The lowest index: Y <= 16 and Cb = 0.
  EXPECT_EQ(LumaTable[10] + Chroma.CbBlueTable[0], -258);
  EXPECT_EQ(LumaRowTable[10][Chroma.CbBlueTable[0]], 0);
  // Gray levels.
  EXPECT_EQ(Gray24Table[235], 0xFFFFFFu);
  // 89 - 16 = 73 is a third of the 219-step luma range, hence 85 here; the luma table gives 84 for
  // the same sample, so the two tables are not interchangeable.
  EXPECT_EQ(Gray24Table[89], 85u * 0x010101u);
  EXPECT_EQ(LumaTable[89], 84);
  EXPECT_EQ(Gray24Table[162], 170u * 0x010101u);
  // 5:6:5 field tables saturate at both ends.
  EXPECT_EQ(RedFieldTable[300], 0xF800u);
  EXPECT_EQ(GreenFieldTable[-5], 0u);
  EXPECT_EQ(GreenFieldTable[255], 0x07E0u);
  EXPECT_EQ(BlueFieldPairTable[511], 0x001F001Fu);
  EXPECT_EQ(VectorConstants.grayUnitPattern16, 0x0841);
}

TEST(ColourTables, RebuildOnlyForANewFormatCode) {
  BuildColourTables(9);
  const uint32_t saved = Gray16Table[100];
  // A planted value that survives exactly as long as the table is not rebuilt.
  Gray16Table[100] = 0xDEAD;
  BuildColourTables(9);
  EXPECT_EQ(Gray16Table[100], 0xDEADu);
  BuildColourTables(-1);
  EXPECT_EQ(Gray16Table[100], 0xDEADu);
  BuildColourTables(12);
  EXPECT_NE(Gray16Table[100], 0xDEADu);
  EXPECT_EQ(VectorConstants.grayMultiplier16, 4769);
  // Codes outside 7..12 zero the field layout but keep the 16-bit gray constants.
  BuildColourTables(3);
  EXPECT_EQ(Packing.redBits, 0u);
  EXPECT_EQ(RedFieldTable[300], 0u);
  EXPECT_EQ(VectorConstants.grayMultiplier16, 4769);
  BuildColourTables(9);
  EXPECT_EQ(Gray16Table[100], saved);
}

TEST(ColourTables, ChromaSwapExchangesRolesAndRestores) {
  BuildColourTables(3);
  SetChromaSwap(true);
  // Steps of 17 reach both ends of the table, 0 and 255.
  for (int s = 0; s < 256; s += 17) {
    EXPECT_EQ(Chroma.CbBlueTable[s], ChromaMasterCopy.CrRedTable[s]);
    EXPECT_EQ(Chroma.CrRedTable[s], ChromaMasterCopy.CbBlueTable[s]);
    EXPECT_EQ(Chroma.CrGreenTable[s], ChromaMasterCopy.CbGreenTable[s]);
    EXPECT_EQ(Chroma.CbGreenTable[s], ChromaMasterCopy.CrGreenTable[s]);
    EXPECT_EQ(Chroma.CbBluePairTable[s], ChromaMasterCopy.CrRedPairTable[s]);
    EXPECT_EQ(Chroma.CbGreenPairTable[s], ChromaMasterCopy.CrGreenPairTable[s]);
  }
  SetChromaSwap(false);
  // Chroma is global, so a swap left in place would also change the conversions that follow.
  EXPECT_EQ(0, std::memcmp(&Chroma, &ChromaMasterCopy, sizeof(Chroma)));
}

TEST(CycleCounter, ProbedByTheFirstBuildAndUsable) {
  BuildColourTables(-1);
  EXPECT_EQ(CycleCounterState(), 1);
}

// A process may forbid the counter; the probe then records -1 instead of dying.
TEST(CycleCounterDeathTest, AFaultingCounterIsMarkedUnusable) {
  // The threadsafe style runs the test in a freshly started process. The prctl call takes effect
  // only there, and exit code 4 tells a wrong state from death by signal.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        prctl(PR_SET_TSC, PR_TSC_SIGSEGV);
        ProbeCycleCounter();
        std::_Exit(CycleCounterState() == -1 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace vexa::test
