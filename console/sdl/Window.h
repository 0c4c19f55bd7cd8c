// The window backend: the page shown in an SDL window, keys sensed from SDL's events, tones
// through a ToneSink, and real time following the console's virtual clock.
//
// Every hook of the game (a pass, a poll, a pause, a tone wait) comes here on the game's own
// thread. The backend then handles waiting events, presents a frame if one is due and the
// picture has changed, and sleeps while the virtual clock is ahead of real time. Frames are
// presented at the display's rate from inside those waits; a page that has not changed is
// neither uploaded nor presented again, so an idle screen costs next to nothing.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/KeyMapping.h"
#include "console/Pacer.h"
#include "console/ToneSink.h"
#include "console/media/Picture.h"

namespace zorb {

struct WindowOptions {
  bool fullscreen = false;
  int scale = 1;  // the window starts at scale x 640 x 480
  bool vsync = true;
};

class WindowBackend : public Backend {
 public:
  using Clock = Pacer::Clock;

  // The foreground of blinking cells is shown for this long, then hidden as long.
  static constexpr std::chrono::milliseconds kBlinkHalf{267};
  // With vsync, a frame is handed over this long before the display is expected to take it,
  // so that the present waits only briefly.
  static constexpr std::chrono::microseconds kPresentEarly{2000};
  // Events are handled at least this often while the program runs.
  static constexpr std::chrono::microseconds kPumpEvery{1000};

  // sink may be null: no sound.
  explicit WindowBackend(ToneSink* sink = nullptr) : sink_(sink) {}
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Starts SDL's video and opens the window. Fails (with the reason) if the video cannot start
  // or if SDL fell back on a driver that shows nothing (offscreen, dummy) without being asked
  // for it through SDL_VIDEODRIVER.
  bool Open(const WindowOptions& options, std::string& why);

  void SetSink(ToneSink* sink) { sink_ = sink; }
  // For a replay: the keys only quit; the script drives the game.
  void SetKeysOnlyQuit(bool on) { keysOnlyQuit_ = on; }

  void PassStarting(Console& con) override;
  void PollStarting(Console& con) override;
  void ClockAdvanced(Console& con) override;
  void ToneCalled(Console& con, int frequency, double durationTicks,
                  const Speaker::Result& result) override;
  std::string TimeOfDay() override;

  // Handles every waiting SDL event now.
  void PumpEvents(Console& con);
  // Handles one event: keys, focus, window changes, quitting.
  void HandleEvent(Console& con, const SDL_Event& event);
  // Presents the page now if it differs from the last frame (or force); true if presented.
  bool Present(const Console& con, bool force);

  SDL_Window* Window() const { return window_; }
  SDL_Renderer* Renderer() const { return renderer_; }
  bool VsyncOn() const { return vsync_; }
  const HeldKeys& Held() const { return held_; }
  std::int64_t Uploads() const { return uploads_; }
  std::int64_t Presents() const { return presents_; }
  Clock::time_point LastPresent() const { return lastPresent_; }
  Clock::duration FramePeriod() const { return period_; }
  // Where F12 saves its PNG files (the current folder unless set).
  void SetScreenshotFolder(std::string folder) { shotFolder_ = std::move(folder); }
  const std::string& LastScreenshot() const { return lastShot_; }

 private:
  void Follow(Console& con);
  void Frame(const Console& con, Clock::time_point now);
  bool BlinkShown(Clock::time_point now) const;
  void Draw();
  // Brings the texture up to date with the page; false if the texture cannot be made.
  bool Upload(const PageBytes& page, bool blink, bool all);
  void ToggleFullscreen();
  void SaveScreenshot(const Console& con);

  ToneSink* sink_;
  bool keysOnlyQuit_ = false;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // The picture enlarged by a whole factor with sharp pixels; the GPU reduces it linearly to
  // the window. Only the cells that changed are drawn and uploaded again.
  SDL_Texture* sharp_ = nullptr;
  int sharpFactor_ = 0;
  int maxFactor_ = 6;
  std::vector<std::uint32_t> picture_;  // the 640 x 400 picture of the uploaded page
  std::vector<std::uint32_t> scratch_;  // an enlarged stretch of rows on its way up
  bool vsync_ = false;

  Pacer pacer_;
  HeldKeys held_;
  Clock::time_point origin_ = Clock::now();
  Clock::duration period_ = std::chrono::microseconds(16667);
  Clock::time_point nextFrame_{};
  Clock::time_point lastPump_{};
  Clock::time_point lastPresent_{};
  bool force_ = true;
  PageBytes uploaded_{};
  bool uploadedBlink_ = true;
  std::int64_t uploads_ = 0;
  std::int64_t presents_ = 0;
  std::string shotFolder_;
  std::string lastShot_;
};

}  // namespace zorb
