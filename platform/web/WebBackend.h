// The browser backend: the page drawn into a canvas, keys from the page's keyboard events and
// game controllers (the Gamepad API), tones through Web Audio. The live backend it is built on
// makes real time follow the virtual clock, samples the held keys at each pass and forgets taps at
// each poll; the browser supplies the three steps:
//   Pump          applies the keyboard events the page has handed over since the last pump;
//   PresentFrame  draws the rows of the page that changed (or whose blink phase did);
//   WaitUntil     gives the browser control until its next display frame.
//
// The game's loops run as they are. The program pauses inside them (ASYNCIFY) only to wait for
// the browser's next display frame: when the virtual clock is ahead of real time, or when it
// has run for kLongestBusy without a pause (a slow machine), so the page never freezes. That is
// once per frame, never per key poll, and a frame is drawn right before each wait, as the
// browser shows the canvas only once the program has given it control. A hidden tab gets no frames,
// so the game pauses with it; when frames come again the pacer skips ahead instead of racing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "platform/live/KeyMapping.h"
#include "platform/live/LiveBackend.h"
#include "platform/live/PadMapping.h"
#include "platform/media/Picture.h"

namespace zorb {

class WebBackend : public LiveBackend {
 public:
  // The longest the program runs without giving the browser a frame, even when it cannot keep
  // up with the virtual clock.
  static constexpr std::chrono::milliseconds kLongestBusy{50};

  WebBackend();

  // --- What the page's event listeners hand over; applied at the next pump, in order ---
  // Returns true if the key is one of the game's (held or typing a key without text).
  bool KeyDown(std::string_view code, bool repeat);
  void KeyUp(std::string_view code);
  void Text(std::string_view utf8);
  void Blur();
  // A game controller's state as the page read it at a display frame, handed over when it
  // changed; index names the controller, and one not seen before is taken up.
  void Pad(int index, const PadState& state);
  // The controller is gone: what it held is let go.
  void PadGone(int index);
  // The canvas was lost or cleared: draw the whole page again at the next frame.
  void Redraw() { force_ = true; }

  // Called at every pass and poll, at the moment a replay's lines would be carried out there
  // (before the pass samples the keys): the page's questions that need a whole step are
  // answered here.
  void SetStepHook(std::function<void(Console&)> hook) { stepHook_ = std::move(hook); }

  void PollStarting(Console& con) override;
  // Tones are scheduled by the page against the virtual clock of the call.
  void ToneCalled(Console& con, int frequency, double durationTicks,
                  const Speaker::Result& result) override;

  // Display frames waited for, and frames drawn.
  std::int64_t Frames() const { return frames_; }
  std::int64_t Presents() const { return presents_; }

 protected:
  void Pump(Console& con) override;
  std::optional<Clock::time_point> PresentFrame(Console& con) override;
  void WaitUntil(Console& con, Clock::time_point t) override;
  void SampleKeys(Console& con, Clock::time_point now, PassReads reads) override;
  void ForgetTaps() override {
    pads_.SetFrontEndPolling(true);
    held_.ForgetTaps();
  }
  void InGameChanged(Console&, bool inGame) override {
    if (!inGame) held_.GameEnded();
  }

 private:
  bool BlinkShown(Clock::time_point now) const;

  struct Event {
    enum class Kind : std::uint8_t { Down, Up, Text, Blur, Pad, PadGone } kind;
    bool repeat = false;
    std::string text;  // the code, or the typed text
    int pad = 0;       // the controller's index
    PadState state{};
  };
  std::vector<Event> events_;
  std::function<void(Console&)> stepHook_;

  HeldKeys held_;
  // What the key whose text the page hands over next was: held since a game ended (its text
  // is not typed), and its Latin letter ('a' to 'z', 0 for no letter key).
  bool swallowText_ = false;
  char textLetter_ = 0;
  PadMapping pads_;                          // game controllers, holding the same keys
  Clock::time_point origin_ = Clock::now();  // where the blink phases start
  bool force_ = true;
  PageBytes shown_{};
  bool shownBlink_ = true;
  std::vector<std::uint32_t> picture_;  // 0xRRGGBB, as the picture code draws it
  std::vector<std::uint8_t> rgba_;      // the same as the canvas takes it
  std::int64_t frames_ = 0;
  std::int64_t presents_ = 0;
};

}  // namespace zorb
