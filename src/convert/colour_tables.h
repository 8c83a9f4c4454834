// Process-wide lookup tables and constants of the pixel converters. Those that depend on the
// format code are built by the first copy for that code, the others are constants. The
// conversion is for one thread at a time: the working tables change with the copy flags.
#pragma once

#include <array>
#include <cstdint>

namespace vexa {

// Signed contributions of one chroma sample; the pair tables repeat the low 16 bits in both halves
// so one load serves two 16-bit lanes. One contiguous 8192-byte block.
struct ChromaTables {
  int32_t CbBlueTable[256];
  int32_t CrGreenTable[256];
  int32_t CbGreenTable[256];
  int32_t CrRedTable[256];
  uint32_t CbBluePairTable[256];
  uint32_t CrGreenPairTable[256];
  uint32_t CbGreenPairTable[256];
  uint32_t CrRedPairTable[256];
};
static_assert(sizeof(ChromaTables) == 8192);

// The tables the converters read, and the untouched copy the chroma swap restores from.
extern ChromaTables Chroma;
extern const ChromaTables ChromaMasterCopy;

// The factors behind the four chroma tables (entry = trunc((s - 128) x factor / 32768)), so
// that vector code can compute the pair-table values instead of gathering them; exchanged by
// the chroma swap together with the tables.
struct ChromaFactorSet {
  int32_t cbBlue, crGreen, cbGreen, crRed;
};
extern ChromaFactorSet ChromaFactors;

extern const std::array<int32_t, 256> LumaTable;
extern const std::array<int32_t, 256> LumaOffsetTable;
// Valid for indexes -258..511: 0 below 0, the index up to 255, 255 above.
extern const int32_t* const Clamp8Table;
// Clamp8Table + LumaTable[y]: indexing it with a chroma sum gives the clamped channel.
extern const std::array<const int32_t*, 256> LumaRowTable;

// Bit count and position of each field of the current 16-bit format (blue always at bit 0).
struct PackingParameters {
  uint32_t blueBits, bluePosition, greenBits, greenPosition, redBits, redPosition;
};
extern PackingParameters Packing;

// Field tables of the current 16-bit format, valid for indexes -258..511, and the pair tables
// holding two equal pixels per word.
extern const uint32_t* const BlueFieldTable;
extern const uint32_t* const GreenFieldTable;
extern const uint32_t* const RedFieldTable;
extern const uint32_t* const BlueFieldPairTable;
extern const uint32_t* const GreenFieldPairTable;
extern const uint32_t* const RedFieldPairTable;

extern uint32_t Alpha4Table[256];
extern uint32_t Gray24Table[256];
extern uint32_t Gray16Table[256];
extern uint32_t Gray16PairTable[256];

// Lane values of the packed routines.
struct VectorConstantSet {
  uint16_t lumaBias;
  uint16_t lumaMultiplier;
  uint16_t clampBias;
  uint16_t grayMultiplier16;
  uint16_t grayClampBias16;
  uint16_t grayUnitPattern16;
  uint16_t chromaNeutral;
  uint16_t grayReplication4[4];
  uint16_t grayReplication3[4];
  // Right shift and left shift for blue, green and red.
  uint32_t fieldShifts[6];
};
extern VectorConstantSet VectorConstants;

// Builds what is missing for the format code (the low four bits of the copy flags); -1 builds
// nothing but probes the cycle counter on the first call.
void BuildColourTables(int32_t formatCode);

// Exchanges the roles of the two chroma planes in the working tables, or restores them.
void SetChromaSwap(bool swap);

}  // namespace vexa
