// Decodes one plane bitstream into an 8-bit plane, block by block, with the previous frame's
// plane of the same kind as the reference.
#pragma once

#include <cstdint>

#include "video/bundles.h"

namespace vexa {

struct PlaneGeometry {
  uint32_t width, height;  // decoded size, multiples of 8, at most stride and rows
  uint32_t stride;
  uint32_t rows;  // allocated rows; scaled blocks may write below the decoded height
  uint32_t kind;  // 1 for Y and alpha, 2 for the chroma planes
};

// A record that a picture and its reference keep together of the blocks where they hold the
// same samples, one plane's part of it: a byte per 8x8 block, stride / 8 bytes a band and
// rows / 8 bands. It claims the blocks whose byte is the generation of the last decode,
// previous (none for 0). A decode of generation current writes current where it copied (in
// runs long enough to weigh), and nothing elsewhere: what it otherwise writes keeps an older
// generation. Whoever writes either plane otherwise must zero the record.
struct SameBlocks {
  uint8_t* blocks;
  uint8_t previous, current;  // current is not 0 and not a value of an older generation
};

// Run scan orders: entry k of table s is the position (row * 8 + column) of the k-th sample a
// run block with scan index s fills.
extern const uint8_t kRunScans[16][64];

// Decodes the plane whose bitstream starts at bitstream (words wholly before end may be loaded)
// and marks changedMap (LumaStride / 16 bytes a row). Returns the address of the first word it
// did not load.
//
// same is the plane's part of the record that dest and ref keep of the blocks they hold alike
// (see SameBlocks): copies skip the blocks that it claims, and the decode claims those it copied
// for the current generation.
//
// A broken plane (a bitstream that runs past end, a tree list that repeats a value, a chunk
// above its bundle's capacity or a type repeat past its chunk, a value taken from an empty or
// finished bundle, a motion source outside the reference's decoded area, a scaled block at the
// last block column or past the allocated rows, runs past the end of the block) stops at the
// block where the breach is found: that block and every later one in band order, over the
// decoded area, then hold the reference's samples (as if copied, without marking the map), and
// the result is null.
const uint8_t* DecodePlane(uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry,
                           const uint8_t* bitstream, const uint8_t* end, uint32_t keyFrame,
                           uint8_t* changedMap, SameBlocks same, const BundleBuffers& buffers,
                           uint32_t movieFlags);
// DecodePlane runs the form that CpuFlags() allows of these.
using PlaneDecoderForm = decltype(&DecodePlane);
PlaneDecoderForm ChoosePlaneDecoder(uint32_t flags);
const uint8_t* DecodePlanePlain(uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry,
                                const uint8_t* bitstream, const uint8_t* end, uint32_t keyFrame,
                                uint8_t* changedMap, SameBlocks same, const BundleBuffers& buffers,
                                uint32_t movieFlags);
#if VEXA_BMI2_FORMS
// The BMI2 bit loops with the AVX2 transforms, for processors that have both.
const uint8_t* DecodePlaneBmi2(uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry,
                               const uint8_t* bitstream, const uint8_t* end, uint32_t keyFrame,
                               uint8_t* changedMap, SameBlocks same, const BundleBuffers& buffers,
                               uint32_t movieFlags);
#endif

// The reference's samples over the decoded area from block (x, y) on, in band order.
void KeepReference(uint8_t* dest, const uint8_t* ref, const PlaneGeometry& geometry, uint32_t x,
                   uint32_t y);

}  // namespace vexa
