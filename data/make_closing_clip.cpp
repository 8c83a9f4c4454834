// Makes the closing clip at build time: draws the art of closing_clip.txt, encodes it as a
// one-frame video and writes it out as a C++ source that defines GetClosingClip.
//   make_closing_clip ART.txt OUT.cpp
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/container_writer.h"
#include "encoder/video_encoder.h"
#include "studio_planes.h"

namespace {

// A multiple of two also keeps width and height even, as RgbToPlanes requires: 80 characters
// across make 320 pixels.
constexpr int kScale = 4;  // pixels per character, each way

struct Colour {
  float top[3], bottom[3];  // R, G, B at the top and at the bottom of the picture
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "make_closing_clip: %s\n", message.c_str());
  return 1;
}

}  // namespace

// The art has settings first, then a "rows" line, then the picture. Any failure returns 1, which
// lets a build step stop.
int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: make_closing_clip ART.txt OUT.cpp");
  std::ifstream art(argv[1]);
  if (!art) return Fail(std::string("cannot read ") + argv[1]);
  std::map<char, Colour> colours;
  std::vector<std::string> rows;
  uint32_t columns = 0, lines = 0;
  bool inRows = false;
  for (std::string line; std::getline(art, line);) {
    // After "rows" each line is taken as it stands, so a blank line or one starting with '#' is
    // part of the picture and not skipped.
    if (inRows) {
      rows.push_back(line);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "size") {
      fields >> columns >> lines;
    } else if (word == "colour" || word == "gradient") {
      char key;
      Colour c;
      fields >> key >> c.top[0] >> c.top[1] >> c.top[2];
      if (word == "gradient") {
        fields >> c.bottom[0] >> c.bottom[1] >> c.bottom[2];
      } else {
        // A flat colour is a gradient with equal ends, so the drawing loop needs no second case.
        for (int i = 0; i < 3; ++i) c.bottom[i] = c.top[i];
      }
      // A failed read leaves the stream failed, so this one test covers the key and all the
      // numbers before it.
      if (!fields) return Fail("bad line: " + line);
      colours[key] = c;
    } else if (word == "rows") {
      inRows = true;
    } else {
      return Fail("bad line: " + line);
    }
  }
  // Only the number of rows is checked here; their lengths are settled while drawing.
  if (rows.size() != lines || columns == 0) return Fail("the rows do not match the size");
  const uint32_t width = columns * kScale, height = lines * kScale;

  std::vector<float> rgb(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    const std::string& row = rows[y / kScale];
    for (uint32_t x = 0; x < width; ++x) {
      // A row shorter than the size is filled out with spaces, so the art must then give the space
      // a colour. Characters beyond the last column are ignored.
      const char key = x / kScale < row.size() ? row[x / kScale] : ' ';
      const auto found = colours.find(key);
      if (found == colours.end()) return Fail(std::string("no colour for '") + key + "'");
      // Runs from 0 on the first pixel row to 1 on the last: at a height of 240, row 239 gets
      // exactly the bottom colour.
      const float t = static_cast<float>(y) / (height - 1);
      for (int i = 0; i < 3; ++i) {
        rgb[(size_t{y} * width + x) * 3 + i] =
            found->second.top[i] + (found->second.bottom[i] - found->second.top[i]) * t;
      }
    }
  }
  std::vector<uint8_t> planes[3];
  vexa::data::RgbToPlanes(rgb, width, height, planes);

  vexa::VideoEncoderSettings settings;
  settings.width = width;
  settings.height = height;
  settings.quality = 90;
  vexa::VideoEncoder encoder(settings);
  vexa::ContainerSettings container;
  container.width = width;
  container.height = height;
  container.rateNumerator = 10;
  container.rateDenominator = 1;
  container.videoFlags = encoder.headerFlags();
  vexa::ContainerWriter writer(container);
  // The strides match the tightly packed planes of RgbToPlanes. The picture only points into them,
  // so they must outlive the encoding.
  const vexa::SourcePicture picture{{planes[0].data(), planes[1].data(), planes[2].data()},
                                    {width, width / 2, width / 2}};
  std::vector<uint8_t> packet, image;
  bool key = false;
  std::string error;
  // The steps run in order and stop at the first failure. The empty list means that the frame
  // carries no sound.
  if (!encoder.EncodeFrame(picture, &packet, &key) || !writer.AddFrame({}, packet, key, &error) ||
      !writer.Finish(&image, &error)) {
    return Fail("cannot encode the picture: " + error);
  }

  FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return Fail(std::string("cannot write ") + argv[2]);
  std::fprintf(out,
               "// Made at build time by make_closing_clip from data/closing_clip.txt.\n"
               "#include \"engine/closing_clip.h\"\n\nnamespace vexa {\n\nnamespace {\n\n"
               "alignas(4) const uint8_t kClosingClip[%zu] = {",
               image.size());
  for (size_t i = 0; i < image.size(); ++i) {
    // Starts a new line before bytes 0, 20, 40 and so on; C++ allows the comma left after the
    // last.
    std::fprintf(out, "%s%u,", i % 20 == 0 ? "\n" : "", image[i]);
  }
  std::fprintf(out,
               "\n};\n\n}  // namespace\n\nconst uint8_t* GetClosingClip() {\n"
               "  return kClosingClip;\n}\n\n}  // namespace vexa\n");
  // Buffered output may fail only when flushed, so the result of closing decides whether the
  // source was written.
  return std::fclose(out) == 0 ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
