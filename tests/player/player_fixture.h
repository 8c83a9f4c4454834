// The player run on the simulated platform: files to play, messages and keys posted at chosen
// times, and probes that run a check inside the player's message loop.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "platform/milliseconds.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_window.h"
#include "platform/window_class.h"
#include "player/player.h"
#include "sound/driver_choice.h"
#include "support/engine_movies.h"
#include "support/temp_folder.h"
#include "support/video_streams.h"

namespace vexa {

// A window of the test's own, made before the player's: messages posted to it run a check
// inside the player's message loop at a chosen time.
inline std::vector<std::function<void()>> probes;
inline intptr_t ProbeProcedure(platform::Window* window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam) {
  if (message == platform::kWmChar && wParam < probes.size()) probes[wParam]();
  return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterPlayerWindowClass(false);
    platform::RegisterWindowClass({"Probe", ProbeProcedure, false});
    ReadMilliseconds();  // the engine's clock reads 0 only at its first use
    platform::sim::Clock().AdvanceMilliseconds(1000);
  }
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    platform::sim::Desktop().Reset();
    platform::sim::Shell().Reset();
    platform::sim::Windows().Reset();
    platform::sim::Messages().Reset();
    platform::ClearMessageQueue();
    // A process keeps the sound driver its first track opened with; each test is a new start.
    ProcessSoundDriver() = SoundDriverChoice();
    probes.clear();
    start_ = platform::sim::Clock().TimeGetTime();
  }
  void TearDown() override {
    platform::DestroyWindow(probe_);
    platform::ClearMessageQueue();
  }

  // A file of frames frames at 10 a second.
  std::string File(testing::EngineMovie movie = {}) {
    return ImageFile(testing::BuildEngineMovie(movie));
  }
  std::string ImageFile(const std::vector<uint8_t>& image) {
    const std::string path = folder_.Path("clip" + std::to_string(++files_) + ".vxa");
    testing::WriteFile(path, image);
    return path;
  }
  // Drops paths on the player's window at ms, with the key state keys.
  void Drop(uint32_t ms, std::vector<std::string> paths, intptr_t keys = 0) {
    platform::sim::Messages().PostAt(start_ + ms, platform::kWmDropFiles,
                                     platform::sim::Shell().Drop(std::move(paths)), keys);
  }
  // Posts at ms after the start of the test.
  void At(uint32_t ms, uint32_t message, uintptr_t wParam = 0) {
    platform::sim::Messages().PostAt(start_ + ms, message, wParam);
  }
  void Key(uint32_t ms, char key) { At(ms, platform::kWmChar, static_cast<unsigned char>(key)); }
  // Runs check at ms inside the player's loop.
  void Probe(uint32_t ms, std::function<void()> check) {
    if (probe_ == nullptr) {
      platform::WindowParams params;
      probe_ = platform::CreateWindowOfClass("Probe", params);
    }
    probes.push_back(std::move(check));
    platform::sim::Messages().PostAt(start_ + ms, platform::kWmChar, probes.size() - 1, 0, probe_);
  }
  int Play(const std::vector<std::string>& arguments) {
    OptionSources sources;
    sources.quickPlay = [] { return std::string(); };
    sources.screenWidth = platform::sim::Desktop().ScreenWidth();
    sources.screenHeight = platform::sim::Desktop().ScreenHeight();
    Startup startup;
    if (ReadStartup(arguments, sources, &startup) != StartupResult::kPlay) return -1;
    const int code = RunPlayer(startup);
    elapsed_ = platform::sim::Clock().TimeGetTime() - start_;
    return code;
  }
  std::vector<platform::sim::RecordedMessageBox> Boxes() {
    return platform::sim::Desktop().MessageBoxes();
  }
  // The player's window, while it lives.
  static platform::Window* PlayerWindow() {
    platform::Window* windows[4];
    const int count = platform::LiveWindows(windows, 4);
    return count > 0 ? windows[count - 1] : nullptr;
  }
  // The summary box's "Total frames played" line, or -1 without a summary box.
  int FramesPlayed() {
    for (const auto& box : Boxes()) {
      if (box.caption != "Vexa Playback Summary") continue;
      const size_t at = box.text.find("Total frames played: ");
      return std::atoi(box.text.c_str() + at + 21);
    }
    return -1;
  }

  testing::TempFolder folder_;
  int files_ = 0;
  platform::Window* probe_ = nullptr;
  uint32_t start_ = 0;
  uint32_t elapsed_ = 0;
};

}  // namespace vexa
