/*
 * Frames are spooled to a temporary file as they arrive while their offsets are noted in memory,
 * because the index stands before the frames and its size is known only after the last one. Calls
 * to AddFrame therefore come first; Finish or FinishFile then builds the front part with Layout
 * and copies the spooled bytes behind it. Offsets stay relative to the first frame until Layout
 * adds its position.
 */
#include "encoder/container_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "format/movie_file.h"

namespace vexa {

namespace {

void Append32(std::vector<uint8_t>* out, uint32_t value) {
  out->resize(out->size() + 4);
  StoreLE32(out->data() + out->size() - 4, value);
}

}  // namespace

// tmpfile may fail and a constructor cannot return that, so the null pointer is kept and Usable
// reports it when a later call needs the file.
ContainerWriter::ContainerWriter(ContainerSettings settings)
    : settings_(std::move(settings)), frames_(std::tmpfile()) {}

ContainerWriter::~ContainerWriter() {
  if (frames_ != nullptr) std::fclose(frames_);
}

bool ContainerWriter::AddFrame(const std::vector<std::span<const uint8_t>>& trackPackets,
                               std::span<const uint8_t> video, bool keyFrame, std::string* error) {
  if (!Usable(error)) return false;
  std::vector<uint8_t> frame;
  for (size_t t = 0; t < settings_.tracks.size(); ++t) {
    // A track without a packet still gets its four-byte length, zero, so a frame holds one length
    // per track.
    const std::span<const uint8_t> packet =
        t < trackPackets.size() ? trackPackets[t] : std::span<const uint8_t>();
    Append32(&frame, static_cast<uint32_t>(packet.size()));
    frame.insert(frame.end(), packet.begin(), packet.end());
  }
  frame.insert(frame.end(), video.begin(), video.end());
  if (frame.size() % 2) frame.push_back(0);  // the next frame starts at an even offset

  // The index that comes before the frames grows by one entry per frame.
  const uint64_t layout = FrameIndexOffset(static_cast<uint32_t>(settings_.tracks.size())) +
                          4 * (uint64_t{frameCount()} + 2);
  // The + 2 counts this frame's entry and the closing one. Checking in 64 bits before anything is
  // stored lets the offsets here and the sums in Layout be cut to 32 bits without loss.
  if (layout + framesBytes_ + frame.size() > 0xFFFFFFFFu) {
    *error = "The video would be larger than 4 GiB.";
    return false;
  }
  if (std::fwrite(frame.data(), 1, frame.size(), frames_) != frame.size()) {
    *error = std::string("Cannot keep the frames: ") + std::strerror(errno) + ".";
    return false;
  }
  // Padding keeps framesBytes_ even, so bit 0 is free for the key-frame flag: a key frame at 20 is
  // kept as 21.
  offsets_.push_back(static_cast<uint32_t>(framesBytes_) | (keyFrame ? 1u : 0u));
  framesBytes_ += frame.size();
  largest_ = std::max(largest_, static_cast<uint32_t>(frame.size()));
  return true;
}

std::vector<uint8_t> ContainerWriter::Layout() const {
  const auto trackCount = static_cast<uint32_t>(settings_.tracks.size());
  const uint32_t frames = frameCount();
  // FrameIndexOffset has to match the bytes appended below: 4 for the signature, 40 for the ten
  // values and 12 per track.
  const auto first =
      static_cast<uint32_t>(FrameIndexOffset(trackCount) + 4 * (uint64_t{frames} + 1));
  const uint32_t total = first + static_cast<uint32_t>(framesBytes_);
  std::vector<uint8_t> out = {'V', 'X', 'A', static_cast<uint8_t>(settings_.revision)};
  for (uint32_t value :
       {total - 8, frames, largest_, frames, settings_.width, settings_.height,
        settings_.rateNumerator, settings_.rateDenominator, settings_.videoFlags, trackCount}) {
    Append32(&out, value);
  }
  for (const ContainerTrack& t : settings_.tracks) Append32(&out, t.bufferSize);
  for (const ContainerTrack& t : settings_.tracks) Append32(&out, t.format);
  for (const ContainerTrack& t : settings_.tracks) Append32(&out, t.id);
  for (uint32_t offset : offsets_) Append32(&out, first + offset);
  // The closing entry is the end of the video, which also bounds the last frame.
  Append32(&out, total);
  return out;
}

bool ContainerWriter::ReadFrames(std::vector<uint8_t>* out, std::string* error) {
  const size_t start = out->size();
  out->resize(start + framesBytes_);
  std::rewind(frames_);
  if (framesBytes_ > 0 &&
      std::fread(out->data() + start, 1, framesBytes_, frames_) != framesBytes_) {
    *error = "Cannot read the kept frames back.";
    return false;
  }
  return true;
}

bool ContainerWriter::Usable(std::string* error) const {
  if (frames_ == nullptr) *error = "Cannot keep the frames: no temporary file.";
  return frames_ != nullptr;
}

bool ContainerWriter::Finish(std::vector<uint8_t>* image, std::string* error) {
  if (!Usable(error)) return false;
  *image = Layout();
  return ReadFrames(image, error);
}

bool ContainerWriter::FinishFile(const std::string& path, std::string* error) {
  if (!Usable(error)) return false;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    *error = "Cannot create " + path + ": " + std::strerror(errno) + ".";
    return false;
  }
  const std::vector<uint8_t> layout = Layout();
  bool ok = std::fwrite(layout.data(), 1, layout.size(), out) == layout.size();
  std::rewind(frames_);
  std::vector<uint8_t> block(1 << 20);
  for (uint64_t left = framesBytes_; ok && left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    ok = std::fread(block.data(), 1, n, frames_) == n && std::fwrite(block.data(), 1, n, out) == n;
    left -= n;
  }
  // fclose stands first so the file is closed even after a failed copy, and its own failure counts
  // because it flushes buffered bytes.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) *error = "Cannot write " + path + ": " + std::strerror(errno) + ".";
  return ok;
}

}  // namespace vexa
