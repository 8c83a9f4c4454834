// What the DirectDraw, DirectSound and waveOut units share: loading a library that may be
// missing, and the system's form of a PCM format.
#pragma once

#include "platform/wave_format.h"
#include "platform/win32/win32_api.h"

namespace vexa::platform::win32 {

// A missing library is a quiet failure, not a box asking for a disk.
inline HMODULE LoadQuietly(const char* name) {
  if (name == nullptr) return nullptr;
  const UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA(name);
  SetErrorMode(before);
  return library;
}

inline WAVEFORMATEX SystemWaveFormat(const WaveFormat& format) {
  WAVEFORMATEX system{};
  system.wFormatTag = format.formatTag;
  system.nChannels = format.channels;
  system.nSamplesPerSec = format.samplesPerSecond;
  system.nAvgBytesPerSec = format.averageBytesPerSecond;
  system.nBlockAlign = format.blockAlign;
  system.wBitsPerSample = format.bitsPerSample;
  return system;
}

}  // namespace vexa::platform::win32
