// Terminal keys into the PC's keyboard: the bytes the game samples and the keys it polls, from
// the very bytes a terminal sends, with the kitty keyboard protocol and without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/TerminalKeys.h"
#include "tests/TapCases.h"

namespace zorb {
namespace {

using namespace std::chrono_literals;
using Clock = TerminalKeys::Clock;

class NullBackend : public Backend {
 public:
  void PassStarting(Console&) override {}
  void PollStarting(Console&) override {}
  std::string TimeOfDay() override { return "00:00:00"; }
};

// A console and the keys of one terminal, fed with bytes at chosen moments.
struct Rig {
  explicit Rig(bool protocol) : con(backend), keys(held, protocol) {}

  TerminalKeys::Action Send(std::string_view bytes, Clock::duration at = 0ms) {
    std::vector<InputEvent> events;
    decoder.Feed(bytes, events);
    decoder.Timeout(events);
    TerminalKeys::Action last = TerminalKeys::Action::None;
    for (const InputEvent& e : events) {
      auto a = keys.Handle(e, con, t0 + at);
      if (a != TerminalKeys::Action::None) last = a;
    }
    return last;
  }
  // What the terminal backend does before a pass samples the keys, then the sample.
  void Sample(Clock::duration at = 0ms, PassReads reads = {}) {
    keys.EndStoppedRepeats(t0 + at);
    held.Sample(con, reads);
  }
  std::vector<std::string> Typed() {
    std::vector<std::string> out;
    for (Key k = con.Keys().Pop(); !k.Empty(); k = con.Keys().Pop()) {
      out.push_back(k.len == 1 ? std::to_string(k.c[0])
                               : "0," + std::to_string(static_cast<int>(k.c[1])));
    }
    return out;
  }

