// What a person watching a replay can do with it, the same in the window, the terminal and the
// page: pause and play on, step one pass, watch at 1x to 16x, jump 10 seconds of the game's
// clock back or forward (or go to a pass), and at the end read one line that says whether it
// played as recorded.
//
// The game is deterministic, so a jump forward is the run going on at full speed, without
// frames or sound, until the clock reaches the target; a jump back is the run started over and
// taken at full speed to the target. The control only keeps the state: the backends turn their
// keys into its commands, the live backend asks it how to pace the run, and the program starts
// the run over when it asks for that. It knows no backend and no game, so that it can be
// tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "console/Machine.h"

namespace zorb {

class ReplayControl {
 public:
  // The speeds a replay is watched at, times the game's own pace.
  static constexpr std::array<int, 5> kSpeeds{1, 2, 4, 8, 16};
  // How far a jump goes on the game's clock.
  static constexpr VirtualNs kJump = 10'000'000'000;
  // The most of the game's clock a step runs outside a game, where no pass comes (the screens
  // around a game make none): one frame of a 60 Hz display.
  static constexpr VirtualNs kStepMost = 16'666'667;

  enum class Command { kPause, kStep, kFaster, kSlower, kBack, kForward };

  // Where a jump goes: the game's clock reaching a moment, or a pass starting.
  struct Target {
    bool byPass = false;
    std::int64_t value = 0;  // nanoseconds of the game's clock, or a pass count
  };

  // Where the run is now: the game's clock, the passes begun, and whether a game is being
  // played (passes come).
  struct Position {
    VirtualNs now = 0;
    std::int64_t passes = 0;
    bool inGame = false;
  };

  // Whether a jump back may start the run over: not when the run writes a file (a recording,
  // a high-score table), which a second run would write again.
  void SetRestartable(bool on) { restartable_ = on; }
  bool Restartable() const { return restartable_; }

  // Carries out a command at the run's position. A jump back that cannot start the run over
  // does nothing; one to before the start goes to the start.
  void Do(Command c, Position at);
  // Goes to pass `pass` (the page's seek), forward or back, as a jump does.
  void GoToPass(std::int64_t pass, Position at);

  bool Paused() const { return paused_; }
  void SetPaused(bool on) { paused_ = on; }
  int Speed() const { return kSpeeds[speedIndex_]; }

  // The jump in progress, if any.
  const std::optional<Target>& Jump() const { return jump_; }
  // Whether the run must start over to reach the jump's target (it lies behind the run).
  bool RestartWanted() const { return restart_; }
  // The run has started over from the beginning (the program calls this): the jump goes on
  // from there, and the end is to come again.
  void Restarted() {
    restart_ = false;
    ended_ = false;
  }

  // At each pass (passStarting) and at every other moment the run waits for its clock: whether
  // the run is to be held (paused) now, which a step that has run its pass or its most asks
  // for. Also ends a jump that has reached its target; true in `jumpEnded` then.
  bool HoldNow(Position at, bool passStarting, bool& jumpEnded);

  // Sound only at the game's own pace, and not while jumping.
  bool Silent() const { return jump_.has_value() || Speed() != 1; }

  // The end of the run: it played as recorded, or first differed at script line `line`.
  void Ended(bool asRecorded, std::int64_t line);
  bool HasEnded() const { return ended_; }
  // "played as recorded" or "differs at line N"; empty before the end.
  std::string Verdict() const;

  // The one line a backend shows beside the game (the window's title, the terminal's note):
  // "replay 4x 1:23", "replay paused 1:23", "replay jumping to 0:50" and at the end the verdict,
  // "replay: played as recorded".
  std::string Line(Position at) const;
  // The game's clock as minutes and seconds: "1:23", "12:05".
  static std::string Clock(VirtualNs t);

 private:
  bool restartable_ = true;
  bool paused_ = false;
  std::size_t speedIndex_ = 0;
  std::optional<Target> jump_;
  bool restart_ = false;
  // A step in progress: it holds the run at the next pass, or once the clock reaches stepMost_.
  bool stepping_ = false;
  VirtualNs stepMost_ = 0;
  bool ended_ = false;
  bool asRecorded_ = false;
  std::int64_t line_ = 0;
};

}  // namespace zorb
