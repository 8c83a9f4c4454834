/*
 * Turns the command line into PlayerOptions by taking one switch after another out of a
 * CommandLine. The built-in text comes first, then the process command line, then the profile's
 * extra switches if "/!" asks for them. Each switch that is read disappears, so at the end a
 * remaining slash means a switch that was unknown, malformed or given once too often, and the rest
 * is the list of names. SystemOptionSources supplies the inputs of a real run.
 */
#include "player/options.h"

#include <iterator>

#include "display/buffer_flags.h"
#include "format/movie_flags.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "platform/resources.h"

namespace vexa {

namespace {

constexpr uint32_t kQuickPlayChars = 256;

struct Resolution {
  int32_t width, height;
};
// Indexed by the /D value mod 100.
constexpr Resolution kResolutions[] = {
    {0, 0},     {320, 200}, {320, 240}, {320, 400}, {400, 300},  {480, 360},  {512, 384},
    {640, 400}, {640, 480}, {800, 600}, {960, 720}, {1024, 768}, {1152, 864}, {1280, 1024}};
// Indexed by the /D value div 100.
constexpr int32_t kDepthRequests[] = {16, 24, 32, 8, 1, 2, 3};

// The /D value: false for a resolution or depth outside the tables.
bool ReadModeRequest(int32_t value, ModeRequest* mode) {
  if (value <= 0) return false;
  const int32_t resolution = value % 100, depth = value / 100;
  // Entry 0 of the resolutions is a filler, so 500 is refused although its depth is valid. The
  // largest value accepted is 613.
  if (resolution == 0 || resolution >= static_cast<int32_t>(std::size(kResolutions)) ||
      depth >= static_cast<int32_t>(std::size(kDepthRequests))) {
    return false;
  }
  *mode = {kResolutions[resolution].width, kResolutions[resolution].height, kDepthRequests[depth]};
  return true;
}

}  // namespace

OptionsResult ReadPlayerOptions(const std::string& processCommandLine, const OptionSources& sources,
                                PlayerOptions* options, CommandLine* line) {
  *options = PlayerOptions{};
  *line = CommandLine(sources.builtin.substr(0, 510));
  // Cut before the process command line is appended; afterwards the "~" padding would take that
  // text away with it.
  line->CutAtTilde();
  if (!line->Append(processCommandLine)) return OptionsResult::kTooLong;
  line->ApplyCancels();
  // The extra switches arrive after the cancels were applied, so a "/-L" among them is not carried
  // out and its slash leads to kHelp.
  if (line->TakeBare('!') && sources.quickPlay &&
      !line->Append(sources.quickPlay().substr(0, kQuickPlayChars))) {
    return OptionsResult::kTooLong;
  }

  PlayerOptions& o = *options;
  // The number form goes first, since TakeBare would accept the "/L" of "/L-3" and leave "-3"
  // behind as a name. A bare "/L" gives 0, endless; no "/L" gives 1.
  if (const auto loops = line->TakeNumber('L')) {
    o.loopCount = *loops;
  } else {
    o.loopCount = line->TakeBare('L') ? 0 : 1;
  }
  o.parentWindow = line->TakeNumber('#', 0);

  const Ratio rate = line->TakeRatio('F', {-1, -1});
  o.rateNumerator = rate.numerator;
  o.rateDenominator = rate.denominator;
  const bool fast = line->TakeBare('F');
  // 0/0 stands for as fast as possible, while -1/-1 means no rate was given.
  if (fast) o.rateNumerator = o.rateDenominator = 0;
  if (fast || (o.rateNumerator != -1 && o.rateDenominator != -1))
    o.openFlags |= MOVIE_RATE_OVERRIDE;

  o.soundTrack = line->TakeNumber('T', 0);
  if (o.soundTrack != 0) o.openFlags |= MOVIE_TRACK_LIST;
  o.simulatedReadSpeed = line->TakeNumber('M', 0);
  if (o.simulatedReadSpeed != 0) o.openFlags |= MOVIE_SIMULATED_SPEED;
  // The default is -1 rather than 0, so that "/E0" counts as a size given.
  o.readBufferSize = line->TakeNumber('E', -1);
  if (o.readBufferSize != -1) o.openFlags |= MOVIE_READ_BUFFER_SIZE;
  o.disabledControls = line->TakeNumber('U', 0);
  // "/I102" splits into 1 for always-on-top and 2 for the style.
  const auto style = static_cast<uint32_t>(line->TakeNumber('I', 0));
  o.alwaysOnTop = static_cast<int32_t>(style / 100);
  o.windowStyle = static_cast<int32_t>(style % 100);

  o.useWaveOut = line->TakeBare('Z');
  o.showSummary = line->TakeBare('S');
  o.showStatistics = line->TakeBare('Q');
  o.keepPlayingWithoutFocus = line->TakeBare('J');
  o.blackBackground = line->TakeBare('R');
  // Comes after "/I" was read, so "/R" overrides its style.
  if (o.blackBackground) o.windowStyle = 2;
  o.hideCursor = line->TakeBare('C');
  if (line->TakeBare('N')) o.openFlags |= MOVIE_NEVER_SKIP;
  if (line->TakeBare('G')) o.openFlags |= MOVIE_NO_INITIAL_FILL;
  if (line->TakeBare('P')) o.openFlags |= MOVIE_PRELOAD;
  if (line->TakeBare('K')) o.openFlags |= MOVIE_NO_READ_THREAD;

  const auto display = static_cast<uint32_t>(line->TakeNumber('A', 0));
  if (display / 100 == 1) o.openFlags |= MOVIE_GRAYSCALE;
  // The limit keeps a large value from spilling into higher flag bits once it is shifted.
  o.openFlags |= std::min<uint32_t>(display % 100, kDisplayNone) << MOVIE_DISPLAY_OPTION_SHIFT;

  o.displayX = line->TakeNumber('X', -3000);
  o.displayY = line->TakeNumber('Y', -3000);
  const Ratio width = line->TakeRatio('W', {0, 0});
  o.widthNumerator = width.numerator;
  o.widthDenominator = width.denominator;
  const Ratio height = line->TakeRatio('H', {0, 0});
  o.heightNumerator = height.numerator;
  o.heightDenominator = height.denominator;

  o.screenWidth = sources.screenWidth;
  o.screenHeight = sources.screenHeight;
  if (const int32_t mode = line->TakeNumber('D', 0); mode != 0) {
    // A value outside the tables is a malformed switch like any other.
    if (!ReadModeRequest(mode, &o.modeRequest)) return OptionsResult::kHelp;
    o.hasModeRequest = true;
    o.bufferFlags |= BUFFER_MODE_CHANGE;
    // The requested mode replaces the desktop's size here, so "/D8" leaves 640 by 480 as the
    // screen.
    o.screenWidth = o.modeRequest.width;
    o.screenHeight = o.modeRequest.height;
  }
  o.bufferFlags |= static_cast<uint32_t>(line->TakeNumber('B', 0));

  // Names carry "\" instead of "/", so a slash cannot belong to one. "/T1 /T2" ends here as well,
  // because one "/T" is taken and the other stays.
  if (line->HasSlash() || line->IsBlank()) return OptionsResult::kHelp;
  return OptionsResult::kOk;
}

OptionSources SystemOptionSources() {
  OptionSources sources;
  // 510 characters and the terminating zero, matching the length ReadPlayerOptions keeps.
  char builtin[511];
  platform::LoadBuiltinCommandLine(builtin, sizeof(builtin));
  sources.builtin = builtin;
  // A function rather than a string, so the profile is read only when "/!" is present.
  sources.quickPlay = [] {
    char value[kQuickPlayChars + 1];
    platform::GetProfileString("Tarn Video Tools", "VexaQuickPlay", "", value, sizeof(value));
    return std::string(value);
  };
  platform::Desktop& desktop = *platform::GetPlatform().desktop;
  sources.screenWidth = desktop.ScreenWidth();
  sources.screenHeight = desktop.ScreenHeight();
  return sources;
}

}  // namespace vexa
