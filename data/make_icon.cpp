// Makes the application icon at build time: a film frame with a play sign, written as an SVG and
// as PNGs of the sizes the desktop's icon theme looks up, all from the one drawing below.
//   make_icon OUT_DIR SIZE...
// writes OUT_DIR/vexaplay.svg and OUT_DIR/vexaplay-SIZE.png for each SIZE.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/png_file.h"

namespace {

// The drawing, on a canvas of 256 units, painted in this order.
constexpr double kCanvas = 256;

struct Colour {
  uint8_t r, g, b;
};
constexpr Colour kBody = {0x24, 0x47, 0x6b};
constexpr Colour kStrip = {0x14, 0x27, 0x3b};
constexpr Colour kHole = {0xdd, 0xe6, 0xee};
constexpr Colour kPlay = {0xf5, 0x9e, 0x2e};

// Contains moves the point to the nearest place in the rectangle shrunk by radius and compares
// their distance with radius, which rounds only the corners. For kFrame, (16, 16) moves to (56,
// 56); 3200 exceeds 1600, so it is outside. The radius must not exceed half of either side, or
// std::clamp gets its bounds reversed.
struct RoundedRect {
  double x0, y0, x1, y1, radius;
  bool Contains(double x, double y) const {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const double cx = std::clamp(x, x0 + radius, x1 - radius);
    const double cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  }
};

constexpr RoundedRect kFrame = {16, 16, 240, 240, 40};
constexpr double kStripHeight = 42;  // the film's bands at the top and bottom, inside the frame
constexpr int kHoles = 5;
constexpr double kHoleWidth = 22, kHoleHeight = 16, kHoleRadius = 4;
// Keep these clockwise on screen, or InPlay rejects the points inside.
constexpr double kPlayPoints[3][2] = {{98, 82}, {178, 128}, {98, 174}};

// Centres each hole in its fifth of the frame's width: the pitch is 224 / 5 = 44.8, so hole 0 is
// centred at 38.4 and spans 27.4 to 49.4.
RoundedRect Hole(int index, bool bottom) {
  const double pitch = (kFrame.x1 - kFrame.x0) / kHoles;
  const double cx = kFrame.x0 + pitch * (index + 0.5);
  const double cy = bottom ? kFrame.y1 - kStripHeight / 2 : kFrame.y0 + kStripHeight / 2;
  return {cx - kHoleWidth / 2, cy - kHoleHeight / 2, cx + kHoleWidth / 2, cy + kHoleHeight / 2,
          kHoleRadius};
}

bool InPlay(double x, double y) {
  // Inside when on the same side of all three edges (the points run clockwise on screen).
  for (int i = 0; i < 3; ++i) {
    const double* a = kPlayPoints[i];
    const double* b = kPlayPoints[(i + 1) % 3];
    // The cross product is negative on the outer side of an edge and zero on it, so the border
    // counts as inside. For (128, 128) the three values are 2300, 2300 and 2760.
    if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < 0) return false;
  }
  return true;
}

// The colour at a point of the canvas, or false where the icon is transparent.
bool Paint(double x, double y, Colour* colour) {
  // Leaves colour unset, so a caller must not read it after false. Testing the frame first also
  // gives the bands its rounded corners.
  if (!kFrame.Contains(x, y)) return false;
  *colour = kBody;
  const bool bottom = y > kCanvas / 2;
  if (y < kFrame.y0 + kStripHeight || y > kFrame.y1 - kStripHeight) {
    *colour = kStrip;
    for (int i = 0; i < kHoles; ++i) {
      if (Hole(i, bottom).Contains(x, y)) *colour = kHole;
    }
  }
  // Comes last so that the play sign lies over whatever is beneath, as its path does at the end of
  // the SVG.
  if (InPlay(x, y)) *colour = kPlay;
  return true;
}