  NullBackend backend;
  Console con;
  InputDecoder decoder;
  HeldKeys held;
  TerminalKeys keys;
  Clock::time_point t0 = Clock::now();
};

TEST(TerminalKeysProtocol, EachKeyHeldSetsItsBitsUntilItsRelease) {
  struct Case {
    const char* name;
    std::string press, repeat, release;
    int shift, locks;  // ShiftState bits 0-3 and LockKeysDown while held
  };
  const Case cases[] = {
      {"left shift", "\x1b[57441;2u", "\x1b[57441;1:2u", "\x1b[57441;1:3u", 2, 0},
      {"right shift", "\x1b[57447;2u", "\x1b[57447;1:2u", "\x1b[57447;1:3u", 1, 0},
      {"left ctrl", "\x1b[57442;5u", "\x1b[57442;1:2u", "\x1b[57442;1:3u", 4, 0},
      {"right ctrl", "\x1b[57448;5u", "\x1b[57448;1:2u", "\x1b[57448;1:3u", 4, 0},
      {"left alt", "\x1b[57443;3u", "\x1b[57443;1:2u", "\x1b[57443;1:3u", 8, 0},
      {"right alt", "\x1b[57449;3u", "\x1b[57449;1:2u", "\x1b[57449;1:3u", 8, 0},
      {"level-3 shift", "\x1b[57453u", "\x1b[57453;1:2u", "\x1b[57453;1:3u", 8, 0},
      {"scroll lock", "\x1b[57359u", "\x1b[57359;1:2u", "\x1b[57359;1:3u", 0, 16},
      {"num lock", "\x1b[57360u", "\x1b[57360;129:2u", "\x1b[57360;129:3u", 0, 32},
      {"caps lock", "\x1b[57358u", "\x1b[57358;65:2u", "\x1b[57358;65:3u", 0, 64},
      {"insert", "\x1b[2~", "\x1b[2;1:2~", "\x1b[2;1:3~", 0, 128},
      {"left arrow", "\x1b[D", "\x1b[1;1:2D", "\x1b[1;1:3D", 0, 32},
      {"right arrow", "\x1b[C", "\x1b[1;1:2C", "\x1b[1;1:3C", 0, 16},
      {"up arrow", "\x1b[A", "\x1b[1;1:2A", "\x1b[1;1:3A", 2, 0},
      {"down arrow", "\x1b[B", "\x1b[1;1:2B", "\x1b[1;1:3B", 8, 0},
      {"keypad left", "\x1b[57417u", "\x1b[57417;1:2u", "\x1b[57417;1:3u", 0, 32},
      {"space", "\x1b[32;;32u", "\x1b[32;1:2u", "\x1b[32;1:3u", 0, 64},
  };
  for (const Case& c : cases) {
    Rig r(true);
    r.Send(c.press);
    r.Sample();
    EXPECT_EQ(r.con.ShiftState() & 0x0F, c.shift) << c.name;
    EXPECT_EQ(r.con.LockKeysDown(), c.locks) << c.name;
    r.Send(c.repeat, 10s);
    r.Sample(10s);
    EXPECT_EQ(r.con.LockKeysDown(), c.locks) << c.name << " repeating";
    r.Send(c.release, 20s);
    r.Sample(20s);
    EXPECT_EQ(r.con.ShiftState() & 0x0F, 0) << c.name << " released";
    EXPECT_EQ(r.con.LockKeysDown(), 0) << c.name << " released";
  }
}

TEST(TerminalKeysProtocol, EachLockPressFlipsItsToggleAndRepeatsDoNot) {
  Rig r(true);
  r.con.SetShiftState(80);  // Scroll Lock and Caps Lock on, as the game sets it
  r.Send("\x1b[57358u\x1b[57358;1:2u\x1b[57358;1:2u");  // Caps Lock down, repeating
  r.Sample();
  EXPECT_EQ(r.con.ShiftState(), 16) << "Caps Lock off";
  r.Send("\x1b[57358;1:3u\x1b[57360u\x1b[57360;129:3u\x1b[2~\x1b[2;1:3~");
  r.Sample();
  EXPECT_EQ(r.con.ShiftState(), 16 + 32 + 128) << "Num Lock and Insert on";
  EXPECT_EQ(r.con.LockKeysDown(), 32 + 128) << "both went down since the last sample";
  r.Sample();
  EXPECT_EQ(r.con.LockKeysDown(), 0);
}

TEST(TerminalKeysProtocol, AQuickTapBetweenTwoPassesStillCounts) {
  Rig r(true);
  r.Send("\x1b[57441;2u\x1b[57441;1:3u");
  r.Sample();
  EXPECT_EQ(r.con.ShiftState() & 0x0F, 2);
  r.Sample();
  EXPECT_EQ(r.con.ShiftState() & 0x0F, 0);
}

TEST(TerminalKeysProtocol, BothCtrlKeysMustGoUpBeforeCtrlIsReleased) {
  Rig r(true);
  r.Send("\x1b[57442;5u\x1b[57448;5u\x1b[57442;5:3u");
  r.Sample();
  r.Sample();
  EXPECT_EQ(r.con.ShiftState() & 0x0F, 4);
  r.Send("\x1b[57448;1:3u");
  r.Sample();
  EXPECT_EQ(r.con.ShiftState() & 0x0F, 0);
}

TEST(TerminalKeysProtocol, LosingFocusReleasesEverything) {
  Rig r(true);
  r.Send("\x1b[57443;3u\x1b[D");
  r.Sample();
  EXPECT_EQ(r.con.ShiftState() & 0x0F, 8);
  r.Send("\x1b[O");
  r.Sample();
  EXPECT_EQ(r.con.ShiftState() & 0x0F, 0);
  EXPECT_EQ(r.con.LockKeysDown(), 0);
}

TEST(TerminalKeysProtocol, TypedKeysGoIntoTheQueueAsThePcGaveThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> typed;
  };
  const Case cases[] = {
      {"letter", "\x1b[105;;105u", {"105"}},
      {"shifted letter", "\x1b[105;2;73u", {"73"}},
      {"repeat types again", "\x1b[121;;121u\x1b[121;1:2;121u", {"121", "121"}},
      {"release types nothing", "\x1b[121;1:3u", {}},
      {"space", "\x1b[32;;32u\x1b[32;1:3u", {"32"}},
      {"enter", "\x1b[13u\x1b[13;1:3u", {"13"}},
      {"backspace", "\x1b[127u", {"8"}},
      {"escape", "\x1b[27u", {"27"}},
      {"arrows have no character", "\x1b[D\x1b[C\x1b[A\x1b[B", {"0,75", "0,77", "0,72", "0,80"}},
      {"insert", "\x1b[2~", {"0,82"}},
      {"F1", "\x1b[1P", {"0,59"}},
      {"lock and modifier keys type nothing", "\x1b[57358u\x1b[57441;2u\x1b[57443;3u", {}},
      {"ctrl+letter is its control code", "\x1b[97;5u", {"1"}},
      {"alt+letter types nothing", "\x1b[97;3u", {}},
      {"code page 437 letter", "\x1b[233;;233u", {"130"}},
      {"character outside code page 437", "\x1b[8364;;8364u", {}},
  };
  for (const Case& c : cases) {
    Rig r(true);
    EXPECT_EQ(r.Send(c.bytes), TerminalKeys::Action::None) << c.name;
    EXPECT_EQ(r.Typed(), c.typed) << c.name;
  }
}

// The protocol reports the state of Caps Lock and Num Lock with every key: the state at the
// first key that is no lock key is compared with the state at the last, so a lock pressed
// twice, or put back before the end, is not told, nor is Scroll Lock, whose state no key
// carries (on a keymap where it is no lock, its presses switch nothing). Without the protocol
// nothing is known, and nothing is told.
TEST(TerminalKeysProtocol, TheLockKeysLeftOtherwiseThanTheyWereAreTold) {
  const std::string caps = "\x1b[57358;65u\x1b[57358;65:3u";  // Caps Lock pressed, released
  const std::string scroll = "\x1b[57359u\x1b[57359;1:3u";    // Scroll Lock
  const std::string plainA = "\x1b[97u", capsA = "\x1b[97;65;65u", bothA = "\x1b[97;193;65u";
  struct Case {
    const char* name;
    std::string bytes;
    std::string line;
  };
  const Case cases[] = {
      {"Caps Lock switched on", plainA + caps + capsA,
       "zorbling: the game left Caps Lock switched; press it once to put it back"},
      {"Caps Lock switched on, and off again elsewhere", plainA + caps + plainA, ""},
      {"Caps Lock and Num Lock switched off", bothA + "\x1b[99;5u",
       "zorbling: the game left Caps Lock and Num Lock switched; press each once to put them "
       "back"},
      {"Scroll Lock pressed three times", plainA + scroll + scroll + scroll + plainA, ""},
      {"only the lock key itself reported", caps, ""},
  };
  for (const Case& c : cases) {
    Rig r(true);
    r.Send(c.bytes);
    EXPECT_EQ(r.keys.LocksExitLine(), c.line) << c.name;
  }
  Rig legacy(false);
  legacy.Send("A\x1b[D");
  EXPECT_EQ(legacy.keys.LocksExitLine(), "") << "nothing is known without the protocol";
}

// Caps Lock on makes every letter a capital, and Shift with it a small letter again.
TEST(TerminalKeysProtocol, CapsLockTypesEveryLetterAsACapital) {
  for (char c = 'a'; c <= 'z'; ++c) {
    SCOPED_TRACE(std::string(1, c));
    const std::string code = std::to_string(static_cast<int>(c));
    Rig r(true);
    r.Send("\x1b[" + code + ";65u");  // Caps Lock on, no text field: the decoder makes the text
    r.Send("\x1b[" + code + ";66u");  // and with Shift
    r.Send("\x1b[" + code + ";;" + code + "u");
    EXPECT_EQ(r.Typed(), (std::vector<std::string>{std::to_string(c - 'a' + 'A'), code, code}));
  }
}

// The shared table of presses and releases against passes, as the protocol reports them.
TEST(TerminalKeysProtocol, EveryTapIsSeenByOnePassThatActsOnIt) {
  for (const testing::TapCase& c : testing::TapCases()) {
    SCOPED_TRACE(c.name);
    Rig r(true);
    bool steer = c.key == testing::TapKey::Steer;
    testing::TapOutcome o = testing::PlayTapCase(
        c,
        [&](const testing::TapEvent& e) {
          r.Send(steer ? (e.down ? "\x1b[D" : "\x1b[1;1:3D")
                       : (e.down ? "\x1b[57358;65u" : "\x1b[57358;65:3u"),
                 std::chrono::milliseconds(e.ms));
        },
        [&](int n) {
          r.Sample(std::chrono::milliseconds(n * testing::kTapPassMs), testing::TapPassReads(n));
          return r.con.LockKeysDown();
        });
    EXPECT_TRUE(o == c) << testing::Describe(o);
  }
}

// Space held to fire when the last blaster is lost: its repeats type nothing into the initials
// until it is let go and pressed again; other keys type as ever.
TEST(TerminalKeysProtocol, AKeyHeldWhenTheGameEndsTypesNothingUntilPressedAgain) {
  Rig r(true);
  r.Send("\x1b[32;;32u\x1b[32;1:2;32u");
  EXPECT_EQ(r.Typed(), (std::vector<std::string>{"32", "32"}));
  r.held.GameEnded();
  r.Send("\x1b[32;1:2;32u\x1b[32;1:2;32u\x1b[97;;97u");
  EXPECT_EQ(r.Typed(), std::vector<std::string>{"97"});
  r.Send("\x1b[32;1:3u\x1b[32;;32u");
  EXPECT_EQ(r.Typed(), std::vector<std::string>{"32"});
}

TEST(TerminalKeys, CtrlCQuitsAndCtrlZSuspendsInEitherMode) {
  for (bool protocol : {true, false}) {
    Rig r(protocol);
    EXPECT_EQ(r.Send(protocol ? "\x1b[99;5u" : "\x03"), TerminalKeys::Action::Quit);
    EXPECT_EQ(r.Send(protocol ? "\x1b[99;133u" : "\x1c"), TerminalKeys::Action::Quit);
    EXPECT_EQ(r.Send(protocol ? "\x1b[122;5u" : "\x1a"), TerminalKeys::Action::Suspend);
    EXPECT_EQ(r.Send(protocol ? "\x1b[99;5:3u" : "c"), TerminalKeys::Action::None);
    EXPECT_TRUE(r.Typed() ==
                (protocol ? std::vector<std::string>{} : std::vector<std::string>{"99"}));
  }
}

// One press and no repeat: held through the passes that do not steer, let go right after the
// first that does, however soon.
TEST(TerminalKeysLegacy, ATapIsHeldUntilTheFirstSteeringPassHasSeenIt) {
  const PassReads fires{false, true}, steers{true, true};
  Rig r(false);
  r.Send("\x1b[D", 0ms);
  for (int pass = 1; pass <= 5; ++pass) {
    r.Sample(pass * 8ms, fires);
    EXPECT_EQ(r.con.LockKeysDown(), 32) << pass;
  }
  r.Sample(48ms, steers);
  EXPECT_EQ(r.con.LockKeysDown(), 32) << "the steering pass";
  r.Sample(56ms, fires);
  EXPECT_EQ(r.con.LockKeysDown(), 0);
  r.Sample(104ms, steers);
  EXPECT_EQ(r.con.LockKeysDown(), 0) << "no second move";
  EXPECT_EQ(r.Typed(), std::vector<std::string>{"0,75"});

  // Pressed again long after: a second tap, seen by one steering pass again.
  r.Send("\x1b[D", 2s);
  r.Sample(2008ms, steers);
  EXPECT_EQ(r.con.LockKeysDown(), 32);
  r.Sample(2016ms, steers);
  EXPECT_EQ(r.con.LockKeysDown(), 0);
}

// Reports of one key at chosen moments, against passes every 8 ms of which every sixth steers.
// Taps (reports further apart than the auto-repeat rate) move one cell each, at any spacing
// from 150 ms up. A held key (a press, the keyboard's first-repeat delay, then repeats) makes
// two taps, its press and its first repeat, and is held from its second repeat on: every
// steering pass from there to the last repeat finds it, and it is let go soon after the last.
TEST(TerminalKeysLegacy, TapsMoveOneCellEachAndARepeatingKeyIsHeldUntilItsRepeatsStop) {
  struct Case {
    const char* name;
    std::vector<int> reports;  // ms
    int interval;              // ms between the repeats of a hold; 0 for taps
    int releasedWithin;        // ms after the last report (a hold)
  };
  auto hold = [](int delay, int interval) {
    std::vector<int> at{0};
    for (int t = delay; t <= delay + 1000; t += interval) at.push_back(t);
    return at;
  };
  const Case cases[] = {
      {"two taps 150 ms apart", {0, 150}, 0, 0},
      {"two taps 300 ms apart", {0, 300}, 0, 0},
      {"two taps 650 ms apart", {0, 650}, 0, 0},
      {"four taps 150 ms apart", {0, 150, 300, 450}, 0, 0},
      {"held, repeats every 30 ms", hold(500, 30), 30, 100},
      {"held, X11 defaults", hold(660, 40), 40, 100},
      {"held, the Linux console", hold(250, 91), 91, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(false);
    const int last = c.reports.back();
    std::size_t next = 0;
    int cells = 0, releasedAt = -1;
    for (int pass = 1; pass * 8 < last + 1000; ++pass) {
      const int now = pass * 8;
      while (next < c.reports.size() && c.reports[next] <= now)
        r.Send("\x1b[C", std::chrono::milliseconds(c.reports[next++]));
      const bool steers = pass % 6 == 0;
      r.Sample(std::chrono::milliseconds(now), {steers, pass % 2 == 0});
      const bool held = r.con.LockKeysDown() == 16;
      cells += steers && held;
      if (c.interval > 0 && steers && now >= c.reports[2] && now <= last) {
        EXPECT_TRUE(held) << "repeating, at " << now;
      }
      if (now > last && !held && releasedAt < 0) releasedAt = now;
      if (releasedAt >= 0) {
        EXPECT_FALSE(held) << "let go stays let go, at " << now;
      }
    }
    if (c.interval == 0) {
      EXPECT_EQ(cells, static_cast<int>(c.reports.size()));
    } else {
      ASSERT_GE(releasedAt, 0);
      EXPECT_LE(releasedAt - last, c.releasedWithin);
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(r.keys.RepeatInterval()),
                std::chrono::milliseconds(c.interval));
    }
  }
}

TEST(TerminalKeysLegacy, TheRepeatIntervalIsTheMedianOfTheGapsSeen) {
  Rig r(false);
  EXPECT_EQ(r.keys.RepeatInterval(), TerminalKeys::kDefaultInterval) << "before any repeat";
  // Repeats read in batches: two at once (no gap) and one gap twice as long.
  const int at[] = {0, 500, 540, 580, 580, 660, 700, 740, 780};
  for (int t : at) r.Send("\x1b[C", std::chrono::milliseconds(t));
  EXPECT_EQ(r.keys.RepeatInterval(), 40ms);
  EXPECT_EQ(r.keys.Linger(), 89ms);
}

// Only the last seven gaps count: over these eight the median of the last seven is 30 ms, and
// that of six or of all eight would be 40.
TEST(TerminalKeysLegacy, TheIntervalIsTheMedianOfTheLastSevenGaps) {
  Rig r(false);
  int t = 500;
  r.Send("\x1b[C", 0ms);
  r.Send("\x1b[C", std::chrono::milliseconds(t));
  for (int gap : {40, 30, 30, 30, 30, 40, 40, 40})
    r.Send("\x1b[C", std::chrono::milliseconds(t += gap));
  EXPECT_EQ(r.keys.RepeatInterval(), 30ms);
}

// A gap under 2 ms is two reports read at once and teaches nothing; from 2 ms it is a gap.
TEST(TerminalKeysLegacy, GapsFromTwoMillisecondsUpAreLearned) {
  for (int gap : {1, 2}) {
    Rig r(false);
    r.Send("\x1b[C", 0ms);
    r.Send("\x1b[C", 500ms);
    r.Send("\x1b[C", std::chrono::milliseconds(500 + gap));
    EXPECT_EQ(r.keys.RepeatInterval(),
              gap < 2 ? TerminalKeys::kDefaultInterval : std::chrono::milliseconds(gap))
        << gap;
  }
}

TEST(TerminalKeysLegacy, OnlyTheArrowsSpaceAndInsertAreHeld) {
  struct Case {
    const char* bytes;
    int shift, locks;
  };
  const Case cases[] = {
      {"\x1b[D", 0, 32}, {"\x1b[C", 0, 16},   {"\x1b[A", 2, 0}, {"\x1bOB", 8, 0},
      {" ", 0, 64},      {"\x1b[2~", 0, 128}, {"a", 0, 0},      {"\r", 0, 0},
  };
  for (const Case& c : cases) {
    Rig r(false);
    r.Send(c.bytes);
    r.Sample();
    EXPECT_EQ(r.con.ShiftState() & 0x0F, c.shift) << c.bytes;
    EXPECT_EQ(r.con.LockKeysDown(), c.locks) << c.bytes;
  }
}

// Whether a report of a key is its auto-repeat or a new tap, one step either side of each
// limit: sooner than one and a half repeat intervals, never more than 120 ms after the last
// report (the cap, which rules while no interval is learned: 100 ms gives 150), and once
// repeating, up to two intervals plus 9 ms. Each tap of Insert flips its toggle and a repeat
// does not, so the toggle tells one tap (a hold) from two.
TEST(TerminalKeysLegacy, AReportIsARepeatOnlyWithinTheGapAndItsCap) {
  struct Case {
    const char* name;
    bool learn40;              // first a hold of the left arrow repeating every 40 ms
    std::vector<int> reports;  // ms, of Insert
    int taps;
  };
  const Case cases[] = {
      {"no interval learned, 119 ms", false, {0, 119}, 1},
      {"no interval learned, 121 ms", false, {0, 121}, 2},
      {"no interval learned, 130 ms", false, {0, 130}, 2},
      {"40 ms learned, 59 ms", true, {0, 59}, 1},
      {"40 ms learned, 61 ms", true, {0, 61}, 2},
      // Repeating every 40 ms: the hold goes on up to 89 ms after the last repeat.
      {"repeating, next 89 ms on", false, {0, 500, 540, 580, 669}, 2},
      {"repeating, next 90 ms on", false, {0, 500, 540, 580, 670}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(false);
    int start = 0;
    if (c.learn40) {
      for (int t : {0, 500, 540, 580, 620}) r.Send("\x1b[D", std::chrono::milliseconds(t));
      ASSERT_EQ(r.keys.RepeatInterval(), 40ms);
      start = 5000;
    }
    for (int t : c.reports) r.Send("\x1b[2~", std::chrono::milliseconds(start + t));
    r.Sample(std::chrono::milliseconds(start + c.reports.back() + 1));
    EXPECT_EQ(r.con.ShiftState(), c.taps % 2 ? 128 : 0);
  }
}

// A hold repeating every 40 ms is let go by the first pass more than 89 ms after its last
// repeat.
TEST(TerminalKeysLegacy, AHoldIsLetGoOnePassAfterTwoIntervalsAndTheSlack) {
  for (int after : {89, 90}) {
    Rig r(false);
    for (int t : {0, 500, 540, 580}) r.Send("\x1b[2~", std::chrono::milliseconds(t));
    r.Sample(581ms);  // the taps have been seen
    r.Sample(std::chrono::milliseconds(580 + after));
    EXPECT_EQ(r.con.LockKeysDown(), after <= 89 ? 128 : 0) << after;
  }
}

// A hold whose repeats stopped while no pass was made (around the game) still counts as held
// when the key is reported again long after: that report is a new tap, and a pass sees it.
TEST(TerminalKeysLegacy, AFreshReportAfterAHoldNoPassSawEndIsANewTap) {
  Rig r(false);
  for (int t : {0, 500, 530, 560}) r.Send("\x1b[D", std::chrono::milliseconds(t));
  r.held.ForgetTaps();
  r.Send("\x1b[D", 2000ms);
  r.Sample(2001ms, {true, false});
  EXPECT_EQ(r.con.LockKeysDown(), 32);
  r.Sample(2002ms, {true, false});
  EXPECT_EQ(r.con.LockKeysDown(), 0) << "seen once, then let go";
}

// Each tap flips Insert's toggle; the repeats of a hold do not. The first auto-repeat cannot be
// told from a second tap, so a hold flips it twice, as two taps would.
TEST(TerminalKeysLegacy, InsertRepeatsDoNotFlipItsToggleAgain) {
  Rig r(false);
  r.Send("\x1b[2~", 0ms);
  r.Sample(8ms);
  EXPECT_EQ(r.con.ShiftState(), 128);
  r.Send("\x1b[2~", 500ms);
  r.Send("\x1b[2~", 533ms);
  r.Send("\x1b[2~", 566ms);
  r.Sample(570ms);
  EXPECT_EQ(r.con.ShiftState(), 0);
  EXPECT_EQ(r.con.LockKeysDown(), 128);
  r.Sample(2s);
  EXPECT_EQ(r.con.LockKeysDown(), 0);
  r.Send("\x1b[2~", 3s);  // a new press
  r.Sample(3s);
  EXPECT_EQ(r.con.ShiftState(), 128);
}

// Without key releases: Space held when the last blaster is lost goes on repeating, and types
// nothing until its repeats stop and it is pressed again.
TEST(TerminalKeysLegacy, AKeyRepeatingWhenTheGameEndsTypesNothingUntilPressedAgain) {
  Rig r(false);
  for (int t : {0, 500, 530, 560}) r.Send(" ", std::chrono::milliseconds(t));
  EXPECT_EQ(r.Typed(), (std::vector<std::string>{"32", "32", "32", "32"}));
  r.held.GameEnded();
  for (int t : {590, 620, 650}) r.Send(" ", std::chrono::milliseconds(t));
  r.Send("a", 660ms);
  EXPECT_EQ(r.Typed(), std::vector<std::string>{"97"});
  r.Send(" ", 1500ms);  // pressed again
  EXPECT_EQ(r.Typed(), std::vector<std::string>{"32"});
}

}  // namespace
}  // namespace zorb
