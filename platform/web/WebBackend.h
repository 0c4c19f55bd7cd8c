// The browser backend: the page drawn into a canvas, keys from the page's keyboard events, game
// controllers (the Gamepad API) and the touch controls, tones through Web Audio. The live
// backend it is built on makes real time follow the virtual clock, samples the held keys at
// each pass, forgets taps at each poll and holds a paused game; the browser supplies the steps:
//   Pump          applies what the page has handed over since the last pump (keys to the held
//                 keys and the key queue, controllers to the controller mapping);
//   PresentFrame  draws the rows of the page that changed (or whose blink phase did);
//   WaitUntil     gives the browser control until a timer ends or the page hands something over.
//
// The game's loops run as they are. The program pauses inside them (ASYNCIFY) only to wait:
// when the virtual clock is a display frame's time ahead of real time, or when it has run for
// kLongestBusy without a pause (a slow machine), so the page never freezes. A frame is drawn
// right before each wait, and only when the page or its blink phase changed, as the browser
// shows the canvas only once the program has given it control. The wait is a timer until the
// next moment anything is due, so a screen that shows nothing new costs the browser nothing
// between its own changes.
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
#include "platform/web/PageMode.h"

namespace zorb {

class WebBackend : public LiveBackend {
 public:
  // The longest the program runs without giving the browser control, even when it cannot keep
  // up with the virtual clock.
  static constexpr std::chrono::milliseconds kLongestBusy{50};
  // How far the virtual clock runs ahead of real time before the program waits: about one
  // display frame, so the program wakes about as often as the display shows a frame.
  static constexpr std::chrono::milliseconds kLead{16};

  WebBackend();

  // --- What the page's event listeners hand over; applied at the next pump, in order ---
  // Returns true if the key is one of the game's (held, typing a key without text, or pausing).
  bool KeyDown(std::string_view code, bool repeat);
  void KeyUp(std::string_view code);
  void Text(std::string_view utf8);
  // Focus lost: every held key is let go, and a game pauses.
  void Blur();
  // The page's pause button or API: true pauses a game being played, false plays on.
  void RequestPause(bool on);
  // A game controller's state as the page read it, handed over when it changed; index names
  // the controller, and one not seen before is taken up. The touch controls are one more.
  void Pad(int index, const PadState& state);
  // The controller is gone: what it held is let go.
  void PadGone(int index);
  // The canvas was lost or cleared: draw the whole page again at the next frame.
  void Redraw() { force_ = true; }
  // Ends the run being shown at its next step (for another run: a replay to watch, or play
  // again after one), paused or not.
  void RequestStop();
  bool StopAsked() const { return stopAsked_; }
  // A new run starts on a new console (a replay watched started over too): a stop asked for
  // the one before is dropped, real time follows the new clock, the whole page is drawn.
  void BeginRun();

  // --- Watching a replay ---
  // The run shown is a replay: the page's keys and controllers do not reach it, and the
  // replay's controls (Replay()) pace it: the pause holds it anywhere, a step plays a pass.
  void SetWatching(bool on);
  bool Watching() const { return watching_; }
  // A step of the replay's controls, from a pause.
  void RequestStep();
  // The replay's speed: the fastest of its speeds (1x to 16x) that is not above speed.
  void RequestSpeed(int speed);
  // Moves the replay to pass `pass`, forward or back.
  void RequestSeek(std::int64_t pass);
  // The replay's jump of 10 seconds of the game's clock, forward or back.
  void RequestJump(bool forward);
  // At the end of a replay watched (con stopped): keeps showing its last page and taking the
  // page's requests until the page asks for a seek (which starts the run over) or a stop.
  void HoldEnded(Console& con);
  // Gives the browser control for up to ms milliseconds, or until the page hands something
  // over: for the program's own work outside a run shown (a replay checked at full speed).
  static void GiveControl(double ms);

  // Called at the start of every pass, where a replay's lines would be carried out (before
  // the pass waits for its time and samples the keys), and at every poll once its wait is
  // over: the page's questions that need a whole step are answered here.
  void SetStepHook(std::function<void(Console&)> hook) { stepHook_ = std::move(hook); }

  void PassStarting(Console& con) override;
  void PollStarting(Console& con) override;
  // Tones are scheduled by the page against the virtual clock of the call.
  void ToneCalled(Console& con, int frequency, double durationTicks,
                  const Speaker::Result& result) override;

  // Waits made, and frames drawn.
  std::int64_t Waits() const { return waits_; }
  std::int64_t Presents() const { return presents_; }

 protected:
  void Pump(Console& con) override;
  std::optional<Clock::time_point> PresentFrame(Console& con) override;
  void WaitUntil(Console& con, Clock::time_point t) override;
  void InGameChanged(Console& con, bool inGame) override;

 private:
  bool BlinkShown(Clock::time_point now) const;
  void SetPause(bool on);
  void UpdateMode(Console& con);

  struct Event {
    enum class Kind : std::uint8_t {
      Down,
      Up,
      Text,
      Blur,
      Pause,
      Pad,
      PadGone,
      Stop,
      Step,
      Speed,
      Seek,
      Jump
    } kind;
    bool flag = false;  // a key's auto-repeat; the pause wanted; a jump forward
    std::string text;   // the code, or the typed text
    int pad = 0;        // the controller's index; the speed
    PadState state{};
    std::int64_t pass = 0;  // a seek's pass
  };
  std::vector<Event> events_;
  std::function<void(Console&)> stepHook_;

  // What the key whose text the page hands over next was: held since a game ended (its text
  // is not typed), and its Latin letter ('a' to 'z', 0 for no letter key).
  bool swallowText_ = false;
  char textLetter_ = 0;
  Clock::time_point origin_ = Clock::now();  // where the blink phases start
  bool force_ = true;
  bool swallowP_ = false;  // the P that paused or resumed types nothing
  PageBytes shown_{};
  bool shownBlink_ = true;
  WebMode mode_ = WebMode::Notice;
  bool modeTold_ = false;
  std::vector<std::uint32_t> picture_;  // 0xRRGGBB, as the picture code draws it
  std::vector<std::uint8_t> rgba_;      // the same as the canvas takes it
  bool watching_ = false;
  bool stopAsked_ = false;
  std::int64_t waits_ = 0;
  std::int64_t presents_ = 0;
};

}  // namespace zorb
