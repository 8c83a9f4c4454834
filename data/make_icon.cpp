// Makes the application icon at build time: a film frame with a play sign, written as an SVG, as
// PNGs of the sizes the desktop's icon theme looks up, and as a Windows icon file holding all
// those sizes, all from the one drawing below.
//   make_icon [--ico] OUT_DIR SIZE...
// writes OUT_DIR/vexaplay.svg, OUT_DIR/vexaplay-SIZE.png for each SIZE and, with --ico,
// OUT_DIR/vexaplay.ico;
//   make_icon --source FILE
// writes the C++ source of the pixels that the SDL backend gives the player's window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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

// bytes is 2 or 4.
void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// A Windows icon file: a directory of the images, then each as a 32-bit bitmap (rows bottom
// up, blue first) followed by its mask, a bit a pixel with a set bit where nothing is drawn.
std::string IconFile(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& images) {
  std::string directory, data;
  PutLittleEndian(directory, 0, 2);
  PutLittleEndian(directory, 1, 2);  // an icon, not a cursor
  PutLittleEndian(directory, static_cast<uint32_t>(images.size()), 2);
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (const auto& [side, pixels] : images) {
    const uint32_t maskPitch = (side + 31) / 32 * 4;
    std::string image;
    PutLittleEndian(image, 40, 4);
    PutLittleEndian(image, side, 4);
    PutLittleEndian(image, 2 * side, 4);  // the colours and the mask, one over the other
    PutLittleEndian(image, 1, 2);
    PutLittleEndian(image, 32, 2);
    PutLittleEndian(image, 0, 4);
    PutLittleEndian(image, side * side * 4 + maskPitch * side, 4);
    image.append(16, '\0');  // no resolution, the colours used and needed not given
    for (uint32_t row = side; row-- > 0;) {
      for (uint32_t x = 0; x < side; ++x) {
        const uint8_t* p = &pixels[(size_t{row} * side + x) * 4];
        image += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]),
                  static_cast<char>(p[3])};
      }
    }
    for (uint32_t row = side; row-- > 0;) {
      std::string mask(maskPitch, '\0');
      for (uint32_t x = 0; x < side; ++x) {
        if (pixels[(size_t{row} * side + x) * 4 + 3] == 0) {
          mask[x / 8] |= static_cast<char>(0x80 >> x % 8);
        }
      }
      image += mask;
    }
    directory.push_back(static_cast<char>(side >= 256 ? 0 : side));  // 0 stands for 256
    directory.push_back(static_cast<char>(side >= 256 ? 0 : side));
    PutLittleEndian(directory, 0, 2);  // no palette
    PutLittleEndian(directory, 1, 2);
    PutLittleEndian(directory, 32, 2);
    PutLittleEndian(directory, static_cast<uint32_t>(image.size()), 4);
    PutLittleEndian(directory, offset, 4);
    offset += static_cast<uint32_t>(image.size());
    data += image;
  }
  return directory + data;
}

bool WriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
  return written;
}

// The definitions of sdl_program_icon.h: the drawing at 64 x 64.
std::string IconSource() {
  constexpr uint32_t kSide = 64;
  const std::vector<uint8_t> pixels = Raster(kSide);
  std::string text =
      "// Made by make_icon from its drawing.\n#include \"platform/sdl/sdl_program_icon.h\"\n\n"
      "namespace vexa::platform::sdl {\n\nconst int kProgramIconSide = " +
      std::to_string(kSide) + ";\nconst uint8_t kProgramIconPixels[] = {";
  for (size_t i = 0; i < pixels.size(); ++i) {
    text += (i % 16 == 0 ? "\n    " : " ") + std::to_string(pixels[i]) + ",";
  }
  return text + "\n};\n\n}  // namespace vexa::platform::sdl\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_icon [--ico] OUT_DIR SIZE...\n       make_icon --source FILE\n");
    return 2;
  }
  if (std::string(argv[1]) == "--source") {
    if (argc != 3) {
      std::fprintf(stderr, "usage: make_icon --source FILE\n");
      return 2;
    }
    return WriteFile(argv[2], IconSource()) ? 0 : 1;
  }
  const bool ico = std::string(argv[1]) == "--ico";
  if (ico && argc < 3) {
    std::fprintf(stderr, "usage: make_icon --ico OUT_DIR SIZE...\n");
    return 2;
  }
  const std::string folder = argv[ico ? 2 : 1];
  if (!WriteFile(folder + "/vexaplay.svg", Svg())) return 1;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> images;
  for (int i = ico ? 3 : 2; i < argc; ++i) {
    const long size = std::strtol(argv[i], nullptr, 10);
    if (size < 1 || size > 256) {
      std::fprintf(stderr, "make_icon: '%s' is not a size from 1 to 256\n", argv[i]);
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
    images.emplace_back(side, pixels);
  }
  return !ico || WriteFile(folder + "/vexaplay.ico", IconFile(images)) ? 0 : 1;
}
