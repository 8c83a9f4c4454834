// The flags word given to an open and kept in the movie.
#pragma once

#include <cstdint>

namespace vexa {

// Names the bits of one 32-bit flags word, which are combined with OR, and the display options
// stored as a small number in bits 28 to 30.
inline constexpr uint32_t MOVIE_RATE_OVERRIDE = 0x00001000;
inline constexpr uint32_t MOVIE_PRELOAD = 0x00002000;
inline constexpr uint32_t MOVIE_TRACK_LIST = 0x00004000;
inline constexpr uint32_t MOVIE_REV_BEFORE_I = 0x00008000;
inline constexpr uint32_t MOVIE_REV_BEFORE_H = 0x00010000;
// This bit, MOVIE_ALPHA and MOVIE_DISPLAY_OPTION have the same values as their VIDEO_ counterparts
// in the file header.
inline constexpr uint32_t MOVIE_GRAYSCALE = 0x00020000;
inline constexpr uint32_t MOVIE_NO_MMX = 0x00040000;
inline constexpr uint32_t MOVIE_NEVER_SKIP = 0x00080000;
inline constexpr uint32_t MOVIE_ALPHA = 0x00100000;
inline constexpr uint32_t MOVIE_NO_INITIAL_FILL = 0x00200000;
inline constexpr uint32_t MOVIE_SIMULATED_SPEED = 0x00400000;
// The file reader then takes the source as a pointer to an open descriptor, not as a path.
inline constexpr uint32_t MOVIE_SOURCE_HANDLE = 0x00800000;
inline constexpr uint32_t MOVIE_READ_BUFFER_SIZE = 0x01000000;
inline constexpr uint32_t MOVIE_SOURCE_MEMORY = 0x04000000;
inline constexpr uint32_t MOVIE_NO_READ_THREAD = 0x08000000;
inline constexpr uint32_t MOVIE_DISPLAY_OPTION = 0x70000000;
// Shifting moves an option into place: kDisplayBothDoubled, 4, becomes 0x40000000.
inline constexpr uint32_t MOVIE_DISPLAY_OPTION_SHIFT = 28;

// Display options carried in MOVIE_DISPLAY_OPTION.
enum DisplayOption : uint32_t {
  kDisplayFileDefault = 0,
  kDisplayHeightDoubled = 1,
  kDisplayHeightInterlaced = 2,
  kDisplayWidthDoubled = 3,
  kDisplayBothDoubled = 4,
  kDisplayBothInterlaced = 5,
  kDisplayHeightInterlacedSingle = 6,
  kDisplayNone = 7,
};

}  // namespace vexa
