/*
 * Reads WAV images through libsndfile and writes PCM ones by hand. On reading, the chunk walk
 * picks out the format and data chunks, builds a new header from them and checks it, and
 * libsndfile then reads that header and the caller's sample bytes through callbacks as if they
 * were one file. The decoded sound is gathered block by block as interleaved 16-bit samples. On
 * writing, the whole image is built in memory first and then goes to the file in one write. Errors
 * travel as strings, with empty meaning success.
 */
#include "media/wav.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <sndfile.h>

namespace vexa {

namespace {

constexpr uint16_t kFormatPcm = 1;

// Low byte first, as RIFF wants on any host. Bits above the low 16 are dropped, which is why
// callers may pass 32-bit values.
void Put16(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// Takes exactly four characters and no terminator, so id must have at least four.
void PutId(std::vector<uint8_t>* out, const char* id) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(id[i]));
}

// Built from single bytes, so p needs no alignment and the host's byte order does not matter.
uint32_t Load16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
void Store16(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
void Store32(uint8_t* p, uint32_t value) {
  Store16(p, value & 0xFFFF);
  Store16(p + 2, value >> 16);
}
uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// What libsndfile reads: a header of our own making (the RIFF header, the file's format chunk
// and a data chunk header) followed by the file's sample bytes, in memory. The file's other
// chunks never reach it, nor a length that runs past the end.
struct MemoryStream {
  std::vector<uint8_t> header;
  // Borrowed from the image given to ReadWav, not copied: that image must outlive the stream.
  const uint8_t* samples;
  size_t sampleBytes;
  // Counts through the header and on into the samples, as one position. After a seek it may lie
  // past size().
  size_t at;
  size_t size() const { return header.size() + sampleBytes; }
};

sf_count_t StreamLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryStream*>(user)->size());
}
sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  const auto size = static_cast<sf_count_t>(stream->size());
  // Any whence other than SEEK_CUR and SEEK_END counts from the start.
  const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(stream->at)
                          : whence == SEEK_END ? size
                                               : 0;
  // As in a file, any place from the start on may be sought; reading past the end reads nothing.
  if (offset < -base || offset > INT64_MAX - base) return -1;
  stream->at = static_cast<size_t>(base + offset);
  return static_cast<sf_count_t>(stream->at);
}
sf_count_t StreamRead(void* out, sf_count_t count, void* user) {
  auto* stream = static_cast<MemoryStream*>(user);
  auto* bytes = static_cast<uint8_t*>(out);
  if (stream->at >= stream->size()) return 0;
  // A negative count reads nothing, and the rest is cut to what lies before the end.
  size_t left = std::min(static_cast<size_t>(std::max<sf_count_t>(count, 0)),
                         stream->size() - stream->at);
  const size_t read = left;
  // One read may straddle both parts. With a 44-byte header, position 40 and 10 bytes wanted, 4
  // come from the header, the position becomes 44, and the other 6 come from the start of the
  // samples.
  if (stream->at < stream->header.size()) {
    const size_t n = std::min(left, stream->header.size() - stream->at);
    std::memcpy(bytes, stream->header.data() + stream->at, n);
    bytes += n;
    stream->at += n;
    left -= n;
  }
  if (left > 0) std::memcpy(bytes, stream->samples + (stream->at - stream->header.size()), left);
  stream->at += left;
  return static_cast<sf_count_t>(read);
}
// The stream is only opened for reading; the callback fills its place in the table and reports
// nothing written.
sf_count_t StreamWrite(const void*, sf_count_t, void*) {
  return 0;
}
sf_count_t StreamTell(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryStream*>(user)->at);
}
// The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
SF_VIRTUAL_IO kMemoryIo = {StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};

// Checks the format chunk's fields that libsndfile trusts (it can loop for very long over
// impossible ones) and, for plain PCM and float, sets the block size and byte rate from the
// sample width. Empty or why the format cannot be read.
std::string CheckFormat(uint8_t* format, uint32_t size) {
  // The fields read here need 16 bytes, which FindChunks has checked. Only the sub-format lies
  // further on and needs its own size test: bytes 24 and 25, hence 26.
  uint32_t tag = Load16(format);
  if (tag == 0xFFFE && size >= 26) tag = Load16(format + 24);  // the extensible sub-format
  const uint32_t channels = Load16(format + 2), bits = Load16(format + 14);
  if (channels != 1 && channels != 2) {
    return "the WAV file has " + std::to_string(channels) +
           " channels; only mono and stereo are supported";
  }
  if (Load32(format + 4) == 0) return "the WAV file's sample rate is 0";
  const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool real = tag == 3 && (bits == 32 || bits == 64);
  if (pcm || real) {
    // Whatever the file claimed is overwritten. 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame,
    // and at 44100 Hz a byte rate of 176400.
    const uint32_t align = channels * bits / 8;
    Store16(format + 12, align);
    Store32(format + 8, Load32(format + 4) * align);
    return {};
  }
  // PCM or float that gets here has a width not listed above, such as 12-bit PCM.
  if (tag == 1 || tag == 3) {
    return "the WAV file has " + std::to_string(bits) + "-bit samples, which cannot be read";
  }
  // For the remaining formats the block size cannot be worked out from the sample width, so the
  // file's own is kept and only zero is refused.
  if (Load16(format + 12) == 0 || bits > 32) return "the WAV file's format chunk is not valid";
  return {};
}

