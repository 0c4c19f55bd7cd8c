// The window backend: the page shown in an SDL window and keys sensed from SDL's events. The
// live backend it is built on follows the virtual clock, times the frames, samples the keys
// and hands tones to the sink; the window supplies how its events are pumped and how a frame
// is presented.
//
// Frames are presented at the display's rate from inside the live backend's waits; a page that
// has not changed is neither uploaded nor presented again, so an idle screen costs next to
// nothing.
//
// This header is for the window's tests and benchmarks; the program opens its window through
// WindowFactory.h, which needs no SDL header.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/KeyMapping.h"
#include "console/LiveBackend.h"
#include "console/ToneSink.h"
#include "console/media/Picture.h"
#include "console/sdl/SdlGamepad.h"
#include "console/sdl/WindowFactory.h"

namespace zorb {

class WindowBackend : public LiveBackend {
 public:
  // The foreground of blinking cells is shown for this long, then hidden as long.
  static constexpr std::chrono::milliseconds kBlinkHalf{267};
  // With vsync, a frame is handed over this long before the display is expected to take it,
  // so that the present waits only briefly.
  static constexpr std::chrono::microseconds kPresentEarly{2000};
  // Events are handled at least this often while the program runs.
  static constexpr std::chrono::microseconds kPumpEvery{1000};

  // sink may be null: no sound.
  explicit WindowBackend(ToneSink* sink = nullptr) : LiveBackend(sink) {}
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Starts SDL's video and opens the window. Fails (with the reason) if the video cannot start
  // or if SDL fell back on a driver that shows nothing (offscreen, dummy) without being asked
  // for it through SDL_VIDEODRIVER.
  bool Open(const WindowOptions& options, std::string& why);

  // Handles every waiting SDL event now.
  void PumpEvents(Console& con);
  // Handles one event: keys, focus, window changes, quitting.
  void HandleEvent(Console& con, const SDL_Event& event);
  // Presents the page now if it differs from the last frame (or force); true if presented.
  // Blinking cells show the blink phase of real time now.
  bool Present(const Console& con, bool force) { return Present(con, force, Clock::now()); }
  // The same, with blinking cells in the blink phase of the moment at.
  bool Present(const Console& con, bool force, Clock::time_point at);

  SDL_Window* Window() const { return window_; }
  SDL_Renderer* Renderer() const { return renderer_; }
  bool VsyncOn() const { return vsync_; }
  const HeldKeys& Held() const { return held_; }
  const SdlGamepads& Gamepads() const { return pads_; }
  std::int64_t Uploads() const { return uploads_; }
  std::int64_t Presents() const { return presents_; }
  Clock::time_point LastPresent() const { return lastPresent_; }
  Clock::duration FramePeriod() const { return GetTiming().framePeriod; }
  // Where F12 saves its PNG files (the current folder unless set).
  void SetScreenshotFolder(std::string folder) { shotFolder_ = std::move(folder); }
  const std::string& LastScreenshot() const { return lastShot_; }

 protected:
  void Pump(Console& con) override { PumpEvents(con); }
  std::optional<Clock::time_point> PresentFrame(Console& con) override;
  void SampleKeys(Console& con, Clock::time_point) override {
    pads_.SetFrontEndPolling(false);
    held_.Sample(con);
  }
  void ForgetTaps() override {
    pads_.SetFrontEndPolling(true);
    held_.ForgetTaps();
  }

 private:
  bool BlinkShown(Clock::time_point now) const;
  void Draw();
  // Brings the texture up to date with the page; false if the texture cannot be made.
  bool Upload(const PageBytes& page, bool blink, bool all);
  void ToggleFullscreen();
  void SaveScreenshot(const Console& con);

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

  HeldKeys held_;
  // The game controllers, holding the same keys.
  SdlGamepads pads_;
  Clock::time_point origin_ = Clock::now();  // where the blink phases start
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
