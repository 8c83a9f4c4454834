// Writing pictures as PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace vexa {

enum class PngPixels { kGray, kRgb, kRgba };

// Rows of 8-bit samples in the given order, pitch bytes apart, top row first. False with a
// message when the file cannot be written.
bool WritePng(const std::string& path, const uint8_t* pixels, uint32_t width, uint32_t height,
              int64_t pitch, PngPixels layout, std::string* error);

}  // namespace vexa
