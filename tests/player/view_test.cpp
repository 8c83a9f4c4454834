#include "player/view_control.h"

#include <cstring>

#include "format/movie_file.h"
#include "platform/profile.h"
#include "platform/sim/sim_window.h"
#include "player/maker_site.h"
#include "player/player_fixture.h"

namespace vexa {
namespace {

using platform::Rect;
using platform::sim::SimWindow;

class ViewTest : public PlayerTest {
 protected:
  static SimWindow* Sim() { return static_cast<SimWindow*>(PlayerWindow()); }
  static const platform::PixelBuffer& Screen() { return *platform::sim::Display().Screen(); }

  // The bounds of the picture's pixels (all non-black here) in the client area, in client
  // coordinates, and whether everything else in the client is black.
  struct Seen {
    Rect picture;
    bool barsBlack = true;
  };
  static Seen Look() {
    platform::Window* window = PlayerWindow();
    const Rect client = window->ClientRect();
    const platform::Point origin = window->ClientOrigin();
    Seen seen;
    for (int32_t y = 0; y < client.bottom; ++y) {
      for (int32_t x = 0; x < client.right; ++x) {
        if (Screen().Read(origin.x + x, origin.y + y) != 0) {
          seen.picture = platform::Union(seen.picture, Rect{x, y, x + 1, y + 1});
        }
      }
    }
    for (int32_t y = 0; y < client.bottom; ++y) {
      for (int32_t x = 0; x < client.right; ++x) {
        const bool inside = x >= seen.picture.left && x < seen.picture.right &&
                            y >= seen.picture.top && y < seen.picture.bottom;
        if (!inside && Screen().Read(origin.x + x, origin.y + y) != 0) seen.barsBlack = false;
      }
    }
    return seen;
  }