// Finds the format and data chunks of a RIFF WAVE image and makes the stream of them; empty or
// why the image cannot be read.
std::string FindChunks(const uint8_t* data, size_t size, MemoryStream* stream) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    return "not a WAV file";
  }
  const uint8_t* format = nullptr;
  uint32_t formatSize = 0;
  const uint8_t* samples = nullptr;
  size_t sampleBytes = 0;
  // at never exceeds size when this test runs, so the unsigned subtraction cannot wrap; the breaks
  // at the end of the body keep it so.
  for (size_t at = 12; size - at >= 8;) {
    const uint32_t chunkSize = Load32(data + at + 4);
    const uint8_t* body = data + at + 8;
    const size_t present = std::min<size_t>(chunkSize, size - at - 8);
    // The first format chunk counts and later ones are skipped; the same goes for data chunks.
    // They may come in either order.
    if (std::memcmp(data + at, "fmt ", 4) == 0 && format == nullptr) {
      if (present < chunkSize || chunkSize < 16) return "the WAV file's format chunk is incomplete";
      format = body;
      formatSize = chunkSize;
    } else if (std::memcmp(data + at, "data", 4) == 0 && samples == nullptr) {
      samples = body;
      sampleBytes = present;
    }
    // A chunk cut short reaches the end of the image, so nothing can follow it.
    if (present < chunkSize) break;
    // A 5-byte chunk at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
    at += 8 + size_t{chunkSize} + (chunkSize & 1);  // chunks keep even sizes
    // An odd last chunk without its padding byte lands one past the end. The chunks found so far
    // are still used.
    if (at > size) break;
  }
  if (format == nullptr) return "the WAV file has no format chunk";
  if (samples == nullptr) return "the WAV file has no data chunk";
  // A data chunk longer than a RIFF file can say is read as far as one can.
  sampleBytes = std::min<size_t>(sampleBytes, UINT32_MAX - 64 - formatSize);
  std::vector<uint8_t>& header = stream->header;
  PutId(&header, "RIFF");
  // The RIFF size leaves out its own 8-byte header. A 16-byte format chunk and 1000 sample bytes
  // give 4 + 8 + 16 + 0 + 8 + 1000 = 1036.
  Put32(&header, static_cast<uint32_t>(4 + 8 + formatSize + (formatSize & 1) + 8 + sampleBytes));
  PutId(&header, "WAVE");
  PutId(&header, "fmt ");
  Put32(&header, formatSize);
  header.insert(header.end(), format, format + formatSize);
  // CheckFormat writes into the copy in the header, never into the caller's image. It must run
  // before the padding is added, while the format chunk is still the last formatSize bytes.
  if (std::string error = CheckFormat(&header[header.size() - formatSize], formatSize);
      !error.empty()) {
    return error;
  }
  if (formatSize & 1) header.push_back(0);
  PutId(&header, "data");
  Put32(&header, static_cast<uint32_t>(sampleBytes));
  stream->samples = samples;
  stream->sampleBytes = sampleBytes;
  stream->at = 0;
  return {};
}

// Closes the file on every way out of ReadWav. A copy would close it a second time.
struct SoundFile {
  SNDFILE* file;
  ~SoundFile() { sf_close(file); }
};

}  // namespace

