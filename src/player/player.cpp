/*
 * Plays the named videos one after another in a single window and ends with a short clip and an
 * optional summary box. One Player object holds all the state; a free window procedure hands it
 * the messages through a global pointer. The loop in Run dispatches waiting messages first and
 * takes one idle step when there are none. Keys and drops mostly set flags (end of video, stop
 * request, pause) which the idle step then acts on, so videos are opened and closed there and not
 * inside a message. A movie is closed before the file handle it reads from.
 */
#include "player/player.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "convert/copy_flags.h"
#include "display/display_buffer.h"
#include "display/display_mode.h"
#include "display/presentation.h"
#include "display/window_placement.h"
#include "engine/changed_rects.h"
#include "engine/closing_clip.h"
#include "engine/frame_cycle.h"
#include "engine/movie_open.h"
#include "engine/open_settings.h"
#include "engine/statistics.h"
#include "platform/file_open.h"
#include "platform/message_loop.h"
#include "platform/milliseconds.h"
#include "platform/platform.h"
#include "platform/resources.h"
#include "platform/window_class.h"
#include "player/drop_target.h"
#include "player/maker_site.h"
#include "player/name_forms.h"
#include "player/output_size.h"
#include "player/overlay.h"
#include "player/screenshot.h"
#include "player/seek_control.h"
#include "player/statistics_line.h"
#include "player/summary_report.h"
#include "player/update_check.h"
#include "player/volume_control.h"
#include "player/view_control.h"
#include "sound/direct_sound_driver.h"
#include "sound/driver_choice.h"
#include "sound/wave_out_driver.h"