std::string Hex(Colour c) {
  // Exactly '#', six digits and the terminator.
  char text[8];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string RectElement(const RoundedRect& r, Colour fill, const char* extra = "") {
  // snprintf cuts longer text without a sign, so check this size when the element grows.
  char text[200];
  std::snprintf(text, sizeof(text),
                "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"%s/>",
                r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, r.radius, Hex(fill).c_str(), extra);
  return text;
}

// Draws from the same constants as Paint and in the same order, because later SVG elements cover
// earlier ones. A change to the order or shapes in one must be made in the other.
std::string Svg() {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 256 256\">\n"
      "  <title>VexaPlay</title>\n"
      "  <defs><clipPath id=\"frame\">" +
      RectElement(kFrame, kBody) + "</clipPath></defs>\n  " + RectElement(kFrame, kBody) + "\n";
  const RoundedRect top = {kFrame.x0, kFrame.y0, kFrame.x1, kFrame.y0 + kStripHeight, 0};
  const RoundedRect bottom = {kFrame.x0, kFrame.y1 - kStripHeight, kFrame.x1, kFrame.y1, 0};
  // The bands are plain rectangles; the clip path cuts their outer corners to the frame's curve.
  svg += "  <g clip-path=\"url(#frame)\">" + RectElement(top, kStrip) + RectElement(bottom, kStrip) +
         "</g>\n";
  for (int side = 0; side < 2; ++side) {
    svg += "  ";
    for (int i = 0; i < kHoles; ++i) svg += RectElement(Hole(i, side == 1), kHole);
    svg += "\n";
  }
  char path[160];
  std::snprintf(path, sizeof(path), "  <path d=\"M%g %gL%g %gL%g %gZ\" fill=\"%s\"/>\n",
                kPlayPoints[0][0], kPlayPoints[0][1], kPlayPoints[1][0], kPlayPoints[1][1],
                kPlayPoints[2][0], kPlayPoints[2][1], Hex(kPlay).c_str());
  return svg + path + "</svg>\n";
}

// Each pixel averages 8 x 8 samples, with the colours weighted by their coverage.
std::vector<uint8_t> Raster(uint32_t size) {
  constexpr int kSamples = 8;
  // Starts as zeros, so pixels that no sample covers stay fully transparent.
  std::vector<uint8_t> pixels(size_t{size} * size * 4);
  // Canvas units per pixel: at size 32 a pixel is 8 units wide and its samples lie one unit apart,
  // at 0.5, 1.5 and so on.
  const double unit = kCanvas / size;
  for (uint32_t py = 0; py < size; ++py) {
    for (uint32_t px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Colour c;
          if (!Paint((px + (sx + 0.5) / kSamples) * unit, (py + (sy + 0.5) / kSamples) * unit, &c))
            continue;
          r += c.r, g += c.g, b += c.b;
          ++covered;
        }
      }
      uint8_t* out = &pixels[(size_t{py} * size + px) * 4];
      // Dividing by the covered samples, not all 64, keeps edge pixels from darkening; alpha alone
      // carries the coverage. With 16 covered, alpha is 16 * 255 / 64 = 63, and with 64 it is 255.
      if (covered > 0) {
        out[0] = static_cast<uint8_t>(std::lround(r / covered));
        out[1] = static_cast<uint8_t>(std::lround(g / covered));
        out[2] = static_cast<uint8_t>(std::lround(b / covered));
        out[3] = static_cast<uint8_t>(covered * 255 / (kSamples * kSamples));
      }
    }
  }
  return pixels;
}

}  // namespace

// Returns 2 for bad arguments and 1 for a failed write. With no sizes given only the SVG is
// written.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_icon OUT_DIR SIZE...\n");
    return 2;
  }
  const std::string folder = argv[1];
  FILE* svg = std::fopen((folder + "/vexaplay.svg").c_str(), "wb");
  const std::string text = Svg();
  // Closing is part of the test because buffered bytes may fail to reach the disk only then.
  if (svg == nullptr || std::fwrite(text.data(), 1, text.size(), svg) != text.size() ||
      std::fclose(svg) != 0) {
    std::fprintf(stderr, "make_icon: cannot write %s/vexaplay.svg\n", folder.c_str());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const long size = std::strtol(argv[i], nullptr, 10);
    // Checked before the cast to 32 bits. Text that does not start with a number reads as 0 and is
    // refused, and the upper limit keeps the pixels within 4 MiB.
    if (size < 1 || size > 1024) {
      std::fprintf(stderr, "make_icon: '%s' is not a size\n", argv[i]);
      return 2;
    }
    const auto side = static_cast<uint32_t>(size);
    const std::vector<uint8_t> pixels = Raster(side);
    std::string error;
    if (!vexa::WritePng(folder + "/vexaplay-" + std::to_string(size) + ".png", pixels.data(), side,
                        side, int64_t{side} * 4, vexa::PngPixels::kRgba, &error)) {
      std::fprintf(stderr, "make_icon: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
