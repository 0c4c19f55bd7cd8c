// What every backend that shows a run to a person in real time does the same way: real time
// follows the console's virtual clock (sleep, then spin; skip ahead after a lag), frames are
// presented on a frame timer from inside those waits, the held keys (the keyboard's and the
// game controllers', HeldKeys and PadMapping) are sampled at each pass and their taps forgotten
// at each poll, a game's end mutes the keys held then, the keys only quit in a replay, tones go
// to a sink, and the time of day is the local one.
//
// A backend supplies exactly three steps:
//   Pump          takes the input that has arrived from the platform (events, keys, signals)
//                 and feeds it in: held keys to Held(), controllers' states to Pads(), typed
//                 keys to the console's key queue; it may stop the console.
//   PresentFrame  shows the page when it needs it.
//   WaitUntil     waits until a time, or less (the default sleeps, then spins).
// Every hook of the game comes here on the game's own thread, so the steps are called there
// too, one at a time. A backend may also hear when a game starts or ends (InGameChanged), and
// tell the lock keys it leaves switched (LocksExitLine); nothing else is needed. What it has to
// work with: its Timing (SetTiming, then RestartClock once its screen is open), the pause
// (SetPaused, ShowPause for the picture), whether a game is being played (InGame) and whether
// its keys only quit (KeysOnlyQuit).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "platform/live/KeyMapping.h"
#include "platform/live/Pacer.h"
#include "platform/live/PadMapping.h"
#include "platform/live/ReplayControl.h"
#include "platform/live/ToneSink.h"

namespace zorb {

class LiveBackend : public Backend {
 public:
  using Clock = Pacer::Clock;

  struct Timing {
    // How often a frame is due; positive.
    Clock::duration framePeriod = std::chrono::microseconds(16667);
    // A frame timed from the moment the display took the previous one is handed over this
    // much before the display is expected to take it, so that its present waits only briefly.
    Clock::duration presentEarly{0};
    // Input is pumped at least this often while the clock is followed; zero pumps it at every
    // turn of the wait. When it is not zero, input is pumped once more right before a pass
    // samples the held keys, so the sample sees the freshest keys.
    Clock::duration pumpEvery{0};
    // How far the virtual clock may run ahead of real time before the loop waits. Many calls
    // cost less than this (a key poll is about 0.6 ms), so they run on in a short burst and
    // one wait serves several of them.
    Clock::duration lead = Pacer::kLead;
    // For a display that shows nothing until the program waits (a browser page): a frame is
    // presented right before every wait, and only then; the frame timer is not used.
    bool presentBeforeWait = false;
    // For a display that shows nothing and takes no input until the program waits (a browser
    // page): the longest the program runs without a wait, even when real time lags behind the
    // virtual clock. Zero: no limit. A wait for this reason is a wait until now.
    Clock::duration longestBusy{0};
  };

  // sink may be null: no sound.
  explicit LiveBackend(ToneSink* sink = nullptr) : sink_(sink) {}

  void SetSink(ToneSink* sink) { sink_ = sink; }
  // For a replay: the script drives the game, and the keys only quit and work the replay's
  // controls.
  void SetKeysOnlyQuit(bool on) { keysOnlyQuit_ = on; }
  bool KeysOnlyQuit() const { return keysOnlyQuit_; }

  // The controls of a replay being watched (a run whose keys only quit): its pause, speed,
  // jumps and verdict. The backends turn their keys into commands; the loop paces the run by
  // them: at the speed chosen, at full speed and without frames or sound while a jump runs to
  // its target, held where a pause or a step holds it.
  ReplayControl& Replay() { return replay_; }
  const ReplayControl& Replay() const { return replay_; }
  // Carries out a command of the replay's controls now. A jump back stops con, for the program
  // to start the run over (Replay().RestartWanted()).
  void ReplayCommand(Console& con, ReplayControl::Command c);
  // Goes to pass `pass` of the replay being watched (the page's seek), as a jump does: forward
  // at full speed, back by the run started over.
  void ReplayGoToPass(Console& con, std::int64_t pass);
  // The run is starting over from its beginning on a new console, for a jump back.
  void StartOver();
  // At the end of a replay being watched (con stopped, Replay().HasEnded()): keeps showing the
  // last page with the verdict for `most` of real time, or longer while paused, until the
  // player quits or jumps back (which asks for the run to start over).
  void HoldAtEnd(Console& con, Clock::duration most);
  // The player quits (a quitting key, the window closed, a signal): stops con with status,
  // and ends the hold at the end of a replay.
  void Quit(Console& con, int status);
  bool QuitAsked() const { return quitAsked_; }