namespace vexa {

namespace {

using platform::Window;

// Stands for "no position given". StartVideo replaces it by the centred position once the buffer,
// and with it the window and screen size, is known.
constexpr int32_t kCentred = -3000;
// The top eight bits of the buffer flags. They are cleared where a buffer is opened for the size
// that is to be shown, after doubling or for the closing clip.
constexpr uint32_t kStretchClasses = 0xFF000000;
// Red is in the lowest byte, as in a GDI COLORREF, so 0x00FFFF is red and green together.
constexpr platform::ColourRef kYellow = 0x00FFFF, kBlack = 0;

class Player {
 public:
  // volume_ reads options_ and not startup, which works because options_ is declared first and
  // members are built in the order of declaration.
  explicit Player(const Startup& startup)
      : options_(startup.options), names_(startup.names), volume_(options_.useWaveOut) {
    listMode_ = startup.listMode;
  }
  int Run();
  intptr_t Procedure(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

 private:
  bool CreatePlayerWindow();
  bool StartVideo();
  bool OpenSource(const std::string& name);
  void PlaceWindow();
  void NextVideo();
  void StartClosing();
  void IdleStep();
  void PlayFrame();
  void Sleep();
  void DrawStatistics();
  void PaintBlack();
  void OnKey(uintptr_t key);
  void OnKeyDown(uintptr_t key);
  int ExitSequence();
  // Shows a fatal error without owner window, destroys the window and ends with exit code 1.
  void Fail(const char* text);
  void CloseSource();

  PlayerOptions options_;
  std::vector<std::string> names_;
  // Index of the name to open next. StartVideo moves it past the name it opens, so the playing
  // video is nextName_ - 1 until Esc sets it to the end of the list.
  size_t nextName_ = 0;
  bool listMode_ = false;

  Window* window_ = nullptr;
  Movie* movie_ = nullptr;
  DisplayBuffer* buffer_ = nullptr;
  // The previous video's buffer, held from NextVideo until StartVideo has tried to open the new
  // one.
  DisplayBuffer* keptBuffer_ = nullptr;
  // -1 when no file is open. OpenMovie is given the address of this member, so CloseSource must
  // come after CloseMovie.
  int fileHandle_ = -1;
  uint32_t bufferFlags_ = 0;
  // Passes over the list still to play, this one included. It is decremented before the test
  // against 0, so a start of 0 goes to -1 and the list repeats.
  int32_t playlistLoops_ = 1;
  // Plays of the current video still due, this one included. Being unsigned, a start of 0 wraps to
  // 4294967295 and the video repeats.
  uint32_t loopsLeft_ = 1;
  bool endOfVideo_ = false;
  // 0 for none, 1 for Esc during the videos (go to the closing clip), 2 for Esc during the clip
  // (end now).
  int stopRequest_ = 0;
  // Either 0 or all ones, as the space key flips every bit; any test must be for nonzero, not for
  // 1.
  uint32_t userPause_ = 0;
  bool focused_ = false;
  // While true, a paint message does not black out the window. The first frame clears it;
  // StartVideo clears it earlier where black is wanted around or between the picture's lines.
  bool paintSuppressed_ = true;
  // Extra copy flags for the next frame, kept until a copy reports success.
  uint32_t fullCopyRequest_ = 0;
  // Milliseconds the loop may give away. Sleep keeps it from -100 to 10; a negative value is time
  // overslept that is still to be made up.
  int32_t sleepCredit_ = 0;
  bool closingPhase_ = false;
  uint32_t closingDeadline_ = 0;
  bool windowDestroyed_ = false;
  uint32_t outputWidth_ = 0, outputHeight_ = 0;
  // The picture's place: screen coordinates until PlaceWindow has run, client coordinates after
  // it. NextVideo turns them back into screen coordinates for the next round.
  int32_t videoX_ = kCentred, videoY_ = kCentred;
  platform::Rect statsBand_;
  PlaybackSummary summary_ = {};
  bool failed_ = false;
  VolumeControl volume_;
  Overlay overlay_;
  // Must stay below the members its initializer names, since they are initialized in the order of
  // declaration.
  ViewControl view_{{window_, buffer_, movie_, bufferFlags_, videoX_, videoY_, statsBand_,
                     options_.showStatistics, options_.blackBackground, options_.windowStyle == 0}};
};

// The window procedure is a plain function without an object, so it finds the player here. Set
// only while RunPlayer runs; without it messages get the default handling.
Player* thePlayer = nullptr;

intptr_t PlayerProcedure(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (thePlayer == nullptr) return platform::DefaultWindowProcedure(window, message, wParam, lParam);
  return thePlayer->Procedure(window, message, wParam, lParam);
}

platform::Desktop& Desktop() {
  return *platform::GetPlatform().desktop;
}

// The window comes first, as errors and buffers need it; the sound driver, the volume and the
// display mode are settled before the first video is opened.
int Player::Run() {
  videoX_ = options_.displayX;
  videoY_ = options_.displayY;
  paintSuppressed_ = true;
  if (!CreatePlayerWindow()) return 1;
  SelectSoundDriver(options_.useWaveOut ? WaveOutProvider : DirectSoundProvider, nullptr);
  volume_.Load();
  if (options_.hasModeRequest) {
    RequestDisplayMode(options_.modeRequest.width, options_.modeRequest.height,
                       static_cast<uint32_t>(options_.modeRequest.depth));
  }
  loopsLeft_ = static_cast<uint32_t>(options_.loopCount);
  // With a list the count applies to the whole list and each video plays once per pass: a count of
  // 3 with A and B gives A B A B A B.
  if (listMode_) {
    playlistLoops_ = options_.loopCount;
    loopsLeft_ = 1;
  }
  if (!StartVideo()) return 1;
  for (;;) {
    platform::Message message;
    // Waiting messages are all handled before the next idle step, so a key takes effect before
    // another frame is played.
    if (platform::PeekMessage(&message, true)) {
      if (message.message == platform::kWmQuit) return ExitSequence();
      platform::TranslateMessage(message);
      platform::DispatchMessage(message);
      continue;
    }
    IdleStep();
    // A failed change of video has already destroyed the window, which posts a quit message.
    // Leaving here, before that message is read, gives exit code 1 and not the 0 of ExitSequence.
    if (failed_) return 1;
  }
}

bool Player::CreatePlayerWindow() {
  platform::WindowParams params;
  // Only a placeholder: PlaceWindow sets the real size and shows the window once a video and its
  // buffer are open.
  params.width = params.height = 32;
  params.title = kWindowTitle;
  params.topmost = options_.alwaysOnTop != 0;
  params.owner = static_cast<uint32_t>(options_.parentWindow);
  params.frame = options_.windowStyle == 0   ? platform::WindowFrame::kCaption
                 : options_.windowStyle == 2 ? platform::WindowFrame::kNone
                                             : platform::WindowFrame::kThin;
  window_ = platform::CreateWindowOfClass(kWindowClassName, params);
  if (window_ != nullptr) {
    platform::GetPlatform().shell->DragAcceptFiles(window_, true);
    return true;
  }
  if (Desktop().ScreenWidth() == 0) {
    // No box can be shown without a display; say what would help instead.
    std::fprintf(stderr,
                 "Windows: Error creating window.\nThere is no display: set DISPLAY, or "
                 "SDL_VIDEODRIVER (for instance offscreen) for a run without one.\n");
  } else {
    Desktop().MessageBox("Windows", "Error creating window.", platform::kMessageBoxIconError);
  }
  return false;
}

void Player::Fail(const char* text) {
  Desktop().MessageBox(kErrorCaption, text, platform::kMessageBoxIconError);
  platform::DestroyWindow(window_);
  failed_ = true;
}

void Player::CloseSource() {
  if (fileHandle_ >= 0) close(fileHandle_);
  fileHandle_ = -1;
}

// Fills movie_ from one of three kinds of source: a path that OpenMovie opens itself, the
// program's own file, or another file read from an offset. The last two go through fileHandle_. On
// false the window is already destroyed.
bool Player::OpenSource(const std::string& name) {
  const MovieSource source = ResolveName(name);
  // The alpha plane is decoded for screenshots; the open drops the flag for a video without one.
  uint32_t flags = static_cast<uint32_t>(options_.openFlags) | MOVIE_ALPHA;
  if (source.kind != MovieSource::Kind::kSelf) {
    const UpdateCheckResult answer =
        RunUpdateCheck([this](const char* caption, const char* text, uint32_t style) {
          return Desktop().MessageBox(caption, text, style, window_);
        });
    // The user's choice and not an error, so no box appears; StartVideo sets failed_ for this
    // case, as Fail is not called.
    if (answer == UpdateCheckResult::kQuit) {
      platform::DestroyWindow(window_);
      return false;
    }
  }
  if (source.kind == MovieSource::Kind::kFile) {
    movie_ = OpenMovie(source.path.c_str(), flags);
  } else {
    const std::string path =
        source.kind == MovieSource::Kind::kSelf ? platform::ProgramFileName() : source.path;
    fileHandle_ = path.empty() ? -1 : platform::OpenFileForReading(path.c_str());
    // The movie is read from the handle's current position, so the seek to the offset must succeed
    // before OpenMovie gets it. An empty path takes the same error branch as a failed open.
    if (fileHandle_ < 0 ||
        lseek(fileHandle_, static_cast<off_t>(source.offset), SEEK_SET) < 0) {
      CloseSource();
      SetOpenError(source.kind == MovieSource::Kind::kSelf ? "Error opening EXE file."
                                                           : "Error opening file.");
    } else {
      movie_ = OpenMovie(&fileHandle_, flags | MOVIE_SOURCE_HANDLE);
    }
  }
  if (movie_ == nullptr) {
    CloseSource();
    Fail(GetOpenError());
    return false;
  }
  return true;
}

// Opens the next name and puts it on the window. The settings made with the SetNext calls must
// come before OpenSource, as they apply to the open that follows.
bool Player::StartVideo() {
  const std::string name = names_[nextName_++];
  // -1 in either half means that no rate was given.
  if (options_.rateNumerator != -1 && options_.rateDenominator != -1) {
    SetNextRate(options_.rateNumerator, options_.rateDenominator);
  }
  if (options_.soundTrack != 0) {
    const auto track = static_cast<uint32_t>(options_.soundTrack);
    SetNextTracks(1, &track);
  }
  if (options_.simulatedReadSpeed != 0) SetNextReadSpeed(options_.simulatedReadSpeed);
  if (options_.readBufferSize != -1) SetNextReadBufferSize(options_.readBufferSize);
  if (!OpenSource(name)) {
    failed_ = true;
    return false;
  }
  volume_.Apply(movie_);
  // Passed on before the doubling below changes the movie's width and height.
  view_.SetVideoSize(movie_->width, movie_->height);

  uint32_t widthClass = 0, heightClass = 0;
  outputWidth_ = OutputSize(options_.widthNumerator, options_.widthDenominator, movie_->width,
                            static_cast<uint32_t>(options_.screenWidth), kWidthClasses, &widthClass);
  outputHeight_ =
      OutputSize(options_.heightNumerator, options_.heightDenominator, movie_->height,
                 static_cast<uint32_t>(options_.screenHeight), kHeightClasses, &heightClass);
  bufferFlags_ = options_.bufferFlags | widthClass | heightClass;
  if ((movie_->flags & MOVIE_DISPLAY_OPTION) == 0) {
    // The copy doubles more cheaply than a stretching presentation.
    if (const uint32_t option =
            DoublingOption(movie_->width, movie_->height, outputWidth_, outputHeight_)) {
      // From 320 by 200, option 1 gives 320 by 400, option 3 gives 640 by 200 and the others 640
      // by 400. The buffer is opened with these new sizes, so this must come before
      // OpenDisplayBuffer.
      movie_->flags |= option << MOVIE_DISPLAY_OPTION_SHIFT;
      if (option != 1) movie_->width *= 2;
      if (option != 3) movie_->height *= 2;
      bufferFlags_ &= ~kStretchClasses;
    }
  }
  if (options_.blackBackground || options_.showStatistics) paintSuppressed_ = false;

  buffer_ = OpenDisplayBuffer(window_, movie_->width, movie_->height, bufferFlags_);
  // The new buffer is tried while the old one still exists. If that fails, the old one may have
  // held what the new one needs, so a second try follows its release.
  if (keptBuffer_ != nullptr) {
    CloseDisplayBuffer(keptBuffer_);
    keptBuffer_ = nullptr;
    if (buffer_ == nullptr) {
      buffer_ = OpenDisplayBuffer(window_, movie_->width, movie_->height, bufferFlags_);
    }
  }
  if (buffer_ == nullptr) {
    platform::ShowWindow(window_, false);
    Desktop().MessageBox(kErrorCaption, GetDisplayBufferError(), platform::kMessageBoxIconError);
    platform::DestroyWindow(window_);
    CloseMovie(movie_);
    movie_ = nullptr;
    CloseSource();
    failed_ = true;
    return false;
  }
  SetPresentSize(buffer_, outputWidth_, outputHeight_);
  // Only a position still unset is centred; one from the options or from the previous window
  // stays.
  if (videoX_ == kCentred) {
    videoX_ = CentredX(buffer_->windowWidth, buffer_->screenWidth, buffer_->clientOffsetX);
  }
  if (videoY_ == kCentred) {
    videoY_ = CentredY(buffer_->windowHeight, buffer_->screenHeight, buffer_->clientOffsetY);
  }
  PlaceWindow();
  // Read back from the movie and not from the doubling above, as the movie may have come with an
  // option of its own.
  const uint32_t option = (movie_->flags & MOVIE_DISPLAY_OPTION) >> MOVIE_DISPLAY_OPTION_SHIFT;
  if (option == 2 || option == 5 || option == 6) {
    // Every other line stays black: the picture's area is painted black first.
    paintSuppressed_ = false;
    const platform::Rect area{videoX_, videoY_, videoX_ + static_cast<int32_t>(outputWidth_),
                              videoY_ + static_cast<int32_t>(outputHeight_)};
    window_->Invalidate(&area);
  }
  view_.Placed(outputWidth_, outputHeight_);
  return true;
}

// Sizes the window and changes videoX_ and videoY_ from screen to client coordinates. On a black
// background the window covers the screen and the two agree; otherwise the window fits the
// picture, which then starts at 0, 0.
void Player::PlaceWindow() {
  int32_t x, y, width, height;
  if (options_.blackBackground) {
    AlignWindowPosition(buffer_, &videoX_, &videoY_);
    // Moves the frame off the screen so that the client area starts at its corner. With a client
    // offset of 4, 8 pixels of frame and a 1024 screen, the window starts at -4 and is 1032 wide.
    x = -buffer_->clientOffsetX;
    y = -buffer_->clientOffsetY;
    width = buffer_->screenWidth + buffer_->nonClientWidth;
    height = buffer_->screenHeight + buffer_->nonClientHeight;
  } else {
    x = videoX_;
    y = videoY_;
    width = buffer_->windowWidth;
    height = buffer_->windowHeight;
    videoX_ = videoY_ = 0;
  }
  if (options_.showStatistics) {
    platform::Gdi& gdi = *platform::GetPlatform().gdi;
    platform::DeviceContext* dc = gdi.GetDC(window_);
    platform::TextSize text{};
    gdi.GetTextExtent(dc, kStatisticsSample, 100, &text);
    gdi.ReleaseDC(window_, dc);
    const int32_t wanted = text.width + 8;
    if (width < wanted) {
      // Keeps the picture near the middle of the widened window, at a multiple of 4: for a width
      // of 320 and 350 wanted, 30 / 2 = 15 becomes 12.
      videoX_ += (wanted - width) / 2 & ~3;
      width = wanted;
    }
    // The band takes the place at the picture's top, and the picture moves down by the height of
    // the text.
    statsBand_ = {0, videoY_, width, videoY_ + text.height};
    videoY_ += text.height;
    height += text.height;
  }
  platform::SetWindowPos(window_, x, y, width, height, 0);
  platform::SendMessage(window_, platform::kWmNcPaint, 1, 0);
  platform::ShowWindow(window_, true);
  // Last, when videoX_ and videoY_ have their final client values.
  SetDisplayBufferPosition(buffer_, videoX_, videoY_);
}

// Closes the current video and starts the one at nextName_. The result of StartVideo is not looked
// at here, as failed_ carries it to Run.
void Player::NextVideo() {
  CloseMovie(movie_);
  movie_ = nullptr;
  keptBuffer_ = buffer_;
  buffer_ = nullptr;
  CloseSource();
  loopsLeft_ = 1;
  if (!options_.blackBackground) {
    // The picture's coordinates are relative to the client area by now, while PlaceWindow expects
    // a screen position. Taking the window's corner opens the next video where the user left the
    // window.
    const platform::Rect place = window_->WindowRect();
    videoX_ = place.left;
    videoY_ = place.top;
  }
  StartVideo();
}

void Player::PaintBlack() {
  platform::Gdi& gdi = *platform::GetPlatform().gdi;
  platform::DeviceContext* dc = gdi.GetDC(window_);
  gdi.PatBlt(dc, 0, 0, 4096, 4096, platform::BLACKNESS);
  gdi.ReleaseDC(window_, dc);
}

// Replaces the last video by the clip held in memory. If the clip or a buffer for it cannot be
// opened, movie_ stays null, which makes IdleStep end the closing phase at once.
void Player::StartClosing() {
  // Must come before CloseMovie, as the figures are read from the movie.
  FillSummary(movie_, &summary_);
  Movie* clip = OpenMovie(GetClosingClip(), MOVIE_SOURCE_MEMORY);
  CloseMovie(movie_);
  movie_ = clip;
  CloseSource();
  closingPhase_ = true;
  if (clip == nullptr) {
    closingDeadline_ = 0;
    return;
  }
  PaintBlack();
  volume_.Apply(clip);
  // The largest count, so the clip repeats until the deadline and never reports its own end.
  loopsLeft_ = ~0u;
  closingDeadline_ = ReadMilliseconds() + kClosingClipMilliseconds;
  options_.showStatistics = false;
  userPause_ = 0;
  if (buffer_->frameWidth < clip->width || buffer_->frameHeight < clip->height) {
    uint32_t flags = bufferFlags_ & ~kStretchClasses;
    // A changed display mode smaller than the clip has to go first. Without it the window no
    // longer covers the screen, so blackBackground is dropped and the window is centred below.
    if ((flags & BUFFER_MODE_CHANGE) && (static_cast<uint32_t>(buffer_->screenWidth) < clip->width ||
                                         static_cast<uint32_t>(buffer_->screenHeight) < clip->height)) {
      flags &= ~BUFFER_MODE_CHANGE;
      CloseDisplayBuffer(buffer_);  // restores the display mode
      buffer_ = nullptr;
      options_.blackBackground = false;
    }
    DisplayBuffer* larger = OpenDisplayBuffer(window_, clip->width, clip->height, flags);
    if (larger == nullptr) {
      CloseMovie(clip);
      movie_ = nullptr;
      return;
    }
    CloseDisplayBuffer(buffer_);
    buffer_ = larger;
    if (!options_.blackBackground) {
      const int32_t x = CentredX(buffer_->windowWidth, buffer_->screenWidth, buffer_->clientOffsetX);
      const int32_t y = CentredY(buffer_->windowHeight, buffer_->screenHeight, buffer_->clientOffsetY);
      platform::SetWindowPos(window_, x, y, buffer_->windowWidth, buffer_->windowHeight, 0);
      platform::SendMessage(window_, platform::kWmNcPaint, 1, 0);
      videoX_ = videoY_ = 0;
    }
  } else {
    // The clip may be smaller than the buffer that is kept, and the last video would still show
    // around it.
    ClearDisplayBuffer(buffer_, 0);
  }
  SetPresentSize(buffer_, buffer_->frameWidth, buffer_->frameHeight);
  // Centres the clip in the buffer: 320 in a frame of 640 moves it 160 to the right.
  videoX_ += static_cast<int32_t>(buffer_->frameWidth - clip->width) / 2;
  videoY_ += static_cast<int32_t>(buffer_->frameHeight - clip->height) / 2;
  SetDisplayBufferPosition(buffer_, videoX_, videoY_);
  view_.ClosingPlaced(clip->width, clip->height);
}

// One turn of the loop without messages: plays a frame if one is due, changes videos, refreshes
// the overlay, then sleeps. Esc (stopRequest_ 1) breaks through the wait; an ordinary end of video
// is acted on only when the wait for the last frame is over.
void Player::IdleStep() {
  if (movie_ != nullptr && !(ShouldWait(movie_) && stopRequest_ != 1)) {
    if (endOfVideo_ || stopRequest_ == 1) {
      endOfVideo_ = false;
      stopRequest_ = 0;
      PauseMovie(movie_, 1);
      if (nextName_ < names_.size()) {
        NextVideo();
        return;
      }
      // Esc leaves nextName_ at the end of the list and one pass to go, so it fails both tests and
      // reaches StartClosing.
      if (--playlistLoops_ != 0) {
        nextName_ = 0;
        NextVideo();
        return;
      }
      StartClosing();
    }
    if (movie_ != nullptr) PlayFrame();
  } else if (movie_ != nullptr) {
    // Nothing was due, so a millisecond may be slept; a run of such turns adds up.
    ++sleepCredit_;
  }
  if (!windowDestroyed_) overlay_.Update(movie_, buffer_, false);
  Sleep();
  // The signed difference survives the wrap of the millisecond counter: at 0xFFFFFF00 with a
  // deadline of 100 it is -356, not yet over, where a plain comparison would end the clip at once.
  if (closingPhase_ && !windowDestroyed_ &&
      (static_cast<int32_t>(ReadMilliseconds() - closingDeadline_) > 0 || movie_ == nullptr ||
       stopRequest_ == 2)) {
    // Set first, so later idle steps neither draw on the window nor destroy it again. The quit
    // message that follows takes Run to ExitSequence.
    windowDestroyed_ = true;
    platform::DestroyWindow(window_);
  }
}

void Player::PlayFrame() {
  paintSuppressed_ = false;
  DecodeFrame(movie_);
  // The request is dropped only when the copy succeeds; otherwise the next frame tries the whole
  // copy again.
  if (CopyFrameToDisplayBuffer(movie_, buffer_, fullCopyRequest_)) fullCopyRequest_ = 0;
  const int count = ComputeChangedRects(movie_, buffer_->flags);
  PresentDisplayBuffer(buffer_, movie_->changedRects, count);
  // On the last frame of the last loop the movie is not advanced; endOfVideo_ leaves the rest to
  // IdleStep. With loops left, the advance goes on from the last frame.
  if (movie_->currentFrame == movie_->frameCount) {
    if (--loopsLeft_ == 0) {
      endOfVideo_ = true;
    } else {
      AdvanceFrame(movie_);
    }
  } else if (movie_->currentFrame < movie_->frameCount) {
    AdvanceFrame(movie_);
  }
  // After the frame's accounts are closed, as the statistics line is.
  overlay_.Update(movie_, buffer_, true);
  if (options_.showStatistics) DrawStatistics();
  // Enter lets a paused movie go without clearing userPause_, so exactly here the pause is set
  // again and the key steps by one frame.
  if (userPause_) PauseMovie(movie_, 1);
}

// Sleeps off the credit and charges the time really taken. While paused and waiting each turn adds
// 6: a sleep of 6 that took 15 leaves -9, the next turn gives -3 and does not sleep, the one after
// sleeps 3.
void Player::Sleep() {
  if (userPause_ || (!focused_ && !options_.keepPlayingWithoutFocus)) sleepCredit_ += 5;
  if (sleepCredit_ <= 0) return;
  if (sleepCredit_ > 10) sleepCredit_ = 10;
  const uint32_t before = ReadMilliseconds();
  platform::GetPlatform().clock->Sleep(static_cast<uint32_t>(sleepCredit_));
  sleepCredit_ -= static_cast<int32_t>(ReadMilliseconds() - before);
  // Bounds the debt, so one long stall does not keep the loop from sleeping for long afterwards.
  if (sleepCredit_ < -100) sleepCredit_ = -100;
}

void Player::DrawStatistics() {
  RunningStats stats{};
  GetRunningStats(movie_, &stats, 0);
  const std::string text = StatisticsLine(stats);
  const int count = static_cast<int>(text.size());
  platform::Gdi& gdi = *platform::GetPlatform().gdi;
  platform::DeviceContext* dc = gdi.GetDC(window_);
  platform::TextSize size{};
  gdi.GetTextExtent(dc, text.c_str(), count, &size);
  // Centred on the band's middle, as TA_CENTER places it.
  gdi.TextOutOpaque(dc, statsBand_.Width() / 2 - size.width / 2, statsBand_.top, statsBand_,
                    text.c_str(), count, kYellow, kBlack);
  gdi.ReleaseDC(window_, dc);
}

// Runs only with a movie open, as Procedure checks. In disabledControls bit 1 blocks pause and
// step, bit 2 the skip to the next video, bit 4 Esc.
void Player::OnKey(uintptr_t key) {
  const uint32_t disabled = static_cast<uint32_t>(options_.disabledControls);
  switch (key) {
    case 13:
      if (!(disabled & 1)) PauseMovie(movie_, 0);
      break;
    case 32:
      if (!(disabled & 1)) {
        userPause_ = ~userPause_;
        PauseMovie(movie_, userPause_);
      }
      break;
    case '.':
      if (!(disabled & 2) && !closingPhase_) endOfVideo_ = true;
      break;
    case 's':
    case 'S':
      if (!closingPhase_) overlay_.ShowNotice(TakeScreenshot(*movie_, names_[nextName_ - 1]));
      break;
    case ',':
      if (!closingPhase_) OnStepBackKey(movie_, disabled, userPause_ != 0);
      break;
    case 27:
      if (disabled & 4) break;
      playlistLoops_ = 1;
      nextName_ = names_.size();
      stopRequest_ = closingPhase_ ? 2 : 1;
      // In the closing phase movie_ is the clip, whose figures must not replace those of the
      // video.
      if (!closingPhase_) FillSummary(movie_, &summary_);
      PauseMovie(movie_, 0);
      break;
    case 'i':
    case 'I':
      overlay_.ToggleInformation();
      break;
    case '?':
      overlay_.ToggleHelp();
      break;
    case 'm':
    case 'M':
      overlay_.ShowNotice(volume_.ToggleMute(movie_));
      break;
    default:
      view_.OnChar(key);
      break;
  }
}

void Player::OnKeyDown(uintptr_t key) {
  switch (key) {
    case platform::kVkUp:
      overlay_.ShowNotice(volume_.Up(movie_));
      break;
    case platform::kVkDown:
      overlay_.ShowNotice(volume_.Down(movie_));
      break;
    case platform::kVkF1:
      overlay_.ToggleHelp();
      break;
    default:
      view_.OnKeyDown(key);
      if (!closingPhase_) {
        OnSeekKey(movie_, key, static_cast<uint32_t>(options_.disabledControls), userPause_ != 0);
      }
      break;
  }
}

intptr_t Player::Procedure(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case platform::kWmDestroy:
      platform::PostQuitMessage(0);
      return 0;
    case platform::kWmSetFocus:
      // Passing userPause_ and not 0 keeps a movie paused that the user had paused before the
      // focus was lost.
      if (!options_.keepPlayingWithoutFocus && movie_ != nullptr) PauseMovie(movie_, userPause_);
      focused_ = true;
      break;
    case platform::kWmKillFocus:
      if (!options_.keepPlayingWithoutFocus && movie_ != nullptr) PauseMovie(movie_, 1);
      focused_ = false;
      break;
    case platform::kWmPaint:
      platform::BeginPaint(window);
      if (!paintSuppressed_) PaintBlack();
      fullCopyRequest_ = kCopyWholeFrame;
      if (buffer_ != nullptr) {
        // Where the buffer is the screen the black covered the picture, and a paused movie
        // decodes no frame that would bring it back.
        if (!paintSuppressed_ && movie_ != nullptr && movie_->paused != 0) {
          CopyFrameToDisplayBuffer(movie_, buffer_, kCopyWholeFrame | kCopyNeverSkip);
        }
        PresentDisplayBuffer(buffer_, nullptr, 1);
      }
      // Comes after the picture is presented, which would otherwise cover the overlay.
      overlay_.Update(movie_, buffer_, true);
      platform::EndPaint(window);
      return 0;
    case platform::kWmEraseBackground:
      // Nonzero says the background is erased, so it is not filled over the picture before the
      // paint.
      return 1;
    case platform::kWmWindowPosChanging: {
      auto* pos = reinterpret_cast<platform::WindowPos*>(lParam);
      // With kSwpNoMove the x and y of the message do not count. Otherwise the picture's place is
      // aligned, not the window's: for x 101 and videoX_ 12, if 113 is aligned to 112, the window
      // goes to 100.
      if (!(pos->flags & platform::kSwpNoMove) && buffer_ != nullptr) {
        int32_t x = pos->x + videoX_, y = pos->y + videoY_;
        AlignWindowPosition(buffer_, &x, &y);
        pos->x = x - videoX_;
        pos->y = y - videoY_;
      }
      break;
    }
    case platform::kWmWindowPosChanged:
      if (buffer_ != nullptr) SetDisplayBufferPosition(buffer_, videoX_, videoY_);
      break;
    case platform::kWmChar:
      if (movie_ != nullptr) OnKey(wParam);
      return 1;
    case platform::kWmKeyDown:
      if (movie_ != nullptr) OnKeyDown(wParam);
      break;
    case platform::kWmDropFiles: {
      // After Esc and in the closing clip the list is over; with Shift the drop plays now.
      std::string notice;
      // TakeDrop stands first in the condition, so the files are handled with or without Shift.
      if (TakeDrop(wParam, !closingPhase_ && stopRequest_ == 0, &names_, nextName_, &notice) &&
          (lParam & platform::kMkShift) && !(options_.disabledControls & 2)) {
        // Lets a paused movie go, so that IdleStep gets to the end of video set here.
        PauseMovie(movie_, 0);
        endOfVideo_ = true;
      }
      if (!notice.empty()) overlay_.ShowNotice(notice);
      return 0;
    }
    case platform::kWmLButtonDoubleClick:
      view_.OnDoubleClick();
      break;
    case platform::kWmSize:
      view_.OnSize();
      break;
    case platform::kWmLButtonUp:
      if (closingPhase_) {
        platform::GetPlatform().shell->ShellExecute("open", HomePageLink().c_str(),
                                                    platform::kShowNormal);
      }
      break;
    default:
      break;
  }
  return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// Runs once the quit message is read. The report is made before the buffer is closed, as it names
// the blitting style and mode, but shown after it, when the display mode is restored.
int Player::ExitSequence() {
  std::string report;
  // The summary is filled by Esc or StartClosing; a window closed during a video leaves it at zero
  // and no box appears.
  bool showSummary = options_.showSummary && summary_.framesPlayed != 0;
  if (showSummary) {
    const DisplayModeInfo mode{buffer_ != nullptr ? buffer_->screenWidth : 0,
                               buffer_ != nullptr ? buffer_->screenHeight : 0,
                               buffer_ != nullptr ? static_cast<int32_t>(buffer_->displayBits) : 0};
    report = FormatSummaryReport(summary_, buffer_ != nullptr ? GetBlitStyleName(buffer_) : "None",
                                 mode);
  }
  CloseMovie(movie_);
  movie_ = nullptr;
  CloseSource();
  CloseDisplayBuffer(buffer_);
  buffer_ = nullptr;
  if (showSummary) {
    platform::GetPlatform().clock->Sleep(10);
    Desktop().MessageBox(kSummaryCaption, report.c_str(), platform::kMessageBoxIconInformation);
  }
  return 0;
}

}  // namespace

// Must succeed before RunPlayer, which creates its window from this class.
bool RegisterPlayerWindowClass(bool hideCursor) {
  return platform::RegisterWindowClass({kWindowClassName, PlayerProcedure, hideCursor, true});
}

int RunPlayer(const Startup& startup) {
  Player player(startup);
  // Set before Run, as creating the window can already send messages, and cleared before the
  // player goes out of scope.
  thePlayer = &player;
  const int code = player.Run();
  thePlayer = nullptr;
  return code;
}

}  // namespace vexa
