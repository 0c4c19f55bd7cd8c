// A recorded game watched through the live backend on a simulated real-time clock, with its
// controls worked as a player would: faster, a jump forward, a jump back (the run started over),
// steps while paused, and the end with its verdict, held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/Session.h"
#include "app/WatchedReplay.h"
#include "console/ExitStatus.h"
#include "platform/live/LiveBackend.h"
#include "tests/MemoryFile.h"

namespace zorb {
namespace {

using Clock = LiveBackend::Clock;
using Command = ReplayControl::Command;
constexpr VirtualNs kSecond = 1'000'000'000;

// A game of 3000 passes with continuous fire, recorded: the replay and its expect lines.
const std::string& Recording() {
  static const std::string recording = [] {
    char dir[] = "/tmp/zorbling-watch-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(dir) + "/game.zs", rec = std::string(dir) + "/rec.zs";
    std::ofstream(script) << "clock 17\ntype \"x\"\nwait 3 polls\ntype \" ny\"\nwait 1 passes\n"
                             "hold capslock\nwait 3000 passes\n";
    Options options;
    options.headless = true;
    options.script = script;
    options.record = rec;
    Session session;
    std::string error;
    int status = 0;
    EXPECT_TRUE(session.Prepare(options, error, status)) << error;
    test::MemoryFile out, err;
    EXPECT_EQ(Play(session, nullptr, Pacing{}, out.File(), err.File()), kExitOk);
    std::ifstream in(rec);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    std::remove(script.c_str());
    std::remove(rec.c_str());
    rmdir(dir);
    return text;
  }();
  return recording;
}

// A command given at a moment of the game's clock, in the run-th run (0: the first; a jump back
// starts another); with whileHeld, not before the run is held there (paused).
struct Planned {
  int run;
  VirtualNs at;
  Command command;
  bool whileHeld = false;
};

// The live backend on a clock of its own, whose waits end at once; it gives the planned
// commands, one at a pump, and notes where the run was at each pump and frame.
class WatchingLive : public LiveBackend {
 public:
  explicit WatchingLive(std::vector<Planned> plan) : plan_(std::move(plan)) { RestartClock(); }

  struct Moment {
    int run;
    VirtualNs now;
    std::int64_t passes;
    Clock::time_point real;
  };
  std::vector<Moment> pumps;  // every pump
  std::vector<Moment> given;  // every planned command, when it was given
  // The first frame shown after each jump ended: its run, its moment and its page.
  struct Shown {
    int run;
    VirtualNs now;
    std::int64_t passes, polls;
    std::array<std::uint8_t, kPageBytes> page;
  };
  std::vector<Shown> afterJumps;
  std::string line;  // the replay's line last shown
  int run = 0;

  Clock::time_point RealNow() const override { return now_; }
  // Real time as the loop last read it.
  Clock::time_point Real() const { return now_; }

 protected:
  void Pump(Console& con) override {
    if (con.Now() < lastNow_) ++run;  // a new console: the run started over
    lastNow_ = con.Now();
    pumps.push_back({run, con.Now(), con.Passes(), now_});
    if (next_ < plan_.size() && plan_[next_].run == run && con.Now() >= plan_[next_].at &&
        (!plan_[next_].whileHeld || Paused())) {
      given.push_back({run, con.Now(), con.Passes(), now_});
      ReplayCommand(con, plan_[next_++].command);
      jumping_ = jumping_ || Replay().Jump().has_value();
    }
  }
  std::optional<Clock::time_point> PresentFrame(Console& con) override {
    if (jumping_ && !Replay().Jump()) {
      afterJumps.push_back({run, con.Now(), con.Passes(), con.Polls(), con.Screen().Bytes()});
      jumping_ = false;
    }
    return std::nullopt;
  }
  void WaitUntil(Console&, Clock::time_point t) override { now_ = std::max(now_, t); }
  void ReplayLineChanged(const std::string& l) override { line = l; }