  // A pause holds the run inside the wait: input is still pumped and frames presented, but the
  // game gets no further and the virtual clock stands still, so recordings and replays are not
  // disturbed. On resuming, real time is re-anchored to the clock where it stopped.
  void SetPaused(bool on);
  bool Paused() const { return paused_; }
  // What a game paused by the player shows: this notice over the status row, black on light
  // grey, in the picture only (the page itself is untouched).
  static constexpr std::string_view kPauseNotice = "PAUSED - P or Pause plays on";
  static void ShowPause(std::array<std::uint8_t, kPageBytes>& page);
  // True from a game pass until the next key poll: a game is being played (the screens around
  // it poll for keys; a game samples them at its passes).
  bool InGame() const { return inGame_; }
  // Whether a game has been played (a pass made), and whether one asked the speaker for a
  // tone (which only a game with sound on does): for what is told at exit.
  bool GamePlayed() const { return gamePlayed_; }
  bool TonesInGame() const { return tonesInGame_; }
  // The line to tell at exit about the lock keys the game left switched (LockPresses), or ""
  // when none is, or when the platform does not report the lock keys.
  virtual std::string LocksExitLine() const { return {}; }
  // How the backend learns what each pass does with the keys (the game knows: the program
  // wires it in). Unset, every pass steers and fires.
  void SetPassReads(std::function<PassReads()> reads) { passReads_ = std::move(reads); }

  const Timing& GetTiming() const { return timing_; }

  void PassStarting(Console& con) override;
  void PollStarting(Console& con) override;
  void ClockAdvanced(Console& con) override;
  void ToneCalled(Console& con, int frequency, double durationTicks,
                  const Speaker::Result& result) override;
  std::string TimeOfDay() override;

 protected:
  // --- The three steps ---
  // Handles the input that has arrived. It is called at every turn of the wait (or every
  // Timing::pumpEvery), and after the last wait before a pass samples the held keys (with at
  // most a frame presented between), so that keys that lapse with time (a terminal's, without
  // key releases) can lapse here. May stop con.
  virtual void Pump(Console& con) = 0;
  // A frame is due: presents the page if it needs it. Returns the moment the display took the
  // frame when the next frame is to be timed from that moment (a display that keeps its own
  // rate); nothing keeps the frame timer on its own grid. May stop con.
  virtual std::optional<Clock::time_point> PresentFrame(Console& con) = 0;
  // Waits until t, or less (input may end a wait early). The default sleeps, then spins.
  // May stop con.
  virtual void WaitUntil(Console& con, Clock::time_point t);

  // --- What Pump feeds ---
  // The held keys, sampled at every pass (not in a replay) and their taps forgotten at every
  // key poll.
  HeldKeys& Held() { return held_; }
  // The game controllers, holding the same keys; they type only while the front end polls.
  PadMapping& Pads() { return pads_; }

  // --- Optional ---
  // A game has started (a pass after key polls) or ended (a key poll after passes; the keys
  // held then have been muted already).
  virtual void InGameChanged(Console& con, bool inGame) { (void)con, (void)inGame; }
  // The replay's line (Replay().Line) has changed, checked at every frame: the backend shows
  // it beside the game, not on its page.
  virtual void ReplayLineChanged(const std::string& line) { (void)line; }
  // The real time now. Every reading of real time by the loop comes here, so that a test can
  // run it on a clock of its own.
  virtual Clock::time_point RealNow() const { return Clock::now(); }

  void SetTiming(const Timing& timing) { timing_ = timing; }
  // Holds the run (a pause) or lets it go, with the sound, without touching the replay's own
  // pause: for a backend that holds a replay while its screen cannot be seen.
  void Hold(bool on);
  // Virtual time now is due now, and a frame is due at once: for a backend that has just
  // opened its screen.
  void RestartClock();
  // Virtual time v is due now, and a frame is due at once: for a backend that held the clock
  // while its screen could not be seen, so that the run goes on where it stopped.
  void ResumeClock(VirtualNs v);

 private:
  // Waits until the console's clock is due in real time, pumping input and presenting frames
  // meanwhile; returns early if the run stops.
  void Follow(Console& con);
  void Frame(Console& con, Clock::time_point now);
  void PumpNow(Console& con);
  // Pumps and presents, without letting the run go on, until the pause ends or the run stops.
  void HoldWhilePaused(Console& con);
  void SetInGame(Console& con, bool inGame);
  // Where the run is for the replay's controls: the game's clock at the game's own pace, so
  // that a jump of 10 seconds is 10 seconds of the game at any --speed.
  ReplayControl::Position PositionOf(const Console& con) const;
  // Asks the replay's controls whether to hold the run now; a jump that reached its target
  // hands the run back to real time there.
  void FollowReplay(Console& con, bool passStarting);

  ToneSink* sink_;
  bool keysOnlyQuit_ = false;
  bool paused_ = false;
  bool quitAsked_ = false;
  ReplayControl replay_;
  std::string replayLine_;  // the line last handed to ReplayLineChanged
  bool inGame_ = false;
  bool gamePlayed_ = false;
  bool tonesInGame_ = false;
  std::function<PassReads()> passReads_;
  HeldKeys held_;
  PadMapping pads_;
  Timing timing_;
  Pacer pacer_;
  Clock::time_point nextFrame_{};
  Clock::time_point lastPump_{};
  Clock::time_point lastWait_{};
  // The virtual time of the last pass or key poll: a pass that comes much later than that
  // (after a lost blaster's explosion and repair, which take seconds inside one pass) carries
  // no tap made meanwhile.
  VirtualNs lastStep_ = 0;
  static constexpr VirtualNs kLongStep = 250'000'000;
};

}  // namespace zorb
