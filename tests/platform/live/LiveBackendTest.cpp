// The live backend's loop on a simulated real-time clock: a game that only polls keys, a machine
// that spends a set real time on each poll, and waits that end when asked (a sleep, a browser's
// timer), except while the machine is frozen for a while (a browser page in the background).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/Console.h"
#include "console/HeldKeyNames.h"
#include "platform/live/LiveBackend.h"

namespace zorb {
namespace {

using Clock = LiveBackend::Clock;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct Machine {
  microseconds perPoll{0};  // real time one poll costs
  milliseconds hideAt{0};   // no wait ends from here ...
  milliseconds showAt{0};   // ... to here (equal: never frozen)
};

class SimulatedLive : public LiveBackend {
 public:
  SimulatedLive(const Timing& timing, const Machine& machine) : machine_(machine) {
    SetTiming(timing);
    RestartClock();
  }

  // What a backend's Pump feeds.
  using LiveBackend::Held;
  using LiveBackend::Pads;

  void Poll(Console& con) {
    now_ += machine_.perPoll;
    con.PollKey();
  }
  Clock::duration Elapsed() const { return now_ - kStart; }

  // 'P' for each frame presented, 'W' for each wait, in order.
  std::string trace;
  // The longest stretch of real time between the end of one wait and the start of the next.
  Clock::duration longestRun{0};
  // The real moments at which frames were presented.
  std::vector<Clock::time_point> presents;

 protected:
  void Pump(Console&) override {}
  std::optional<Clock::time_point> PresentFrame(Console&) override {
    trace += 'P';
    presents.push_back(now_);
    return std::nullopt;
  }
  void WaitUntil(Console&, Clock::time_point t) override {
    trace += 'W';
    longestRun = std::max(longestRun, now_ - lastWaitEnd_);
    now_ = std::max(now_, t);
    if (now_ >= kStart + machine_.hideAt && now_ < kStart + machine_.showAt)
      now_ = kStart + machine_.showAt;
    lastWaitEnd_ = now_;
  }
  Clock::time_point RealNow() const override { return now_; }

