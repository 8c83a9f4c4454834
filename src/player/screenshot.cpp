#include "player/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/frame_pixels.h"
#include "media/png_file.h"
#include "platform/resources.h"
#include "player/name_forms.h"

namespace vexa {

namespace {

constexpr uint32_t kRgbaCode = 6;  // bytes R, G, B, then A or 0
// Room for the frame number, the suffix and ".png" within a file name's 255 bytes.
constexpr size_t kLongestStem = 200;
constexpr uint32_t kMostAttempts = 1000;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The XDG_PICTURES_DIR line of a user-dirs file: "$HOME/..." or an absolute path, in double
// quotes, with backslash escapes. "$HOME/" alone means the folder is not set.
std::string UserDirsPictures(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  std::string line, folder;
  constexpr char kKey[] = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, sizeof(kKey) - 1, kKey) != 0) continue;
    std::string value;
    for (size_t i = start + sizeof(kKey) - 1; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = home + value.substr(5);
    }
    if (value.empty() || value[0] != '/') continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    folder = value == home ? "" : value;  // the last line holds
  }
  return folder;
}

// The file name of path without its extension; "vexa" when nothing usable is left.
std::string Stem(const std::string& path) {
  std::string stem = path.substr(path.find_last_of('/') + 1);
  if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) {
    stem.resize(dot);
  }
  if (stem.size() > kLongestStem) {
    size_t cut = kLongestStem;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;  // UTF-8
    stem.resize(cut);
  }
  return stem.empty() || stem == "." || stem == ".." ? "vexa" : stem;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The picture in the PNG's layout: R, G, B (and A) bytes, rows one after another.
std::vector<uint8_t> PictureRows(const Movie& movie, bool withAlpha) {
  const uint32_t width = movie.decodedWidth, height = movie.decodedHeight;
  std::vector<uint8_t> rgba(size_t{width} * height * 4);
  ConvertPictureAtOwnSize(movie, rgba.data(), width * 4, kRgbaCode);
  if (withAlpha) return rgba;
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) std::memcpy(&rgb[j], &rgba[i], 3);
  return rgb;
}

// Moves the finished file at temporary to the first name that is free; the link fails rather
// than replace a file that appeared meanwhile. A file system without links gets a rename
// after a look.
bool PlaceUnderFreeName(const std::string& temporary, const std::string& videoPath,
                        const std::string& folder, uint32_t frame, std::string* written,
                        std::string* error) {
  for (uint32_t attempt = 0; attempt < kMostAttempts; ++attempt) {
    const std::string name = ScreenshotName(videoPath, frame, attempt);
    const std::string path = InFolder(folder, name);
    if (link(temporary.c_str(), path.c_str()) == 0) {
      unlink(temporary.c_str());
      *written = path;
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) break;
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0) continue;
    if (std::rename(temporary.c_str(), path.c_str()) == 0) {
      *written = path;
      return true;
    }
    break;
  }
  *error = errno == EEXIST ? "every name for this frame is taken"
                           : std::string("cannot name the file: ") + std::strerror(errno);
  unlink(temporary.c_str());
  return false;
}

}  // namespace

std::string PicturesFolder() {
  if (std::string folder = Environment("XDG_PICTURES_DIR"); !folder.empty()) return folder;
  const std::string home = Environment("HOME");
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  if (config.empty()) return "";
  const std::string folder = UserDirsPictures(config + "/user-dirs.dirs", home);
  return IsFolder(folder) ? folder : "";
}

std::string ScreenshotName(const std::string& videoPath, uint32_t frame, uint32_t attempt) {
  char number[32];
  std::snprintf(number, sizeof(number), "-%06u", frame);
  std::string name = Stem(videoPath);
  name += number;
  if (attempt > 0) {
    name += '-';
    name += std::to_string(attempt);
  }
  name += ".png";
  return name;
}

bool WriteScreenshot(const Movie& movie, const std::string& videoPath, const std::string& folder,
                     std::string* written, std::string* error) {
  if (movie.lastDecodedFrame == 0 || movie.decodedWidth == 0 || movie.decodedHeight == 0) {
    *error = "no picture is shown yet";
    return false;
  }
  const bool withAlpha = movie.alphaBuffers[movie.currentPicture] != nullptr;
  const std::vector<uint8_t> rows = PictureRows(movie, withAlpha);
  // Written whole under a hidden name of its own first, so that a name is only ever taken by
  // a complete file.
  std::string temporary = InFolder(folder, ".vexaplay-XXXXXX");
  const int reserved = mkstemp(temporary.data());
  if (reserved < 0) {
    *error = "cannot write into " + (folder.empty() ? std::string("the current folder") : folder) +
             ": " + std::strerror(errno);
    return false;
  }
  close(reserved);
  const uint32_t channels = withAlpha ? 4 : 3;
  std::string reason;
  if (!WritePng(temporary, rows.data(), movie.decodedWidth, movie.decodedHeight,
                int64_t{movie.decodedWidth} * channels,
                withAlpha ? PngPixels::kRgba : PngPixels::kRgb, &reason)) {
    unlink(temporary.c_str());
    *error = "cannot write the file";
    return false;
  }
  return PlaceUnderFreeName(temporary, videoPath, folder, movie.lastDecodedFrame, written, error);
}

std::string TakeScreenshot(const Movie& movie, const std::string& listName) {
  const MovieSource source = ResolveName(listName);
  const std::string video =
      source.kind == MovieSource::Kind::kSelf ? platform::ProgramFileName() : source.path;
  std::string written, error;
  if (!WriteScreenshot(movie, video, PicturesFolder(), &written, &error)) {
    return "Screenshot not saved: " + error;
  }
  return "Saved " + written.substr(written.find_last_of('/') + 1);
}

}  // namespace vexa
