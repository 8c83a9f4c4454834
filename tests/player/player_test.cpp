/*
 * Plays short movies through the whole player on a simulated clock, screen, sound and shell, then
 * checks what a user would have seen, heard or waited for. A test first posts keys, messages,
 * drops and probes at times counted from SetUp, then calls Play, which runs the message loop to
 * its end. Probes run inside that loop and store pixels or volumes in captured locals, which are
 * compared once Play has returned. A test that plays more than once calls SetUp in between, for a
 * new start time and an empty queue.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "platform/profile.h"
#include "platform/sim/sim_sound.h"
#include "player/maker_site.h"
#include "player/overlay.h"
#include "player/statistics_line.h"
#include "player/text_block.h"
#include "player/volume_control.h"
#include "player_fixture.h"
#include "support/png_pictures.h"
#include "support/video_streams.h"

namespace vexa {
namespace {

using platform::sim::Clock;
using platform::sim::Messages;
using testing::EngineMovie;

// Within a frame of the expected time.
#define EXPECT_NEAR_MS(actual, expected) EXPECT_NEAR(double(actual), double(expected), 100)

TEST_F(PlayerTest, LoopsThenShowsTheClosingClip) {
  // Three passes of ten frames at 10 a second take 3000 ms, and the closing clip adds 2250. The
  // summary of one looped file adds its passes up to 30.
  EXPECT_EQ(Play({File(), "/L3", "/S"}), 0);
  EXPECT_NEAR_MS(elapsed_, 3 * 1000 + 2250);
  EXPECT_EQ(FramesPlayed(), 30);
  EXPECT_EQ(PlayerWindow(), nullptr);
}

TEST_F(PlayerTest, AListPlaysEachFileOncePerPass) {
  const std::string a = File(), b = File({.frames = 5});
  // The list repeats as a whole: a, b, a, b. The count covers only the last playing of b, so it is
  // 5 and not 10.
  EXPECT_EQ(Play({a, b, "/L2", "/S"}), 0);
  EXPECT_NEAR_MS(elapsed_, 2 * (1000 + 500) + 2250);
  EXPECT_EQ(FramesPlayed(), 5);  // the summary is the last file's
}

TEST_F(PlayerTest, SkipMovesToTheNextFileButNotOutOfTheClip) {
  // Cuts the first file at 300 ms. The second then ends at 800 and the clip runs until 3050, so
  // the key at 2000 lands inside the clip and must not shorten it.
  Key(300, '.');
  Key(2000, '.');  // in the closing clip
  EXPECT_EQ(Play({File(), File({.frames = 5})}), 0);
  EXPECT_NEAR_MS(elapsed_, 300 + 500 + 2250);
}

TEST_F(PlayerTest, EscapeShowsTheClipAndEscapeAgainEndsAtOnce) {
  // The file lasts 5000 ms, so neither key can be confused with its own end. About three frames
  // have played at the first, and the second comes 1000 ms into the clip.
  Key(300, 27);
  Key(1300, 27);
  EXPECT_EQ(Play({File({.frames = 50}), "/S"}), 0);
  EXPECT_NEAR_MS(elapsed_, 1300);
  EXPECT_NEAR(FramesPlayed(), 3, 1);  // filled at the first Esc
}

TEST_F(PlayerTest, DisabledControlsDoNothing) {
  const struct {
    const char* disable;
    char key;
    uint32_t expected;
  } cases[] = {
      {"/U4", 27, 1000 + 2250},
      {"/U2", '.', 1000 + 2250},
      {"/U1", ' ', 1000 + 2250},
      {"/U0", ' ', 2100 + 2250},  // paused from 200 to 1200, and a frame's wait after it
  };
  for (const auto& c : cases) {
    // Each row needs its own start time and an empty queue, or the time and keys of the row before
    // would count in this one.
    SetUp();
    Key(200, c.key);
    // This second Space ends the pause in the /U0 row: 1000 ms of film, 1000 of pause and up to
    // 100 until the next frame make 2100. With /U1 both keys are ignored.
    if (c.key == ' ') Key(1200, ' ');
    EXPECT_EQ(Play({File(), c.disable}), 0);
    EXPECT_NEAR_MS(elapsed_, c.expected) << c.disable;
  }
}

TEST_F(PlayerTest, LosingTheFocusPausesAndTheUsersPauseIsKept) {
  const struct {
    const char* keepPlaying;
    bool userPause;
    uint32_t expected;
  } cases[] = {
      // Each pause adds its length and a frame's wait after it.
      {"/L1", false, 1600 + 2250},  // paused while away from 200 to 700
      {"/J", false, 1000 + 2250},
      {"/L1", true, 2100 + 2250},  // paused by Space at 100 until Space at 1100
  };
  for (const auto& c : cases) {
    SetUp();
    At(0, platform::kWmSetFocus);
    if (c.userPause) {
      Key(100, ' ');
      Key(1100, ' ');
    }
    // In the last row the focus goes and returns inside the user's pause. If its return at 700
    // resumed playing, Space at 1100 would pause again instead of resuming.
    At(200, platform::kWmKillFocus);
    At(700, platform::kWmSetFocus);
    EXPECT_EQ(Play({File(), c.keepPlaying}), 0);
    EXPECT_NEAR_MS(elapsed_, c.expected) << c.keepPlaying << c.userPause;
  }
}

TEST_F(PlayerTest, EnterStepsOneFrameWhilePaused) {
  Key(100, ' ');
  Key(1100, ' ');
  EXPECT_EQ(Play({File()}), 0);
  // The run without steps is the measure, so the waits around the pause cancel out. The tolerance
  // can then be 20 ms, well under the 100 ms that one lost or doubled step would make.
  const uint32_t paused = elapsed_;

  SetUp();
  Key(100, ' ');
  Key(400, 13);
  Key(700, 13);
  Key(1100, ' ');
  EXPECT_EQ(Play({File()}), 0);
  // Two frames were played during the pause, so two fewer are left after it.
  EXPECT_NEAR(double(elapsed_), double(paused) - 200, 20);
}

TEST_F(PlayerTest, StatisticsWidenANarrowWindowByAMultipleOfFour) {
  int32_t windowWidth = 0, clientWidth = 0, pictureX = -1, yellow = 0;
  platform::TextSize text{};
  Probe(300, [&] {
    platform::Window* window = PlayerWindow();
    platform::Gdi& gdi = *platform::GetPlatform().gdi;
    platform::DeviceContext* dc = gdi.GetDC(window);
    gdi.GetTextExtent(dc, kStatisticsSample, 100, &text);
    gdi.ReleaseDC(window, dc);
    windowWidth = window->WindowRect().Width();
    clientWidth = window->ClientRect().Width();
    const platform::Point origin = window->ClientOrigin();
    const platform::PixelBuffer& screen = *platform::sim::Display().Screen();
    // Scans one row, four pixels below the statistics line, from the left; the first pixel that is
    // not 0 is the picture's left edge. If there is none, pictureX stays -1 and the comparison
    // fails.
    for (int32_t x = 0; x < clientWidth && pictureX < 0; ++x) {
      if (screen.Read(origin.x + x, origin.y + text.height + 4) != 0) pictureX = x;
    }
    for (int32_t y = 0; y < text.height; ++y) {
      for (int32_t x = 0; x < clientWidth; ++x) yellow += screen.Read(origin.x + x, origin.y + y) == 0xFFFF00;
    }
  });
  EXPECT_EQ(Play({File({.width = 160, .height = 32}), "/Q"}), 0);
  EXPECT_EQ(windowWidth, text.width + 8);
  const int32_t frame = windowWidth - clientWidth;  // what the frame takes across
  // Halving comes before rounding down to a multiple of four: 694 spare pixels give 347 and then
  // 344. Rounding first would give 346, which is no multiple of four.
  EXPECT_EQ(pictureX, (windowWidth - (160 + frame)) / 2 / 4 * 4);
  EXPECT_GT(yellow, 100);  // the statistics line is drawn above the picture
}

TEST_F(PlayerTest, TwiceTheSizeIsDoubledByTheCopy) {
  platform::Rect client;
  Probe(300, [&] { client = PlayerWindow()->ClientRect(); });
  // A switch of -2 asks for twice the source, so 320 x 240 becomes 640 x 480. The summary gives
  // the size shown, not the size in the file.
  EXPECT_EQ(Play({File({.width = 320, .height = 240}), "/W-2", "/H-2", "/S"}), 0);
  EXPECT_EQ(client, (platform::Rect{0, 0, 640, 480}));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().back().text.find("Video: 640 x 480"), std::string::npos);
}

TEST_F(PlayerTest, TheSystemMenuCloseEndsAtOnce) {
  At(300, platform::kWmSysCommand, platform::kScClose);
  EXPECT_EQ(Play({File(), "/S"}), 0);
  EXPECT_NEAR_MS(elapsed_, 300);
  EXPECT_EQ(FramesPlayed(), -1);  // no summary was filled

  SetUp();
  // Esc fills the summary before the clip starts. A close during the clip then cuts the clip short
  // but still shows that summary, unlike the close during the film above.
  Key(200, 27);
  At(500, platform::kWmSysCommand, platform::kScClose);
  EXPECT_EQ(Play({File(), "/S"}), 0);
  EXPECT_NEAR_MS(elapsed_, 500);
  EXPECT_NEAR(FramesPlayed(), 2, 1);
}

TEST_F(PlayerTest, FailuresShowTheirBoxAndEndWithOne) {
  const std::string good = File();
  const struct {
    std::vector<std::string> arguments;
    const char* caption;
    const char* text;  // the start of it
  } cases[] = {
      {{folder_.Path("missing.vxa")}, "Vexa Error", "Error opening file"},
      {{folder_.Path("missing.vxa") + "|0"}, "Vexa Error", "Error opening file."},
      {{good + "|7"}, "Vexa Error", ""},
      {{":999999999"}, "Vexa Error", ""},
  };
  for (const auto& c : cases) {
    SetUp();
    EXPECT_EQ(Play(c.arguments), 1) << c.arguments[0];
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.arguments[0];
    EXPECT_EQ(boxes[0].caption, c.caption);
    // Searching backwards from position 0 makes this a test for a prefix. An empty text matches
    // every message, so those rows pin only the caption, the icon and the exit code.
    EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].style, platform::kMessageBoxIconError);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(PlayerWindow(), nullptr);
  }

  SetUp();
  // The file is good, so only the window can fail. The switch goes back before the first ASSERT,
  // which would leave the test at once if it failed.
  platform::sim::Windows().SetCreationFails(true);
  EXPECT_EQ(Play({good}), 1);
  platform::sim::Windows().SetCreationFails(false);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Windows");
  EXPECT_EQ(Boxes()[0].text, "Error creating window.");
}

TEST_F(PlayerTest, AnotherProgramsWindowOwnsThePlayersOrNoWindowIsMade) {
  const std::string clip = File();
  uintptr_t owner = 0;
  // The owner belongs to the live window, so it has to be read during play.
  Probe(300, [&] { owner = static_cast<platform::sim::SimWindow*>(PlayerWindow())->ownerHandle(); });
  platform::sim::Windows().AddForeignWindow(1234);
  EXPECT_EQ(Play({clip, "/#1234"}), 0);
  EXPECT_EQ(owner, 1234u);

  SetUp();  // a handle that names no window
  EXPECT_EQ(Play({clip, "/#99"}), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Error creating window.");
}

TEST_F(PlayerTest, TheUpdateQuestionComesBeforeAFileButNeverForTheProgramsOwnVideo) {
  // The date is the same for the first two runs, so only the argument decides whether the question
  // comes. SetUp does not touch the date, so later tests rely on the last line here to put 2002
  // back.
  Clock().SetLocalDate(2026, 12, 18);
  EXPECT_EQ(Play({":999999999"}), 1);
  EXPECT_EQ(Boxes().size(), 1u);  // only the failed open

  SetUp();
  // The answer has to be queued before Play, because the box opens inside it. With No the file
  // plays as usual; the Yes below ends the run with 1 after opening the version page.
  platform::sim::Desktop().QueueAnswer(platform::kAnswerNo);
  EXPECT_EQ(Play({File()}), 0);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes()[0].caption, "New version check...");
  EXPECT_NE(Boxes()[0].owner, nullptr);

  SetUp();
  Clock().SetLocalDate(2026, 12, 27);
  platform::sim::Desktop().QueueAnswer(platform::kAnswerYes);
  EXPECT_EQ(Play({File()}), 1);
  ASSERT_EQ(platform::sim::Shell().Calls().size(), 1u);
  EXPECT_EQ(platform::sim::Shell().Calls()[0].file, VersionPageAddress());
  Clock().SetLocalDate(2002, 5, 15);
}

TEST_F(PlayerTest, AClickOnTheClosingClipOpensTheHomePage) {
  // The first click falls in the film and is ignored; the second comes 500 ms into the clip. The
  // single recorded call belongs to the second.
  At(500, platform::kWmLButtonUp);
  At(1500, platform::kWmLButtonUp);
  EXPECT_EQ(Play({File()}), 0);
  const auto calls = platform::sim::Shell().Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, HomePageLink());
}

// The screen's pixel values over a rectangle of the player's client area, row by row.
std::vector<uint32_t> ClientPixels(const platform::Rect& r) {
  // Call this only from a probe: without a live player window there is no last entry to take. The
  // values come from the simulated screen, so they include the overlay as shown.
  platform::Window* windows[4];
  const int count = platform::LiveWindows(windows, 4);
  platform::Window* window = windows[count - 1];  // the player's, made after the probe's
  const platform::Point origin = window->ClientOrigin();
  const platform::PixelBuffer& screen = *platform::sim::Display().Screen();
  std::vector<uint32_t> pixels;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      pixels.push_back(screen.Read(origin.x + x, origin.y + y));
    }
  }
  return pixels;
}

// What the overlay shows for lines: our renderer's box in the screen's pixel values.
std::vector<uint32_t> BlockPixels(const std::vector<std::string>& lines) {
  const platform::PixelBuffer& screen = *platform::sim::Display().Screen();
  const int32_t bytes = screen.bytes_per_pixel();
  const TextBlockSize size = MeasureTextBlock(lines);
  std::vector<uint8_t> image(static_cast<size_t>(size.width) * size.height * bytes);
  DrawTextBlock(lines, image.data(), size.width * bytes, bytes,
                platform::EncodeColour(screen.layout(), kOverlayInk),
                platform::EncodeColour(screen.layout(), kOverlayPaper));
  // The values start at 0 and only the pixel's own bytes are copied in, so 16-bit and 24-bit
  // pixels compare with what the screen returns. Rows are packed: at 24 bits pixel 10 starts at
  // byte 30.
  std::vector<uint32_t> pixels(static_cast<size_t>(size.width) * size.height);
  for (size_t i = 0; i < pixels.size(); ++i) std::memcpy(&pixels[i], &image[i * bytes], bytes);
  return pixels;
}

platform::Rect BlockAt(const std::vector<std::string>& lines, int32_t x, int32_t y) {
  const TextBlockSize size = MeasureTextBlock(lines);
  return {x, y, x + size.width, y + size.height};
}

bool Uniform(const std::vector<uint32_t>& pixels) {
  // An empty vector counts as uniform: the predicate, which reads the first pixel, is then never
  // called.
  return std::all_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p == pixels[0]; });
}

TEST_F(PlayerTest, TheKeyListShowsOverThePictureUntilAskedAgain) {
  const std::vector<std::string>& help = HelpLines();
  const TextBlockSize size = MeasureTextBlock(help);
  // Centred over the picture, but at least 8 pixels from the left and top: a block 200 wide would
  // start at 60, one 310 wide at 8 instead of 5.
  const platform::Rect place =
      BlockAt(help, std::max(8, (320 - size.width) / 2), std::max(8, (240 - size.height) / 2));
  std::vector<uint32_t> shown, hidden, again;
  Key(100, '?');
  Probe(400, [&] { shown = ClientPixels(place); });  // the picture changes beneath it
  // F1 and the question mark switch the same list, so this hides what the key at 100 showed. The
  // film lasts 1500 ms, which keeps the last probe ahead of the closing clip.
  At(600, platform::kWmKeyDown, platform::kVkF1);
  Probe(800, [&] { hidden = ClientPixels(place); });
  At(1000, platform::kWmKeyDown, platform::kVkF1);
  Probe(1200, [&] { again = ClientPixels(place); });
  EXPECT_EQ(Play({File({.width = 320, .height = 240, .frames = 15})}), 0);
  EXPECT_EQ(shown, BlockPixels(help));
  EXPECT_EQ(again, BlockPixels(help));
  EXPECT_TRUE(Uniform(hidden));  // each frame is one flat colour
}

TEST_F(PlayerTest, ANoticeShowsForTwoSecondsInEveryBlittingStyle) {
  const std::vector<std::string> notice = {"Volume 95%"};
  const platform::Rect place = BlockAt(notice, 8, 8);
  const struct {
    const char* style;
    const char* name;
    platform::PixelLayout desktop;
  } cases[] = {
      {"/B2", "DIB Section", platform::RgbLayout(32)},
      {"/B2", "DIB Section", platform::kLayout565},
      {"/B2", "DIB Section", platform::RgbLayout(24)},
      {"/B1", "DirectDraw primary surface", platform::RgbLayout(32)},
      {"/B3", "DirectDraw YV12 overlay", platform::RgbLayout(32)},
      {"/B10", "DirectDraw RGB off-screen system surface", platform::RgbLayout(32)},
  };
  for (const auto& [style, name, desktop] : cases) {
    SetUp();
    platform::sim::Display().SetDesktop(1024, 768, desktop);
    platform::WriteProfileString(kProfileSection, kVolumeKey, nullptr);  // each run from 100 %
    ResetDisplayState();
    platform::DirectDrawMachine& machine = platform::sim::Display().direct_draw().machine();
    machine.library_present = machine.overlays = machine.yuv_offscreen = true;
    std::vector<uint32_t> before, during, after;
    Key(100, ' ');  // paused: the notice comes and goes without a frame presented
    Probe(150, [&] { before = ClientPixels(place); });
    At(200, platform::kWmKeyDown, platform::kVkDown);
    Probe(500, [&] { during = ClientPixels(place); });
    // This has to run before Space at 2400 resumes play, so kNoticeMilliseconds must stay below
    // 2100. The film is paused on one frame, so the pixels can be compared exactly with those from
    // before.
    Probe(200 + kNoticeMilliseconds + 100, [&] { after = ClientPixels(place); });
    Key(2400, ' ');
    EXPECT_EQ(Play({File({.width = 160, .height = 64, .frames = 5}), style, "/S"}), 0) << style;
    EXPECT_EQ(during, BlockPixels(notice)) << style;
    EXPECT_EQ(after, before) << style;
    EXPECT_TRUE(Uniform(before)) << style;
    ASSERT_FALSE(Boxes().empty());
    // Checks which style was really used. Without this a fallback to another style could show the
    // same pixels and pass.
    EXPECT_NE(Boxes().back().text.find(std::string("Blitting style: ") + name), std::string::npos)
        << Boxes().back().text;
  }
  // SetUp leaves the display alone, so the desktop and machine of the last row would otherwise
  // carry over into later tests.
  ResetDisplayState();
  platform::sim::Display().Reset();
}

TEST_F(PlayerTest, InformationShowsTheFrameAndItsTime) {
  // The first two lines of the box at the bottom left: frame 1 or 2 was on screen at the pause.
  int shownFrame = 0;
  bool hidden = false;
  const auto findFrame = [&] {
    const platform::PixelBuffer& screen = *platform::sim::Display().Screen();
    const uint32_t paper = platform::EncodeColour(screen.layout(), kOverlayPaper);
    // Row 231 is the lowest row of a box that ends 8 pixels above the bottom of a 240-row picture.
    // The loop climbs along the box's left edge while the pixel above is still paper, and so stops
    // at the box's top row.
    int32_t top = 240 - 8 - 1;
    while (top > 0 && ClientPixels({8, top - 1, 9, top})[0] == paper) --top;
    for (uint32_t n = 1; n <= 20; ++n) {
      char time[32];
      // Frame 1 is at time 0 and each frame lasts 10 hundredths, so frame 2 reads 0:00.10.
      std::snprintf(time, sizeof(time), "Time 0:00.%02u of 0:02.00", (n - 1) * 10);
      const std::vector<std::string> frame = {"Frame " + std::to_string(n) + " of 20"};
      std::vector<uint32_t> want = BlockPixels(frame), timeRows = BlockPixels({time});
      const int32_t width = MeasureTextBlock(frame).width, rows = kTextBlockPadding + 13;
      // Keeps only the top padding and the first line of text, since the real box goes on with
      // more lines where a one-line block has its bottom padding. Each line is compared over its
      // own width, because the box may be wider.
      want.resize(static_cast<size_t>(width) * rows);
      const int32_t timeWidth = MeasureTextBlock({time}).width;
      // The time is the second line of the box, so its rows are taken without the top padding that
      // a block of its own begins with.
      std::vector<uint32_t> wantTime(timeRows.begin() + timeWidth * kTextBlockPadding,
                                     timeRows.begin() + timeWidth * rows);
      if (ClientPixels({8, top, 8 + width, top + rows}) == want &&
          ClientPixels({8, top + rows, 8 + timeWidth, top + rows + 13}) == wantTime) {
        shownFrame = static_cast<int>(n);
      }
    }
  };
  Key(100, ' ');
  Key(150, 'I');
  Probe(300, findFrame);
  Key(400, 'i');
  // Play is still paused here, so hiding the box has to bring the picture back without a new
  // frame.
  Probe(500, [&] { hidden = Uniform(ClientPixels({0, 120, 320, 240})); });
  Key(600, ' ');
  EXPECT_EQ(Play({File({.width = 320, .height = 240, .frames = 20})}), 0);
  EXPECT_GE(shownFrame, 1);
  EXPECT_LE(shownFrame, 2);
  EXPECT_TRUE(hidden);
}

// The DirectSound buffer's volume (hundredths of a decibel) while a movie plays.
int32_t SecondaryVolume() {
  platform::sim::SimSound& sound = platform::sim::Sound();
  std::lock_guard lock(sound.mutex());
  // Takes the first buffer in use that is not the primary one. DirectSound volumes are 0 or below,
  // so the 1 returned when there is none cannot pass for a level.
  for (uint32_t i = 0; i < platform::sim::SimSound::kBuffers; ++i) {
    if (sound.buffer(i).used && !sound.buffer(i).primary) return sound.buffer(i).volume;
  }
  return 1;
}

TEST_F(PlayerTest, VolumeKeysReachTheDriverAndTheLevelIsRememberedButNotTheMute) {
  std::vector<int32_t> volumes;
  const auto sample = [&] { volumes.push_back(SecondaryVolume()); };
  Probe(50, sample);
  // Each arrow key moves the level by 5: two down make 90, and the one up later makes 95. Muting
  // sends DirectSound's minimum, -10000, and unmuting returns to 90, not to 100.
  At(100, platform::kWmKeyDown, platform::kVkDown);
  At(150, platform::kWmKeyDown, platform::kVkDown);
  Probe(300, sample);
  Key(400, 'm');
  Probe(500, sample);
  Key(600, 'M');
  Probe(700, sample);
  At(800, platform::kWmKeyDown, platform::kVkUp);
  Probe(900, sample);
  // Mutes again before the film ends, so what is stored must be the level beneath the mute.
  Key(950, 'm');
  const std::string clip = File({.frames = 12, .sound = true});
  EXPECT_EQ(Play({clip}), 0);
  // 100 %, 90 %, muted, 90 %, 95 % in the driver's decibel steps.
  EXPECT_EQ(volumes, (std::vector<int32_t>{0, -94, -10000, -94, -49}));
  char stored[16];
  platform::GetProfileString(kProfileSection, kVolumeKey, "", stored, sizeof(stored));
  EXPECT_STREQ(stored, "95");

  // The profile lies in the test's folder and survives SetUp, so this run starts from the stored
  // 95. SetUp drops the probes, and the sampler appends to the same vector, which is why both are
  // renewed.
  SetUp();
  volumes.clear();
  Probe(300, sample);
  EXPECT_EQ(Play({clip}), 0);
  EXPECT_EQ(volumes, (std::vector<int32_t>{-49}));  // 95 % again, and not muted
}

TEST_F(PlayerTest, TheWaveOutLevelHoldsAcrossARestartedLoop) {
  std::vector<uint32_t> levels;
  const auto sample = [&] {
    platform::sim::SimSound& sound = platform::sim::Sound();
    std::lock_guard lock(sound.mutex());
    for (uint32_t i = 0; i < platform::sim::SimSound::kDevices; ++i) {
      // A closed device adds nothing, so a pass without sound would leave the list short. Each
      // 16-bit half of the value is one channel: 0x7999 is 31129, about 95 % of 32768.
      if (sound.device(i).open) levels.push_back(sound.device(i).volume);
    }
  };
  At(100, platform::kWmKeyDown, platform::kVkDown);
  Probe(300, sample);
  Probe(1500, sample);  // the sound was switched off and on again for the second pass
  EXPECT_EQ(Play({File({.frames = 10, .sound = true}), "/Z", "/L2"}), 0);
  // 95 % of waveOut's range, which the driver keeps within the device's lower half.
  EXPECT_EQ(levels, (std::vector<uint32_t>{0x79997999, 0x79997999}));
}

TEST_F(PlayerTest, SWritesThePictureOnScreenAtTheVideosSizeIntoThePicturesFolder) {
  const std::string pictures = folder_.Path("pictures");
  std::filesystem::create_directory(pictures);
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  const std::vector<uint8_t> plain = testing::BuildEngineMovie({.width = 40, .height = 24});
  const std::vector<uint8_t> alpha = testing::RandomAlphaVideo(24, 16, 25);
  const struct {
    const std::vector<uint8_t>& image;
    std::vector<std::string> options;
    uint32_t width, height, channels;
  } cases[] = {
      {plain, {"/W-2", "/H-2"}, 40, 24, 3},  // twice the size on screen
      {alpha, {}, 24, 16, 4},
  };
  for (const auto& c : cases) {
    SetUp();
    // Emptied for each row, so the two names found later can only come from this run.
    std::filesystem::remove_all(pictures);
    std::filesystem::create_directory(pictures);
    const std::string clip = ImageFile(c.image);
    Key(350, 's');
    Key(350, 'S');  // the same frame again: the first file stays
    Key(1700, 's');  // in the closing clip: nothing
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.begin(), clip);
    EXPECT_EQ(Play(arguments), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
      names.push_back(entry.path().filename());
    }
    // Directory order is not defined. The second file's name is longer by the two characters of
    // -1, so sorting by length puts the first file in front.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    ASSERT_EQ(names.size(), 2u);
    const std::string stem = "clip" + std::to_string(files_) + "-";
    ASSERT_EQ(names[0].rfind(stem, 0), 0u) << names[0];
    // The number ends at the dot: 000004.png gives 4. The test does not fix which frame is on
    // screen at 350 ms, so it takes the frame from the name and compares the picture with a
    // decoding of that frame.
    const uint32_t frame = static_cast<uint32_t>(std::stoul(names[0].substr(stem.size())));
    EXPECT_GT(frame, 1u);
    char number[32];
    std::snprintf(number, sizeof(number), "%06u", frame);
    EXPECT_EQ(names[0], stem + number + ".png");
    EXPECT_EQ(names[1], stem + number + "-1.png");
    const testing::PngPicture picture = testing::ReadPng(pictures + "/" + names[0]);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.channels, c.channels);
    EXPECT_EQ(picture.pixels, testing::DecodedFrameRows(c.image, frame, c.channels == 4));
    EXPECT_TRUE(Boxes().empty());
  }
  unsetenv("XDG_PICTURES_DIR");
}

TEST_F(PlayerTest, ADroppedVideoPlaysNextOrNowWithShift) {
  const std::string second = File({.frames = 5}), third = File({.frames = 3});
  const std::string text = folder_.Path("notes.txt");
  std::ofstream(text) << "These are notes, not a video; the player plays on without them.";
  const struct {
    std::vector<std::string> dropped;
    intptr_t keys;
    const char* option;
    uint32_t expected;
    int framesPlayed;  // of the last video
  } cases[] = {
      {{second}, 0, "/U0", 1000 + 500 + 2250, 5},
      {{second, third}, 0, "/U0", 1000 + 500 + 300 + 2250, 3},
      {{second}, platform::kMkShift, "/U0", 300 + 500 + 2250, 5},
      {{second}, platform::kMkShift, "/U2", 1000 + 500 + 2250, 5},  // no skipping: next
      {{text, folder_.Path("missing.vxa")}, platform::kMkShift, "/U0", 1000 + 2250, 10},
  };
  for (const auto& c : cases) {
    SetUp();
    bool accepted = false;
    Probe(100, [&] { accepted = platform::sim::Shell().AcceptsDrops(PlayerWindow()); });
    // Without Shift a drop waits for the film in play to end at 1000 ms; with Shift it cuts that
    // film at 300, unless /U2 forbids skipping. Files that are no videos let the film finish, so
    // the summary shows its own 10 frames.
    Drop(300, c.dropped, c.keys);
    EXPECT_EQ(Play({File(), c.option, "/S"}), 0);
    EXPECT_TRUE(accepted);
    EXPECT_NEAR_MS(elapsed_, c.expected) << c.dropped.size() << c.keys << c.option;
    EXPECT_EQ(FramesPlayed(), c.framesPlayed);
    EXPECT_EQ(Boxes().size(), 1u);  // the summary alone
    EXPECT_EQ(platform::sim::Shell().HeldDrops(), 0u);
  }
}

TEST_F(PlayerTest, DropsAfterEscapeOrInTheClosingClipAreLetGo) {
  const std::string other = File({.frames = 5});
  Key(200, 27);
  // Arrives in the clip that Esc started at 200. Not even Shift may cut the clip or start the
  // file, so the run still ends at 200 + 2250.
  Drop(300, {other}, platform::kMkShift);
  EXPECT_EQ(Play({File()}), 0);
  EXPECT_NEAR_MS(elapsed_, 200 + 2250);

  SetUp();
  Drop(1500, {other});
  EXPECT_EQ(Play({File()}), 0);
  EXPECT_NEAR_MS(elapsed_, 1000 + 2250);
  EXPECT_EQ(platform::sim::Shell().HeldDrops(), 0u);
}

TEST_F(PlayerTest, NoticesSayWhatSWroteAndWhichDroppedFilesWereNoVideos) {
  const std::string pictures = folder_.Path("pictures");
  std::filesystem::create_directory(pictures);
  setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  const std::string text = folder_.Path("notes.txt");
  std::ofstream(text) << "These are notes, not a video; the player plays on without them.";
  // The whole client area is kept, because the saved file's name, and with it the width of the
  // notice, is known only after the run.
  const platform::Rect client{0, 0, 320, 64};
  std::vector<uint32_t> saved, refused;
  Key(100, ' ');  // paused: nothing is drawn over the notices
  Key(200, 's');
  Probe(300, [&] { saved = ClientPixels(client); });
  Drop(2500, {text});
  Probe(2600, [&] { refused = ClientPixels(client); });
  // Esc has to work during the pause too; nothing else here would end it.
  Key(2700, 27);
  EXPECT_EQ(Play({File({.width = 320, .height = 64})}), 0);
  unsetenv("XDG_PICTURES_DIR");
  const auto shown = [&](const std::vector<uint32_t>& pixels, const std::string& line) {
    const platform::Rect place = BlockAt({line}, 8, 8);
    std::vector<uint32_t> part;
    for (int32_t y = place.top; y < place.bottom; ++y) {
      // Row y of the copy starts at y * 320, so the block's corner at 8, 8 is entry 2568. The
      // block has to fit inside 320 x 64, or the index would run out of its row.
      for (int32_t x = place.left; x < place.right; ++x) part.push_back(pixels[y * 320 + x]);
    }
    return part == BlockPixels({line});
  };
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
    names.push_back(entry.path().filename());
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(shown(saved, "Saved " + names[0])) << names[0];
  EXPECT_TRUE(shown(refused, "Not a Vexa video: notes.txt"));
}

}  // namespace
}  // namespace vexa