 private:
  static constexpr Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);
  Machine machine_;
  Clock::time_point now_ = kStart;
  Clock::time_point lastWaitEnd_ = kStart;
};

// Polls until the virtual clock reaches the given time.
void PlayFor(SimulatedLive& live, Console& con, milliseconds virtualTime) {
  while (con.Now() < duration_cast<nanoseconds>(virtualTime).count()) live.Poll(con);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr milliseconds kBrowserLead{16};

LiveBackend::Timing BrowserTiming() {
  LiveBackend::Timing timing;
  timing.presentBeforeWait = true;
  timing.lead = kBrowserLead;
  timing.longestBusy = milliseconds(50);
  return timing;
}

// Presenting before each wait, with a lead of a display frame: each wait comes right after a
// frame is presented, and the program waits about once per lead while it keeps up (never
// once per poll); a machine too slow to keep up still waits at least every longestBusy; the lag
// a frozen page leaves is skipped, not raced through.
// The notice replaces the whole status row of the picture, every cell's character and colour
// to both edges, over a page whose every byte is something else; the rows below are the page's.
TEST(LiveBackend, ThePauseNoticeCoversTheWholeStatusRow) {
  std::array<std::uint8_t, kPageBytes> page{};
  for (std::size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<std::uint8_t>(0x80 | (i * 37 + 11));
  const auto before = page;
  LiveBackend::ShowPause(page);
  std::string text;
  for (int col = 0; col < kCols; ++col) {
    text += static_cast<char>(page[col * 2]);
    EXPECT_EQ(page[col * 2 + 1], 0x70) << "column " << col;
  }
  EXPECT_EQ(text, "      PAUSED - P or Pause plays on      ");
  EXPECT_TRUE(std::equal(page.begin() + 2 * kCols, page.end(), before.begin() + 2 * kCols));
}

TEST(LiveBackend, PresentingBeforeEachWaitWaitsOncePerLeadEachRightAfterAPresent) {
  struct Case {
    const char* what;
    Machine machine;
    double realPastVirtualMs;  // real time minus virtual time at the end (< 0: not checked)
  };
  const Case cases[] = {
      {"a fast machine", {microseconds(20), {}, {}}, 0},
      {"a machine at half the speed the game needs", {microseconds(1200), {}, {}}, -1},
      {"a page frozen for three seconds",
       {microseconds(20), milliseconds(500), milliseconds(3500)},
       3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedLive live(BrowserTiming(), c.machine);
    Console con(live);
    PlayFor(live, con, milliseconds(2000));

    ASSERT_FALSE(live.trace.empty());
    for (std::size_t i = 0; i < live.trace.size(); i += 2) {
      ASSERT_EQ(live.trace.substr(i, 2), "PW") << "at " << i << " of " << live.trace;
    }
    // Never longer than the limit without a wait, plus the one poll that crossed it.
    EXPECT_LE(live.longestRun, milliseconds(50) + c.machine.perPoll);
    double realMs = Ms(live.Elapsed()), virtualMs = static_cast<double>(con.Now()) / 1e6;
    if (c.realPastVirtualMs >= 0) {
      // Ahead by up to a lead when the page froze and again at the end.
      EXPECT_NEAR(realMs - virtualMs, c.realPastVirtualMs, 2 * Ms(kBrowserLead));
      // About once per lead while the page runs.
      double leads = (realMs - Ms(c.machine.showAt - c.machine.hideAt)) / Ms(kBrowserLead);
      EXPECT_NEAR(static_cast<double>(live.trace.size() / 2), leads, leads * 0.05 + 2);
    } else {
      EXPECT_GT(realMs - virtualMs, 1000);                // the slow machine fell behind ...
      EXPECT_GE(live.trace.size() / 2, realMs / 50 - 1);  // ... and waited
    }
  }
}

// Without those options (the window and the terminal), frames keep to the frame timer whatever
// the waits do, real time follows the virtual clock to within the lead, and a machine that
// cannot keep up runs on without a wait.
TEST(LiveBackend, OnTheFrameTimerFramesKeepTheirPeriodAndABusyMachineRunsOn) {
  LiveBackend::Timing timing;
  timing.framePeriod = milliseconds(20);
  {
    SimulatedLive live(timing, Machine{microseconds(20), {}, {}});
    Console con(live);
    PlayFor(live, con, milliseconds(2000));
    ASSERT_FALSE(live.presents.empty());
    for (std::size_t i = 1; i < live.presents.size(); ++i)
      EXPECT_NEAR(Ms(live.presents[i] - live.presents[i - 1]), 20, 0.1) << "frame " << i;
    double realMs = Ms(live.Elapsed()), virtualMs = static_cast<double>(con.Now()) / 1e6;
    EXPECT_LE(virtualMs - realMs, Ms(Pacer::kLead));
    EXPECT_GE(virtualMs - realMs, 0);
    EXPECT_NEAR(static_cast<double>(live.presents.size()), realMs / 20 + 1, 1);
  }
  {
    SimulatedLive live(timing, Machine{microseconds(1200), {}, {}});
    Console con(live);
    PlayFor(live, con, milliseconds(2000));
    EXPECT_EQ(live.trace.find('W'), std::string::npos) << live.trace;
    EXPECT_FALSE(live.presents.empty());
  }
}

// A backend only feeds the keys; the live backend samples them at each pass (not in a replay)
// and forgets their taps at each poll.
TEST(LiveBackend, SamplesTheHeldKeysAtEachPassAndForgetsTapsAtEachPoll) {
  for (bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "a replay" : "a live run");
    SimulatedLive live(LiveBackend::Timing{}, Machine{});
    live.SetKeysOnlyQuit(replay);
    Console con(live);
    live.Held().Tap(PcKey::Insert);
    con.PollKey();
    con.BeginPass();
    EXPECT_EQ(con.LockKeysDown() & kInsert, 0) << "a tap around the game is forgotten";
    live.Held().Tap(PcKey::Insert);
    con.BeginPass();
    EXPECT_EQ(con.LockKeysDown() & kInsert, replay ? 0 : kInsert) << "a tap in a game";
  }
}

// A lost blaster's explosion and repair take seconds inside one pass, in which no pass samples
// the keys. A tap made then is not carried past it (no PC would see a key let go meanwhile):
// otherwise it met the tap the player makes once the blaster is back, and the next steering
// pass saw both directions at once and moved nothing. Between ordinary passes a tap still
// waits for the pass that acts on it, however many come first.
TEST(LiveBackend, ATapMadeDuringALongPassIsNotCarriedPastIt) {
  SimulatedLive live(LiveBackend::Timing{}, Machine{});
  Console con(live);
  bool steers = true;
  live.SetPassReads([&] { return PassReads{steers, true}; });
  con.BeginPass();  // the pass that loses the blaster: its explosion, tone by tone
  for (int step = 0; step < 14; ++step) {
    if (step == 3) live.Held().Tap(PcKey::Left);
    con.Pause(5000);
  }
  steers = false;
  con.BeginPass();  // the first pass after it does not steer
  live.Held().Tap(PcKey::Right);
  steers = true;
  con.BeginPass();
  EXPECT_EQ(con.LockKeysDown(), kScrollLock) << "only the tap made once the blaster was back";

  steers = false;
  con.BeginPass();
  live.Held().Tap(PcKey::Left);
  con.BeginPass();
  con.BeginPass();
  steers = true;
  con.BeginPass();
  EXPECT_EQ(con.LockKeysDown(), kNumLock) << "a tap between ordinary passes";
}

// It also mutes the keys held when a game ends, and lets the controllers type only while the
// front end polls.
TEST(LiveBackend, MutesTheKeysHeldAtAGamesEndAndLetsControllersTypeOnlyAroundTheGame) {
  SimulatedLive live(LiveBackend::Timing{}, Machine{});
  Console con(live);
  PadState south;
  south.Set(PadButton::South, true);
  con.BeginPass();
  live.Held().TypingKeyDown(7, false);
  live.Pads().Update(0, south, con, live.Held());
  EXPECT_TRUE(con.Keys().Peek().Empty()) << "a controller types nothing in a game";
  live.Pads().Update(0, PadState{}, con, live.Held());
  con.PollKey();  // the game has ended
  EXPECT_FALSE(live.Held().TypingKeyDown(7, true)) << "a key held at the end types nothing";
  EXPECT_TRUE(live.Held().TypingKeyDown(8, true)) << "a key pressed since types";
  live.Pads().Update(0, south, con, live.Held());
  EXPECT_EQ(con.Keys().Peek().c[0], 'Y') << "a controller types around the game";
}

}  // namespace
}  // namespace zorb
