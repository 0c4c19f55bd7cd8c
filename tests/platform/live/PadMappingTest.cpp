// Game controllers made into held keys and typed keys, without any controller library: the
// states are written by hand, as a backend would read them from its controllers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/live/PadMapping.h"
#include "tests/FrontEndTestSupport.h"
#include "tests/NullBackend.h"

namespace zorb {
namespace {

using namespace std::literals;
using testing::NullBackend;

PadState Pressed(PadButton b) {
  PadState s;
  s.Set(b, true);
  return s;
}
PadState Stick(int x, int y) {
  PadState s;
  s.stickX = x;
  s.stickY = y;
  return s;
}

std::string Drain(Console& con) {
  std::string s;
  for (Key k = con.Keys().Pop(); !k.Empty(); k = con.Keys().Pop()) s += k.Text();
  return s;
}

TEST(PadMapping, EachControlHoldsItsKeyAndTypesItsKey) {
  PadState trigger;
  trigger.rightTrigger = 32767;
  struct Case {
    const char* name;
    PadState state;
    int shift;  // ShiftState while held (the arrows stand in for left Shift and Alt)
    int locks;  // LockKeysDown while held (for Num Lock, Scroll Lock, Caps Lock)
    std::string_view frontEnd;  // typed while the front end polls
    std::string_view line;      // typed as the first key of a line of text
  };
  const Case cases[] = {
      {"d-pad left", Pressed(PadButton::DpadLeft), 0, 32, ""sv, ""sv},
      {"d-pad right", Pressed(PadButton::DpadRight), 0, 16, ""sv, ""sv},
      {"d-pad up", Pressed(PadButton::DpadUp), 2, 0, ""sv, "A"sv},
      {"d-pad down", Pressed(PadButton::DpadDown), 8, 0, ""sv, "Z"sv},
      {"stick left", Stick(-32768, 0), 0, 32, ""sv, ""sv},
      {"stick right", Stick(32767, 0), 0, 16, ""sv, ""sv},
      {"stick up", Stick(0, -32768), 2, 0, ""sv, "A"sv},
      {"stick down", Stick(0, 32767), 8, 0, ""sv, "Z"sv},
      {"south", Pressed(PadButton::South), 0, 64, "Y"sv, " "sv},
      {"west", Pressed(PadButton::West), 0, 64, ""sv, ""sv},
      {"right trigger", trigger, 0, 64, ""sv, ""sv},
      {"east", Pressed(PadButton::East), 0, 0, "N"sv, ""sv},
      {"start", Pressed(PadButton::Start), 0, 0, " "sv, "\r"sv},
      {"back", Pressed(PadButton::Back), 0, 0, "I"sv, ""sv},
      {"north", Pressed(PadButton::North), 0, 0, ""sv, ""sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int line : {0, 3}) {
      NullBackend b;
      Console con(b);
      con.SetTextEntry(line);
      con.SetShiftState(80);
      HeldKeys held;
      PadMapping pads;
      pads.Update(7, c.state, con, held);
      held.Sample(con);
      EXPECT_EQ(con.ShiftState(), 80 | c.shift);  // the toggles stay as they were
      EXPECT_EQ(con.LockKeysDown(), c.locks);
      EXPECT_EQ(Drain(con), line ? c.line : c.frontEnd);
      pads.Update(7, PadState{}, con, held);
      held.Sample(con);
      EXPECT_EQ(con.ShiftState(), 80);
      EXPECT_EQ(con.LockKeysDown(), 0);
      EXPECT_EQ(Drain(con), "");  // letting go types nothing
    }
  }
}

TEST(PadMapping, AGamePassHoldsKeysButTypesNothing) {
  NullBackend b;
  Console con(b);
  HeldKeys held;
  PadMapping pads;
  pads.SetFrontEndPolling(false);
  PadState s = Pressed(PadButton::South);
  s.Set(PadButton::Start, true);
  s.Set(PadButton::DpadUp, true);
  pads.Update(1, s, con, held);
  held.Sample(con);
  EXPECT_EQ(con.LockKeysDown(), 64);
  EXPECT_EQ(con.ShiftState() & 0x0F, 2);
  EXPECT_EQ(Drain(con), "");
  // Back at the front end, a button already down types only when pressed again.
  pads.SetFrontEndPolling(true);
  pads.Update(1, s, con, held);
  EXPECT_EQ(Drain(con), "");
  pads.Update(1, PadState{}, con, held);
  pads.Update(1, Pressed(PadButton::Start), con, held);
  EXPECT_EQ(Drain(con), " ");
}

TEST(PadMapping, TheStickHasADeadZoneAndEightDirections) {
  using In = PadInput;
  auto bits = [](std::initializer_list<In> ins) {
    PadInputs b = 0;
    for (In i : ins) b |= InputBit(i);
    return b;
  };
  struct Case {
    int x, y;
    bool wasOut;
    PadInputs inputs;
  };
  const Case cases[] = {
      {0, 0, false, 0},
      {11000, 0, false, 0},      // inside the dead zone
      {-8400, -8400, false, 0},  // 11879 from the centre
      {13000, 0, false, bits({In::Right})},
      {-9000, -9000, false, bits({In::Left, In::Up})},  // 12728 from the centre
      {9000, 0, false, 0},                              // not yet pushed out ...
      {9000, 0, true, bits({In::Right})},               // ... but not yet back either
      {7900, 0, true, 0},
      {32767, 32767, false, bits({In::Right, In::Down})},
      {-32768, 32767, false, bits({In::Left, In::Down})},
      {32767, -32768, false, bits({In::Right, In::Up})},
      // Within 22.5 degrees of an axis the stick points straight along it.
      {30000, 12000, false, bits({In::Right})},            // 21.8 degrees below the horizontal
      {30000, 13000, false, bits({In::Right, In::Down})},  // 23.4 degrees
      {-12000, -30000, false, bits({In::Up})},
      {-13000, -30000, false, bits({In::Up, In::Left})},
  };
  for (const Case& c : cases) {
    bool out = c.wasOut;
    EXPECT_EQ(StickInputs(c.x, c.y, out), c.inputs) << c.x << "," << c.y << " " << c.wasOut;
    EXPECT_EQ(out, c.inputs != 0) << c.x << "," << c.y;
  }
}

TEST(PadMapping, ControllersAndTheKeyboardAreCombinedLikeTwoHands) {
  NullBackend b;
  Console con(b);
  HeldKeys held;
  PadMapping pads;
  auto locks = [&] {
    held.Sample(con);
    return con.LockKeysDown();
  };
  pads.Update(1, Pressed(PadButton::DpadLeft), con, held);
  pads.Update(2, Stick(-32768, 0), con, held);
  held.Press(PcKey::Left, false);
  pads.Update(2, Pressed(PadButton::West), con, held);
  EXPECT_EQ(locks(), 32 | 64);
  pads.Update(1, PadState{}, con, held);
  EXPECT_EQ(locks(), 32 | 64);  // the keyboard's left arrow still holds it
  held.Release(PcKey::Left);
  EXPECT_EQ(locks(), 64);
  pads.Remove(2, held);  // unplugged while firing
  EXPECT_EQ(locks(), 0);
  EXPECT_EQ(pads.Connected(), 1);
}

TEST(PadMapping, ATapBetweenTwoPassesIsSeenAndLosingFocusLetsGo) {
  NullBackend b;
  Console con(b);
  HeldKeys held;
  PadMapping pads;
  pads.Update(3, Pressed(PadButton::South), con, held);
  pads.Update(3, PadState{}, con, held);
  held.Sample(con);
  EXPECT_EQ(con.LockKeysDown(), 64);
  held.Sample(con);
  EXPECT_EQ(con.LockKeysDown(), 0);

  // The window lets go of the keyboard's keys and the controllers' together.
  pads.Update(3, Pressed(PadButton::DpadDown), con, held);
  held.ReleaseAll();
  pads.ReleaseAll(held);
  held.Sample(con);
  EXPECT_EQ(con.ShiftState() & 0x0F, 0);
  EXPECT_EQ(pads.InputsOf(3), 0);
  pads.Update(3, Pressed(PadButton::DpadDown), con, held);  // held again once it changes
  held.Sample(con);
  EXPECT_EQ(con.ShiftState() & 0x0F, 8);
}

// The initials entry itself, after a game of 6000 points, driven by a controller alone: each
// letter of a plan is one press and release, u up, d down, s south, e east, S Start.
struct PadInitialsRig {
  test::KeyedBackend backend;
  Console con{backend};
  Game game{con};
  FrontEnd g{game};