std::string ReadWav(const uint8_t* data, size_t size, WavSound* sound) {
  // Declared before the closer, so it is destroyed after sf_close and the callbacks never see a
  // dead stream.
  MemoryStream stream{};
  if (std::string error = FindChunks(data, size, &stream); !error.empty()) return error;
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&kMemoryIo, SFM_READ, &info, &stream);
  if (file == nullptr) return std::string("the WAV file cannot be read: ") + sf_strerror(nullptr);
  const SoundFile closer{file};
  // With normalising on, integer formats also arrive as doubles around 1.0, which the factor 32768
  // below relies on.
  sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) {
    return "not a WAV file";
  }
  if ((info.channels != 1 && info.channels != 2) || info.samplerate <= 0) {
    return "the WAV file's format chunk is not valid";
  }
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  sound->rate = static_cast<uint32_t>(info.samplerate);
  sound->channels = static_cast<uint32_t>(info.channels);
  // 8-bit sound stays 8-bit; every other sample format becomes 16-bit, clipped.
  sound->bitsPerSample = subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8 ? 8 : 16;
  sound->samples.clear();
  constexpr sf_count_t kBlock = 4096;
  const auto channels = static_cast<size_t>(info.channels);
  if (sound->bitsPerSample == 8 || subtype == SF_FORMAT_PCM_16) {
    // These read as 16-bit samples exactly.
    std::vector<int16_t> block(kBlock * channels);
    // libsndfile counts frames here, not samples: 100 stereo frames add 200 values, and the rest
    // of the block is left over from earlier reads.
    for (sf_count_t n; (n = sf_readf_short(file, block.data(), kBlock)) > 0;) {
      sound->samples.insert(sound->samples.end(), block.begin(),
                            block.begin() + static_cast<long>(static_cast<size_t>(n) * channels));
    }
  } else {
    // Full scale is 1.0 as libsndfile gives it; louder samples are clipped, and a float that is
    // not a number is silence.
    std::vector<double> block(kBlock * channels);
    for (sf_count_t n; (n = sf_readf_double(file, block.data(), kBlock)) > 0;) {
      for (size_t i = 0; i < static_cast<size_t>(n) * channels; ++i) {
        // 0.5 becomes 16384, while 1.0 becomes 32768 and is clamped to 32767. A NaN must go before
        // the cast, because clamp lets it through and converting it to an integer is undefined.
        const double scaled = std::isnan(block[i]) ? 0.0 : std::nearbyint(block[i] * 32768.0);
        sound->samples.push_back(static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0)));
      }
    }
  }
  // The loops stop alike at the end and on an error; only this tells them apart. After an error,
  // sound keeps what was read before it.
  if (sf_error(file) != SF_ERR_NO_ERROR) {
    return std::string("the WAV file cannot be read: ") + sf_strerror(file);
  }
  return {};
}

std::string BuildWav(uint32_t rate, uint32_t channels, uint32_t bitsPerSample,
                     const int16_t* samples, size_t count, std::vector<uint8_t>* image) {
  if ((channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16)) {
    return "a WAV file holds 8- or 16-bit samples in one or two channels here";
  }
  const uint32_t bytesPerSample = bitsPerSample / 8;
  // count is in samples over all channels, not frames. The limit keeps the sizes in the header
  // within 32 bits, padding included.
  if (count > (UINT32_MAX - 44) / bytesPerSample) return "the sound is too long for a WAV file";
  const uint32_t dataBytes = static_cast<uint32_t>(count * bytesPerSample);
  std::vector<uint8_t>& out = *image;
  out.clear();
  out.reserve(44 + dataBytes + 1);
  PutId(&out, "RIFF");
  // 36 is "WAVE" (4), the format chunk (24) and the data chunk's header (8). Three 8-bit samples
  // give 36 + 3 + 1 = 40, while the data chunk itself says 3.
  Put32(&out, 36 + dataBytes + (dataBytes & 1));
  PutId(&out, "WAVE");
  PutId(&out, "fmt ");
  Put32(&out, 16);
  Put16(&out, kFormatPcm);
  Put16(&out, channels);
  Put32(&out, rate);
  Put32(&out, rate * channels * bytesPerSample);
  Put16(&out, channels * bytesPerSample);
  Put16(&out, bitsPerSample);
  PutId(&out, "data");
  Put32(&out, dataBytes);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t value = static_cast<uint16_t>(samples[i]);
    if (bytesPerSample == 1) {
      // 8-bit WAV samples are unsigned with silence at 128: 0 gives 128, 32767 gives 127 + 128 =
      // 255, and -32768 gives 128 + 128 = 256, which the cast wraps to 0.
      out.push_back(static_cast<uint8_t>((value >> 8) + 128));
    } else {
      Put16(&out, value);
    }
  }
  if (dataBytes & 1) out.push_back(0);
  return {};
}

std::string WriteWavFile(const std::string& path, uint32_t rate, uint32_t channels,
                         uint32_t bitsPerSample, const int16_t* samples, size_t count) {
  std::vector<uint8_t> image;
  // Built before the file is opened, so a refused sound leaves an existing file as it was.
  if (std::string error = BuildWav(rate, channels, bitsPerSample, samples, count, &image);
      !error.empty()) {
    return error;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  // Closing flushes the buffer, so a late write error shows in the test below, as does a failed
  // open.
  file.close();
  if (!file) return "cannot write " + path + ": " + std::strerror(errno);
  return {};
}

}  // namespace vexa
