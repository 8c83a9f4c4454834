// waveOut on the system's multimedia functions. The driver polls each header's done flag; the
// system reports a played buffer to a callback of ours, which sets that flag.
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_media.h"

namespace vexa::platform::win32 {

namespace {

// The system's header for each of ours; its user field names ours.
struct SystemHeader {
  WAVEHDR header{};
};

// The system tells us of every played buffer on its own thread; the header it played carries
// ours, whose done flag the driver polls. Nothing else is touched there, as the system asks of
// such a callback.
void CALLBACK Played(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR parameter, DWORD_PTR) {
  if (message != WOM_DONE) return;
  auto* header = reinterpret_cast<WAVEHDR*>(parameter);
  auto* ours = reinterpret_cast<WaveHeader*>(header->dwUser);
  uint32_t flags = ours->flags.load(std::memory_order_relaxed);
  while (!ours->flags.compare_exchange_weak(flags, (flags & ~kWaveHeaderInQueue) | kWaveHeaderDone,
                                            std::memory_order_acq_rel)) {
  }
}

class SystemWaveOutDevice final : public WaveOutDevice {
 public:
  explicit SystemWaveOutDevice(HWAVEOUT handle) : handle_(handle) {}

  bool PrepareHeader(WaveHeader* ours) override {
    if (ours == nullptr) return false;
    std::lock_guard lock(mutex_);
    std::unique_ptr<SystemHeader>& made = headers_[ours];
    if (made == nullptr) made = std::make_unique<SystemHeader>();
    WAVEHDR& h = made->header;
    if (h.dwFlags & WHDR_PREPARED) return true;
    h = WAVEHDR{};
    h.lpData = reinterpret_cast<LPSTR>(ours->data);
    h.dwBufferLength = ours->length;
    h.dwUser = reinterpret_cast<DWORD_PTR>(ours);
    if (waveOutPrepareHeader(handle_, &h, sizeof(h)) != MMSYSERR_NOERROR) {
      headers_.erase(ours);
      return false;
    }
    ours->flags.fetch_or(kWaveHeaderPrepared);
    return true;
  }

  bool UnprepareHeader(WaveHeader* ours) override {
    std::lock_guard lock(mutex_);
    auto found = headers_.find(ours);
    if (found == headers_.end() || (ours->flags.load() & kWaveHeaderInQueue)) return false;
    if (waveOutUnprepareHeader(handle_, &found->second->header, sizeof(WAVEHDR)) !=
        MMSYSERR_NOERROR) {
      return false;
    }
    headers_.erase(found);
    ours->flags.fetch_and(~kWaveHeaderPrepared);
    return true;
  }

  bool Write(WaveHeader* ours) override {
    std::lock_guard lock(mutex_);
    auto found = headers_.find(ours);
    if (found == headers_.end() || (ours->flags.load() & kWaveHeaderInQueue)) return false;
    WAVEHDR& h = found->second->header;
    // The driver may have shortened the buffer since it was prepared.
    h.lpData = reinterpret_cast<LPSTR>(ours->data);
    h.dwBufferLength = ours->length;
    h.dwFlags &= ~WHDR_DONE;
    ours->flags.store((ours->flags.load() & ~kWaveHeaderDone) | kWaveHeaderInQueue);
    if (waveOutWrite(handle_, &h, sizeof(h)) != MMSYSERR_NOERROR) {
      ours->flags.fetch_and(~kWaveHeaderInQueue);
      return false;
    }
    return true;
  }

  bool Pause() override { return waveOutPause(handle_) == MMSYSERR_NOERROR; }
  bool Restart() override { return waveOutRestart(handle_) == MMSYSERR_NOERROR; }

  bool Reset() override {
    std::lock_guard lock(mutex_);
    if (waveOutReset(handle_) != MMSYSERR_NOERROR) return false;
    // Every buffer is back once the reset returns, whenever the system's notes of it arrive.
    for (auto& [ours, system] : headers_) {
      if (ours->flags.load() & kWaveHeaderInQueue) {
        ours->flags.store((ours->flags.load() & ~kWaveHeaderInQueue) | kWaveHeaderDone);
      }
    }
    return true;
  }

  bool SetVolume(uint32_t levels) override {
    return waveOutSetVolume(handle_, levels) == MMSYSERR_NOERROR;
  }

  bool Close() override {
    {
      std::lock_guard lock(mutex_);
      for (auto& [ours, system] : headers_) {
        if (ours->flags.load() & kWaveHeaderInQueue) return false;
      }
      for (auto& [ours, system] : headers_) {
        waveOutUnprepareHeader(handle_, &system->header, sizeof(WAVEHDR));
        ours->flags.fetch_and(~kWaveHeaderPrepared);
      }
      if (waveOutClose(handle_) != MMSYSERR_NOERROR) return false;
    }
    delete this;
    return true;
  }

 private:
  HWAVEOUT handle_;
  std::mutex mutex_;
  std::map<WaveHeader*, std::unique_ptr<SystemHeader>> headers_;
};

class SystemWaveOutService final : public WaveOut {
 public:
  WaveOutDevice* Open(const WaveFormat& format) override {
    const WAVEFORMATEX system = SystemWaveFormat(format);
    HWAVEOUT handle = nullptr;
    if (waveOutOpen(&handle, WAVE_MAPPER, &system, reinterpret_cast<DWORD_PTR>(&Played), 0,
                    CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      return nullptr;
    }
    return new SystemWaveOutDevice(handle);
  }
};

}  // namespace

WaveOut& WaveOutInstance() {
  static SystemWaveOutService service;
  return service;
}

}  // namespace vexa::platform::win32