  std::optional<std::string> Enter(std::string_view plan) {
    HeldKeys held;
    PadMapping pads;
    std::size_t step = 0;
    backend.onPoll = [&](Console& c) {
      if (c.TextEntry() == 0 || step >= 2 * plan.size()) return;
      PadState s;
      if (step % 2 == 0) {
        switch (plan[step / 2]) {
          case 'u':
            s.Set(PadButton::DpadUp, true);
            break;
          case 'd':
            s.stickY = 32767;
            break;
          case 's':
            s.Set(PadButton::South, true);
            break;
          case 'e':
            s.Set(PadButton::East, true);
            break;
          case 'S':
            s.Set(PadButton::Start, true);
            break;
        }
      }
      pads.Update(0, s, c, held);
      ++step;
    };
    test::StartUpAtOnce(g, backend);
    backend.stopAfter = con.Polls() + 200;
    g.s.Score = 6000;
    if (FrontEndEntry(g) != Screen::HighScoreInsertion) return std::nullopt;
    if (HighScoreInsertion(g) != Screen::Attract) return std::nullopt;
    EXPECT_EQ(con.TextEntry(), 0);
    return g.fe.HighScores[1].Initials;
  }
};

TEST(PadInitials, AControllerChoosesEachLetterAndEndsTheEntry) {
  struct Case {
    std::string_view plan;
    std::string_view initials;
  };
  const Case cases[] = {
      {"S", "   "},           {"uuusdsuS", "CZA"},
      {"uuuS", "C  "},         // Enter keeps the letter being chosen
      {"ddduS", "Y  "},        // Z, Y, X, then back up to Y
      {"uussuS", "B A"},       // south on a place with no letter leaves a space
      {"usususuuS", "AAA"},    // after three places up and down change nothing
      {"usuuseuS", "AA "},     // east takes back the B; up then starts that place again ...
      {"ususeeuuuuS", "D  "},  // ... and twice takes back both letters
      {"eeesS", "   "},        // nothing to take back
  };
  for (const Case& c : cases) {
    PadInitialsRig rig;
    EXPECT_EQ(rig.Enter(c.plan), std::optional<std::string>(c.initials)) << c.plan;
  }
}

}  // namespace
}  // namespace zorb
