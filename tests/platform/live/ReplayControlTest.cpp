// The replay's controls on their own: speeds, jumps and when they start the run over, steps,
// and the words shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/live/ReplayControl.h"

namespace zorb {
namespace {

using Command = ReplayControl::Command;
using Position = ReplayControl::Position;
constexpr VirtualNs kSecond = 1'000'000'000;

TEST(ReplayControl, SpeedsGoFrom1xTo16xAndNoFurther) {
  ReplayControl c;
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    c.Do(Command::kFaster, {});
    seen.push_back(c.Speed());
  }
  for (int i = 0; i < 6; ++i) {
    c.Do(Command::kSlower, {});
    seen.push_back(c.Speed());
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 8, 16, 16, 16, 8, 4, 2, 1, 1, 1}));
}

// Where each jump goes and whether the run must start over for it.
TEST(ReplayControl, JumpsGoTenSecondsOfTheGamesClockAndBackOnesStartTheRunOver) {
  struct Case {
    const char* what;
    std::vector<Command> commands;
    VirtualNs now;
    bool restartable;
    bool jumps;
    VirtualNs target;
    bool restart;
  };
  const Case cases[] = {
      {"forward", {Command::kForward}, 25 * kSecond, true, true, 35 * kSecond, false},
      {"back", {Command::kBack}, 25 * kSecond, true, true, 15 * kSecond, true},
      {"back near the start goes to the start", {Command::kBack}, 4 * kSecond, true, true, 0, true},
      {"presses add up",
       {Command::kBack, Command::kBack},
       25 * kSecond,
       true,
       true,
       5 * kSecond,
       true},
      {"forward then back again",
       {Command::kForward, Command::kBack},
       25 * kSecond,
       true,
       true,
       25 * kSecond,
       false},
      {"back then forward past where the run is",
       {Command::kBack, Command::kForward, Command::kForward},
       25 * kSecond,
       true,
       true,
       35 * kSecond,
       true},
      {"back in a run that writes a file does nothing",
       {Command::kBack},
       25 * kSecond,
       false,
       false,
       0,
       false},
      {"forward in such a run still jumps",
       {Command::kForward},
       25 * kSecond,
       false,
       true,
       35 * kSecond,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayControl r;
    r.SetRestartable(c.restartable);
    for (Command cmd : c.commands) r.Do(cmd, Position{c.now, 1000});
    ASSERT_EQ(r.Jump().has_value(), c.jumps);
    if (!c.jumps) continue;
    EXPECT_FALSE(r.Jump()->byPass);
    EXPECT_EQ(r.Jump()->value, c.target);
    EXPECT_EQ(r.RestartWanted(), c.restart);
  }
}

TEST(ReplayControl, GoingToAPassJumpsForwardOrStartsOver) {
  struct Case {
    std::int64_t pass;
    bool jumps;
    bool restart;
  };
  for (Case c : {Case{1500, true, false}, Case{500, true, true}, Case{1000, false, false}}) {
    SCOPED_TRACE(c.pass);
    ReplayControl r;
    r.GoToPass(c.pass, Position{20 * kSecond, 1000});
    ASSERT_EQ(r.Jump().has_value(), c.jumps);
    EXPECT_EQ(r.RestartWanted(), c.restart);
    if (c.jumps) {
      EXPECT_TRUE(r.Jump()->byPass);
    }
  }
}

// Pass 0 is the start of the run, before its first pass: going there starts the run over and
// holds it at its first step, on the screens before any game.
TEST(ReplayControl, GoingToPassZeroHoldsTheRunAtItsStart) {
  ReplayControl r;
  r.Do(Command::kPause, {});
  r.GoToPass(0, Position{20 * kSecond, 1000, true});
  ASSERT_TRUE(r.RestartWanted());
  r.Restarted();
  bool ended = false;
  EXPECT_TRUE(r.HoldNow(Position{0, 0, false}, false, ended));
  EXPECT_TRUE(ended);
}

// A jump ends where its target is reached: a moment of the clock at any step, a pass only as it
// starts; until then, and until the run has started over when it must, nothing holds the run.
// A replay paused before the jump is paused again at its target.
TEST(ReplayControl, AJumpEndsAtItsTargetAndKeepsThePause) {
  ReplayControl r;
  r.Do(Command::kPause, {});
  r.Do(Command::kBack, Position{30 * kSecond, 3000});
  bool ended = false;
  EXPECT_FALSE(r.HoldNow(Position{30 * kSecond, 3000}, false, ended));
  EXPECT_FALSE(ended) << "not before the run has started over";
  r.Restarted();
  EXPECT_FALSE(r.HoldNow(Position{19 * kSecond, 1900}, true, ended));
  EXPECT_FALSE(ended);
  EXPECT_TRUE(r.HoldNow(Position{20 * kSecond, 2000}, false, ended));
  EXPECT_TRUE(ended);
  EXPECT_FALSE(r.Jump());

  r.Do(Command::kPause, {});  // plays on
  r.GoToPass(2100, Position{20 * kSecond, 2000});
  EXPECT_FALSE(r.HoldNow(Position{21 * kSecond, 2100}, false, ended));
  EXPECT_FALSE(ended) << "a pass is reached as it starts";
  EXPECT_FALSE(r.HoldNow(Position{21 * kSecond, 2100}, true, ended));
  EXPECT_TRUE(ended);
}

// A step lets the run go to the next pass, or, where no pass comes, one frame of the clock.
TEST(ReplayControl, AStepHoldsTheRunAtTheNextPassOrAfterAFrame) {
  ReplayControl r;
  r.Do(Command::kPause, {});
  bool ended = false;
  ASSERT_TRUE(r.HoldNow(Position{kSecond, 10}, false, ended));
  r.Do(Command::kStep, Position{kSecond, 10});
  EXPECT_FALSE(r.Paused());
  EXPECT_FALSE(r.HoldNow(Position{kSecond + 5'000'000, 10}, false, ended));
  EXPECT_TRUE(r.HoldNow(Position{kSecond + 8'000'000, 11}, true, ended)) << "the next pass";
  r.Do(Command::kStep, Position{2 * kSecond, 11, true});
  EXPECT_FALSE(r.HoldNow(Position{2 * kSecond + 50'000'000, 11, true}, false, ended))
      << "a pass of a game may run longer than a frame";
  EXPECT_TRUE(r.HoldNow(Position{2 * kSecond + 60'000'000, 12, true}, true, ended));
  r.Do(Command::kStep, Position{2 * kSecond, 11});
  EXPECT_FALSE(r.HoldNow(Position{2 * kSecond + 16'000'000, 11}, false, ended));
  EXPECT_TRUE(r.HoldNow(Position{2 * kSecond + ReplayControl::kStepMost, 11}, false, ended))
      << "a frame's worth of the clock without a pass";
}

TEST(ReplayControl, TheLineSaysWhereTheReplayIsAndAtTheEndHowItPlayed) {
  ReplayControl r;
  Position at{83 * kSecond + 400'000'000, 9000};
  EXPECT_EQ(r.Line(at), "replay 1x 1:23");
  r.Do(Command::kFaster, at);
  r.Do(Command::kFaster, at);
  EXPECT_EQ(r.Line(at), "replay 4x 1:23");
  EXPECT_TRUE(r.Silent()) << "sound only at the game's own pace";
  r.Do(Command::kPause, at);
  EXPECT_EQ(r.Line(at), "replay paused 1:23");
  r.Do(Command::kForward, at);
  EXPECT_EQ(r.Line(at), "replay jumping to 1:33");
  r.GoToPass(12000, at);
  EXPECT_EQ(r.Line(at), "replay jumping to pass 12000");
  EXPECT_EQ(ReplayControl::Clock(725 * kSecond), "12:05");
  EXPECT_EQ(r.Verdict(), "");
  r.Ended(true, 0);
  EXPECT_EQ(r.Line(at), "replay: played as recorded");
  EXPECT_FALSE(r.Jump()) << "the end ends a jump";
  r.Ended(false, 417);
  EXPECT_EQ(r.Verdict(), "differs at line 417");
  r.Do(Command::kForward, at);
  EXPECT_FALSE(r.Jump()) << "nothing lies beyond the end";
  r.Do(Command::kBack, at);
  EXPECT_TRUE(r.RestartWanted());
  r.Restarted();
  EXPECT_FALSE(r.HasEnded()) << "the end is to come again";
}

}  // namespace
}  // namespace zorb