 private:
  std::vector<Planned> plan_;
  std::size_t next_ = 0;
  VirtualNs lastNow_ = 0;
  bool jumping_ = false;  // a jump was asked for and no frame has been shown since it ended
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
};

struct Watched {
  int status = 0;
  std::string out, err;
};

// Watches the replay text on live, as the window and the terminal do.
Watched Watch(const std::string& text, WatchingLive& live, Clock::duration endHold,
              const Pacing& pacing = Pacing{}) {
  char dir[] = "/tmp/zorbling-watch-XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/replay.zs";
  std::ofstream(path) << text;
  Options options;
  options.replay = path;
  Session session;
  std::string error;
  int status = 0;
  EXPECT_TRUE(session.Prepare(options, error, status)) << error;
  live.SetKeysOnlyQuit(session.Scripted());
  HeldOutput out, err;
  Watched w;
  w.status = PlayLive(session, live, pacing, out, err, endHold);
  test::MemoryFile o, e;
  out.CopyTo(o.File());
  err.CopyTo(e.File());
  w.out = o.Text();
  w.err = e.Text();
  std::remove(path.c_str());
  rmdir(dir);
  return w;
}

// The real time at which the run first reached the game's clock v in run r.
Clock::time_point RealAt(const WatchingLive& live, int r, VirtualNs v) {
  for (const auto& m : live.pumps)
    if (m.run == r && m.now >= v) return m.real;
  ADD_FAILURE() << "the run never reached " << v;
  return {};
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The game's clock at the end of the recorded run.
VirtualNs Length() {
  WatchingLive live({});
  Watch(Recording(), live, {});
  return live.pumps.back().now;
}

TEST(WatchedReplay, FasterKeepsToItsSpeedAndAJumpForwardTakesNoRealTime) {
  ASSERT_GT(Length(), 25 * kSecond) << "the recorded game is long enough for these jumps";
  WatchingLive live({{0, 1 * kSecond, Command::kFaster},
                     {0, 1 * kSecond, Command::kFaster},
                     {0, 9 * kSecond, Command::kForward}});
  Watched w = Watch(Recording(), live, {});
  EXPECT_EQ(w.status, kExitOk) << w.err;
  EXPECT_EQ(live.line, "replay: played as recorded");
  // 4x: eight seconds of the game in two of real time, on either side of the jump.
  EXPECT_NEAR(Seconds(RealAt(live, 0, 9 * kSecond) - RealAt(live, 0, 1 * kSecond)), 2.0, 0.05);
  EXPECT_NEAR(Seconds(RealAt(live, 0, 19 * kSecond) - RealAt(live, 0, 9 * kSecond + 10'000'000)),
              0.0, 0.02);
  EXPECT_NEAR(Seconds(RealAt(live, 0, 27 * kSecond) - RealAt(live, 0, 19 * kSecond)), 2.0, 0.05);
  ASSERT_EQ(live.afterJumps.size(), 1u);
  EXPECT_GE(live.afterJumps[0].now, 19 * kSecond);
  EXPECT_LT(live.afterJumps[0].now, 19 * kSecond + kSecond / 10);
}

// At --speed 200 the game's clock runs twice as fast as real time, and a jump is still ten
// seconds of the game: five of the clock at that pace.
TEST(WatchedReplay, AJumpIsTenSecondsOfTheGameAtAnySpeed) {
  WatchingLive live({{0, 2 * kSecond, Command::kForward}});
  Watched w = Watch(Recording(), live, {}, Pacing{}.Scaled(200));
  EXPECT_EQ(w.status, kExitOk) << w.err;
  ASSERT_EQ(live.afterJumps.size(), 1u);
  EXPECT_GE(live.afterJumps[0].now, 7 * kSecond);
  EXPECT_LT(live.afterJumps[0].now, 7 * kSecond + kSecond / 10);
}

// The headless run of the recording up to the first step at which its clock reaches v: what
// the page shows there, and the step.
class CutAt : public Backend {
 public:
  explicit CutAt(VirtualNs v) : v_(v) {}
  void PassStarting(Console& con) override { Look(con); }
  void PollStarting(Console& con) override { Look(con); }
  void ClockAdvanced(Console& con) override { Look(con); }
  std::string TimeOfDay() override { return "00:00:00"; }
  std::optional<WatchingLive::Shown> seen;

 private:
  void Look(Console& con) {
    if (!seen && con.Now() >= v_)
      seen = WatchingLive::Shown{0, con.Now(), con.Passes(), con.Polls(), con.Screen().Bytes()};
  }
  VirtualNs v_;
};

// Back 10 seconds from 22: the run starts over and runs at full speed to 12 s of the clock,
// where it shows what a headless run of the recording shows there; it then plays to the end and
// prints what the recording prints, once.
TEST(WatchedReplay, AJumpBackStartsTheRunOverAndArrivesWhereAHeadlessRunIs) {
  WatchingLive live({{0, 22 * kSecond, Command::kBack}});
  Watched w = Watch(Recording(), live, {});
  EXPECT_EQ(w.status, kExitOk) << w.err;
  EXPECT_EQ(live.run, 1);
  ASSERT_EQ(live.afterJumps.size(), 1u);
  const WatchingLive::Shown& at = live.afterJumps[0];
  EXPECT_EQ(at.run, 1);
  // The start over costs no real time: the run was at 22 s, it is at 12 s.
  EXPECT_NEAR(Seconds(RealAt(live, 1, at.now) - live.given[0].real), 0.0, 0.02);

  // The same recording run headless, looked at where the jump arrived.
  char dir[] = "/tmp/zorbling-watch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/replay.zs";
  std::ofstream(path) << Recording();
  Options options;
  options.replay = path;
  options.headless = true;
  Session session;
  std::string error;
  int status = 0;
  ASSERT_TRUE(session.Prepare(options, error, status)) << error;
  CutAt cut(12 * kSecond);
  test::MemoryFile out, err;
  EXPECT_EQ(Play(session, &cut, Pacing{}, out.File(), err.File()), kExitOk);
  std::remove(path.c_str());
  rmdir(dir);
  ASSERT_TRUE(cut.seen);
  EXPECT_EQ(at.now, cut.seen->now);
  EXPECT_EQ(at.passes, cut.seen->passes);
  EXPECT_EQ(at.polls, cut.seen->polls);
  EXPECT_EQ(at.page, cut.seen->page);
  EXPECT_EQ(w.out, out.Text()) << "the output of the run left is dropped";
}

// Paused in a game, each step lets exactly one pass run.
TEST(WatchedReplay, EachStepRunsOnePass) {
  std::vector<Planned> plan{{0, 5 * kSecond, Command::kPause}};
  for (int i = 0; i < 4; ++i) plan.push_back({0, 5 * kSecond, Command::kStep, true});
  plan.push_back({0, 5 * kSecond, Command::kPause, true});
  WatchingLive live(plan);
  Watched w = Watch(Recording(), live, {});
  EXPECT_EQ(w.status, kExitOk) << w.err;
  ASSERT_EQ(live.given.size(), 6u);
  for (std::size_t i = 2; i < live.given.size(); ++i)
    EXPECT_EQ(live.given[i].passes, live.given[i - 1].passes + 1) << "step " << i - 1;
}

// A recording whose last expect line no longer holds: the end says at which line it differs,
// with the status of a mismatch, and is held as long as asked before the run ends.
TEST(WatchedReplay, TheEndSaysWhereTheReplayDiffersAndIsHeld) {
  std::string text = Recording();
  std::size_t hex = text.rfind("expect hex ");
  ASSERT_NE(hex, std::string::npos);
  std::size_t digit = hex + 11;
  text[digit] = text[digit] == '0' ? '1' : '0';
  int line = 1;
  for (std::size_t i = 0; i < hex; ++i) line += text[i] == '\n';
  WatchingLive live({});
  Watched w = Watch(text, live, std::chrono::seconds(3));
  EXPECT_EQ(w.status, kExitMismatch);
  EXPECT_EQ(live.line, "replay: differs at line " + std::to_string(line));
  EXPECT_NE(w.err.find("script line " + std::to_string(line) + ": expected hex"), std::string::npos)
      << w.err;
  // Held: the last pumps come three seconds after the run reached its end.
  Clock::time_point end = RealAt(live, 0, live.pumps.back().now);
  EXPECT_NEAR(Seconds(live.Real() - end), 3.0, 0.05);
}

}  // namespace
}  // namespace zorb
