// The program in a terminal: the page shown as ANSI text and keys sensed through the kitty
// keyboard protocol where the terminal speaks it (and approximated where it does not). The
// live backend it is built on follows the virtual clock, times the frames, samples the keys
// and hands tones to the sink; the terminal supplies its three steps: it reads its input (keys
// into the live backend's held keys and the key queue), presents a frame and waits.
//
// Everything happens inside the console's hooks, on the game's thread: while the game waits
// for its clock, the backend reads the keyboard, answers signals and shows at most 60 frames
// a second, each of only the cells that changed and no more than a slow link has room for
// (OutputFlow.h), written without waiting: what the terminal does not take at once goes at the
// next frame times, before any new frame.
//
// During a game P or Pause pauses it, as in the window: the clock stands still, the status row
// says so, and P or Pause plays on; around the game P types as any letter does.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/Console.h"
#include "platform/live/LiveBackend.h"
#include "platform/live/ToneSink.h"
#include "platform/terminal/InputDecoder.h"
#include "platform/terminal/OutputFlow.h"
#include "platform/terminal/Renderer.h"
#include "platform/terminal/TerminalGuard.h"
#include "platform/terminal/TerminalKeys.h"
#include "platform/terminal/TerminalOptions.h"

namespace zorb {

class TerminalBackend : public LiveBackend {
 public:
  // The guard must be open. The sink, if any, sounds the tones.
  explicit TerminalBackend(TerminalGuard& guard, TerminalOptions options = {},
                           ToneSink* sink = nullptr);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Takes over the screen (alternate screen, hidden cursor, focus reports), asks whether the
  // terminal speaks the keyboard protocol and turns it on if so. Keys typed meanwhile are kept
  // for con. A terminal that answers is also asked, on the way out, for one more answer after
  // the keyboard protocol is off, and what it sends until then is dropped, so that no key
  // report reaches the shell; and while the game runs its output is kept from backing up (see
  // OutputFlow.h).
  void Start(Console& con);

  bool KittyProtocol() const { return keys_.Protocol(); }
  // The auto-repeat interval learned from the keys held so far (without the protocol).
  Clock::duration RepeatInterval() const { return keys_.RepeatInterval(); }
  // Only the keyboard protocol reports the lock keys' state.
  std::string LocksExitLine() const override { return keys_.LocksExitLine(); }

  // What a terminal without the keyboard protocol shows before play.
  static constexpr std::string_view kLegacyNote =
      "This terminal reports no key releases: only the arrows, Space and Insert work here. "
      "Answer Y to continuous fire to move and shoot at once.";
  // The signal that ended the run (SIGINT, SIGTERM, SIGHUP, SIGQUIT), 0 if none did.
  int QuitSignal() const { return quitSignal_; }
  // Whether the player has paused the game.
  bool PausedByPlayer() const { return pausedByPlayer_; }

  // Without key releases, a P reported again within this time of the one before is the
  // auto-repeat of a P held down, and does not play on (above the common first-repeat delays).
  static constexpr std::chrono::milliseconds kPauseRepeatWait{700};

 protected:
  // Signals, input, the Esc timeout and the approximated holds whose repeats have stopped.
  void Pump(Console& con) override;
  std::optional<Clock::time_point> PresentFrame(Console& con) override;
  // Waits for input or until t, whichever comes first; no later than an Esc's timeout.
  void WaitUntil(Console& con, Clock::time_point t) override;
  // The first game is the start of play: the note goes.
  void InGameChanged(Console& con, bool inGame) override;
  // A replay's line goes where the terminal's note goes: beside the field at 80 x 24, below
  // the page where the terminal has the rows, else over the page's bottom rows while blank.
  void ReplayLineChanged(const std::string& line) override;

 private:
  // Signals, input and the Esc timeout, as they come; then the holds whose repeats stopped end.
  void ReadInput(Console& con);
  void Suspend(Console& con);
  void Resized();
  void Handle(const std::vector<InputEvent>& events, Console& con, Clock::time_point now);
  // P or Pause during a game: true if e was one, which then types nothing.
  bool PauseKey(const InputEvent& e, Clock::time_point now);
  // A key of a replay's controls (or one that leaves a replay that has ended): true if e was
  // one.
  bool ReplayKey(const InputEvent& e, Console& con, Clock::time_point now);
  // The pause is the player's or the terminal's (too small to show the game).
  void UpdatePause();
  void Gone(Console& con);
  // Writes what the terminal takes now of the frame not all written yet: true once all of it
  // is written (or there was none).
  bool Flush(Console& con);
  void DropPending();
  // On the way out: reads and drops what the terminal sends until it answers a query sent now
  // (or until options_.detectTimeout has passed).
  void Drain();

  TerminalGuard& guard_;
  TerminalOptions options_;
  InputDecoder decoder_;
  TerminalKeys keys_;
  Renderer renderer_;
  OutputFlow flow_;
  bool answers_ = false;  // the terminal answered the queries at the start
  std::vector<InputEvent> events_;
  std::string frame_;
  std::string pending_;          // a frame the terminal has not taken all of yet
  std::size_t pendingFrom_ = 0;  // from here on
  Clock::time_point lastByte_{};
  int quitSignal_ = 0;
  bool unseen_ = false;  // too small to show the game: paused, keys other than quitting ignored
  bool pausedByPlayer_ = false;
  Clock::time_point lastPauseKey_{};  // the last report of P or Pause, without key releases
  // The last key of a replay's controls and when it came, without key releases.
  std::optional<std::pair<TermKey, char32_t>> lastReplayKey_;
  Clock::time_point lastReplayKeyAt_{};
  std::array<std::uint8_t, kPageBytes> shown_{};  // the page with the pause notice over it
  // Where the keys of a replay go.
  struct IgnoredKeys : Backend {
    void PassStarting(Console&) override {}
    void PollStarting(Console&) override {}
    std::string TimeOfDay() override { return "00:00:00"; }
    Console con{*this};
  } ignored_;
};

}  // namespace zorb