  // A file of random pictures: neighbouring samples differ, so stretching shows how it samples.
  std::string PatternFile(uint32_t width, uint32_t height, int frames) {
    testing::VideoOnlyMovie movie;
    movie.width = width;
    movie.height = height;
    movie.rateNumerator = 10;
    MovieHeader header{};
    std::memcpy(header.magic, "VXAi", 4);
    const uint32_t flags = RevisionFlags(header);
    testing::FrameBuffers buffers(width, height);
    for (int i = 0; i < frames; ++i) {
      const testing::FrameScene scene = testing::RandomFrame(buffers, flags, false, 7 + i);
      movie.packets.push_back(scene.packet);
      buffers.Decode(scene.packet, flags, 0);
    }
    return ImageFile(testing::BuildVideoOnlyMovie(movie));
  }
};

TEST_F(ViewTest, EveryToggleCoversTheScreenWithThePictureInItsShapeAndGoesBack) {
  const struct {
    uint32_t message;
    uintptr_t wParam;
  } toggles[] = {{platform::kWmChar, 'f'},
                 {platform::kWmChar, 'F'},
                 {platform::kWmKeyDown, platform::kVkF11},
                 {platform::kWmLButtonDoubleClick, 0}};
  for (const auto& toggle : toggles) {
    SetUp();
    Rect before, full, after;
    Seen inFull, back;
    bool wasFull = false;
    Probe(200, [&] { before = PlayerWindow()->WindowRect(); });
    At(300, toggle.message, toggle.wParam);
    Probe(500, [&] {
      full = PlayerWindow()->WindowRect();
      wasFull = PlayerWindow()->IsFullScreen();
      inFull = Look();
    });
    At(600, toggle.message, toggle.wParam);
    Probe(800, [&] {
      after = PlayerWindow()->WindowRect();
      back = Look();
    });
    // 16:9 on the 1024 x 768 screen: bars above and below.
    EXPECT_EQ(Play({File({.width = 64, .height = 36})}), 0);
    EXPECT_TRUE(wasFull) << toggle.message;
    EXPECT_EQ(full, (Rect{0, 0, 1024, 768}));
    EXPECT_EQ(inFull.picture, (Rect{0, 96, 1024, 672})) << toggle.message;
    EXPECT_TRUE(inFull.barsBlack);
    EXPECT_EQ(after, before);
    EXPECT_EQ(back.picture, (Rect{0, 0, 64, 36}));
  }
}

TEST_F(ViewTest, KeysOneToThreeSizeTheWindowToTheVideo) {
  const struct {
    std::vector<std::string> switches;
    char key;
    Rect client, picture;
  } cases[] = {
      {{}, '3', {0, 0, 192, 144}, {0, 0, 192, 144}},
      {{}, '2', {0, 0, 128, 96}, {0, 0, 128, 96}},
      // The video's own size, not the stretch; in the shape a stretch asks for.
      {{"/W-3", "/H-3"}, '1', {0, 0, 64, 48}, {0, 0, 64, 48}},
      {{"/W128", "/H48"}, '1', {0, 0, 128, 48}, {0, 0, 128, 48}},
      {{"/W128", "/H48"}, '2', {0, 0, 256, 96}, {0, 0, 256, 96}},
      // On a black background the window stays the screen: the picture changes, centred.
      {{"/R"}, '3', {0, 0, 1024, 768}, {416, 312, 608, 456}},
  };
  for (const auto& c : cases) {
    SetUp();
    Rect client;
    Seen seen;
    Key(300, c.key);
    Probe(500, [&] {
      client = PlayerWindow()->ClientRect();
      seen = Look();
    });
    std::vector<std::string> arguments = {File({.width = 64, .height = 48})};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(Play(arguments), 0);
    EXPECT_EQ(client, c.client) << c.key;
    EXPECT_EQ(seen.picture, c.picture) << c.key;
  }

  SetUp();  // from full screen, back to a window of that size
  Rect client;
  Key(300, 'f');
  Key(500, '2');
  Probe(700, [&] { client = PlayerWindow()->ClientRect(); });
  EXPECT_EQ(Play({File({.width = 64, .height = 48})}), 0);
  EXPECT_EQ(client, (Rect{0, 0, 128, 96}));
}

TEST_F(ViewTest, AWindowTheUserSizesFitsThePictureInItsShape) {
  const struct {
    int32_t width, height;  // of the client area the user makes
    Rect picture;
  } cases[] = {
      {400, 100, {133, 0, 266, 100}},  // wider: bars beside
      {100, 300, {0, 112, 100, 187}},  // taller: bars above and below
      {128, 96, {0, 0, 128, 96}},
  };
  for (const auto& c : cases) {
    SetUp();
    bool resizable = false;
    Seen seen;
    Probe(300, [&] {
      resizable = Sim()->resizable();
      const Rect place = PlayerWindow()->WindowRect();
      PlayerWindow()->Move(place.left, place.top, c.width + 8, c.height + 27);
      platform::PostMessage(PlayerWindow(), platform::kWmSize, 0, c.height << 16 | c.width);
    });
    Probe(500, [&] { seen = Look(); });
    EXPECT_EQ(Play({File({.width = 64, .height = 48})}), 0);
    EXPECT_TRUE(resizable);
    EXPECT_EQ(seen.picture, c.picture) << c.width << "x" << c.height;
    EXPECT_TRUE(seen.barsBlack);
  }

  SetUp();  // without a caption the frame cannot be sized
  bool resizable = true;
  Probe(300, [&] { resizable = Sim()->resizable(); });
  EXPECT_EQ(Play({File(), "/I1"}), 0);
  EXPECT_FALSE(resizable);
}

TEST_F(ViewTest, TheDirectDrawPrimaryIsReplacedByAStyleThatStretches) {
  // The simulated machine offers DirectDraw: its primary surface is the first choice, which
  // cannot stretch; full screen picks a style again. A paused picture is carried over.
  auto& machine = platform::sim::Display().direct_draw().machine();
  machine.library_present = true;
  Seen windowed, full;
  Key(250, ' ');
  Probe(300, [&] { windowed = Look(); });
  Key(400, 'f');
  Probe(600, [&] { full = Look(); });
  Key(700, ' ');
  EXPECT_EQ(Play({File({.width = 64, .height = 48})}), 0);
  machine.library_present = false;
  EXPECT_EQ(windowed.picture, (Rect{0, 0, 64, 48}));
  EXPECT_EQ(full.picture, (Rect{0, 0, 1024, 768}));
}

TEST_F(ViewTest, APausedPictureOnThePrimarySurfaceComesBackAfterARepaint) {
  auto& machine = platform::sim::Display().direct_draw().machine();
  machine.library_present = true;
  Seen seen;
  Key(250, ' ');
  Probe(300, [] { PlayerWindow()->Invalidate(nullptr); });
  Probe(400, [&] { seen = Look(); });
  Key(500, ' ');
  EXPECT_EQ(Play({File({.width = 64, .height = 48})}), 0);
  machine.library_present = false;
  EXPECT_EQ(seen.picture, (Rect{0, 0, 64, 48}));
}

TEST_F(ViewTest, StretchingSamplesTheNearestPixelUnlessSmoothIsChosen) {
  const struct {
    const char* setting;  // in the profile at start
    bool pressH;
    bool smooth;
    const char* written;
  } cases[] = {
      {nullptr, false, false, ""},
      {nullptr, true, true, "1"},
      {"1", false, true, "1"},
      {"1", true, false, "0"},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.setting != nullptr) platform::WriteProfileString(kProfileSection, kSmoothScalingKey, c.setting);
    bool repeated = true;
    Key(200, ' ');
    Key(250, '2');
    if (c.pressH) Key(300, 'h');
    Probe(500, [&] {
      // Nearest sampling at twice the size repeats every sample in a 2 x 2 square; blending
      // puts values between neighbours.
      const platform::Point o = PlayerWindow()->ClientOrigin();
      int differing = 0;
      for (int32_t y = 0; y < 96; y += 2) {
        for (int32_t x = 0; x < 128; x += 2) {
          const uint32_t a = Screen().Read(o.x + x, o.y + y);
          differing += a != Screen().Read(o.x + x + 1, o.y + y) ||
                       a != Screen().Read(o.x + x, o.y + y + 1) ||
                       a != Screen().Read(o.x + x + 1, o.y + y + 1);
        }
      }
      repeated = differing == 0;
    });
    Key(600, ' ');
    EXPECT_EQ(Play({PatternFile(64, 48, 10)}), 0);
    EXPECT_EQ(repeated, !c.smooth) << c.setting << c.pressH;
    char value[8] = {};
    platform::GetProfileString(kProfileSection, kSmoothScalingKey, "", value, sizeof(value));
    EXPECT_STREQ(value, c.written);
  }
}

TEST_F(ViewTest, TheClosingClipIsFittedInAFullScreen) {
  Seen clip;
  bool wasFull = false;
  Key(200, 'f');
  Probe(1500, [&] {
    wasFull = PlayerWindow()->IsFullScreen();
    clip = Look();
  });
  EXPECT_EQ(Play({File({.width = 64, .height = 48})}), 0);
  EXPECT_TRUE(wasFull);
  // The 224 x 252 clip fills the screen's height, centred across.
  EXPECT_EQ(clip.picture, (Rect{171, 0, 853, 768}));
}

}  // namespace
}  // namespace vexa
