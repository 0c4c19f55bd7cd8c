// Terminal keys into the PC's keyboard: the bytes the game samples and the keys it polls, from
// the very bytes a terminal sends, with the kitty keyboard protocol and without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/TerminalKeys.h"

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
  explicit Rig(bool protocol) : con(backend), keys(protocol) {}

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
  void Sample(Clock::duration at = 0ms, bool steers = true) { keys.Sample(con, t0 + at, steers); }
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

// The protocol reports the lock state with every key; the last report says whether Caps Lock
// is left on.
TEST(TerminalKeysProtocol, TheLastReportSaysWhetherCapsLockIsOn) {
  struct Case {
    const char* name;
    std::string bytes;
    bool on;
  };
  const Case cases[] = {
      {"Caps Lock pressed on", "\x1b[57358;65u\x1b[57358;65:3u", true},
      {"a letter typed with it on", "\x1b[97;65;65u", true},
      {"pressed on, then off", "\x1b[57358;65u\x1b[57358;65:3u\x1b[57358u\x1b[57358;1:3u", false},
      {"Ctrl+C with it on", "\x1b[99;69u", true},
      {"no lock bits", "\x1b[97;;97u\x1b[D", false},
  };
  for (const Case& c : cases) {
    Rig r(true);
    r.Send(c.bytes);
    EXPECT_EQ(r.keys.CapsLockOn(), c.on) << c.name;
  }
  Rig legacy(false);
  legacy.Send("A");
  EXPECT_FALSE(legacy.keys.CapsLockOn()) << "nothing is known without the protocol";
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
  Rig r(false);
  r.Send("\x1b[D", 0ms);
  for (int pass = 1; pass <= 5; ++pass) {
    r.Sample(pass * 8ms, false);
    EXPECT_EQ(r.con.LockKeysDown(), 32) << pass;
  }
  r.Sample(48ms, true);
  EXPECT_EQ(r.con.LockKeysDown(), 32) << "the steering pass";
  r.Sample(56ms, false);
  EXPECT_EQ(r.con.LockKeysDown(), 0);
  r.Sample(104ms, true);
  EXPECT_EQ(r.con.LockKeysDown(), 0) << "no second move";
  EXPECT_EQ(r.Typed(), std::vector<std::string>{"0,75"});

  // Pressed again long after: a second tap, seen by one steering pass again.
  r.Send("\x1b[D", 2s);
  r.Sample(2008ms, true);
  EXPECT_EQ(r.con.LockKeysDown(), 32);
  r.Sample(2016ms, true);
  EXPECT_EQ(r.con.LockKeysDown(), 0);
}

// A press, the keyboard's first-repeat delay, repeats for a second, then nothing: held from the
// first repeat to the last, and let go within about two repeat intervals of the last.
TEST(TerminalKeysLegacy, AHeldKeyIsHeldFromItsFirstRepeatUntilTheRepeatsStop) {
  struct Case {
    const char* name;
    std::chrono::milliseconds delay, interval, releasedWithin;
  };
  const Case cases[] = {
      {"33 ms repeats", 500ms, 33ms, 100ms},
      {"X11 defaults", 660ms, 40ms, 100ms},
      {"Linux console", 250ms, 91ms, 200ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(false);
    r.Send(" ", 0ms);
    std::vector<Clock::duration> reports;
    for (auto t = c.delay; t <= c.delay + 1s; t += c.interval) reports.push_back(t);
    const Clock::duration last = reports.back();
    std::size_t next = 0;
    Clock::duration releasedAt{};
    // Passes every 8 ms, every sixth one steering.
    for (int pass = 1; pass * 8ms < last + 1s; ++pass) {
      Clock::duration now = pass * 8ms;
      while (next < reports.size() && reports[next] <= now) r.Send(" ", reports[next++]);
      r.Sample(now, pass % 6 == 0);
      bool held = r.con.LockKeysDown() == 64;
      if (now > 48ms && now < c.delay) {
        EXPECT_FALSE(held) << "waiting for the first repeat";
      }
      if (now >= c.delay && now <= last) {
        EXPECT_TRUE(held) << "repeating, at " << pass * 8;
      }
      if (now > last && !held && releasedAt == Clock::duration{}) releasedAt = now;
      if (releasedAt != Clock::duration{}) {
        EXPECT_FALSE(held) << "let go stays let go";
      }
    }
    ASSERT_NE(releasedAt, Clock::duration{});
    EXPECT_LE(releasedAt - last, c.releasedWithin);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(r.keys.RepeatInterval()),
              c.interval);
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

TEST(TerminalKeysLegacy, InsertRepeatsDoNotFlipItsToggleAgain) {
  Rig r(false);
  r.Send("\x1b[2~", 0ms);
  r.Send("\x1b[2~", 660ms);
  r.Send("\x1b[2~", 700ms);
  r.Sample(710ms);
  EXPECT_EQ(r.con.ShiftState(), 128);
  r.Sample(2s);
  r.Send("\x1b[2~", 3s);  // a new press
  r.Sample(3s);
  EXPECT_EQ(r.con.ShiftState(), 0);
}

}  // namespace
}  // namespace zorb
