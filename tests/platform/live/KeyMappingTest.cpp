#include <gtest/gtest.h>

#include <vector>

#include "headless/ScriptRunner.h"
#include "platform/live/KeyMapping.h"
#include "tests/NullBackend.h"

namespace zorb {
namespace {

using testing::NullBackend;

TEST(HeldKeys, EachKeySetsItsBitsWhileHeld) {
  struct Case {
    PcKey key;
    int shift;
    int locks;
  };
  const Case cases[] = {
      {PcKey::RightShift, 1, 0}, {PcKey::LeftShift, 2, 0},    {PcKey::Ctrl, 4, 0},
      {PcKey::Alt, 8, 0},        {PcKey::ScrollLock, 16, 16}, {PcKey::NumLock, 32, 32},
      {PcKey::CapsLock, 64, 64}, {PcKey::Insert, 128, 128},   {PcKey::Left, 0, 32},
      {PcKey::Right, 0, 16},     {PcKey::Up, 2, 0},           {PcKey::Down, 8, 0},
      {PcKey::Space, 0, 64},
  };
  for (const Case& c : cases) {
    NullBackend b;
    Console con(b);
    HeldKeys keys;
    keys.Press(c.key, false);
    keys.Sample(con);
    EXPECT_EQ(con.ShiftState(), c.shift) << static_cast<int>(c.key);
    EXPECT_EQ(con.LockKeysDown(), c.locks) << static_cast<int>(c.key);
    keys.Release(c.key);
    keys.Sample(con);
    EXPECT_EQ(con.ShiftState() & 0x0F, 0);
    EXPECT_EQ(con.LockKeysDown(), 0);
  }
}

TEST(HeldKeys, LockPressesFlipTogglesButRepeatsDoNot) {
  NullBackend b;
  Console con(b);
  con.SetShiftState(80);  // Scroll Lock and Caps Lock toggles on
  HeldKeys keys;
  keys.Press(PcKey::CapsLock, false);
  keys.Press(PcKey::CapsLock, true);
  keys.Sample(con);
  EXPECT_EQ(con.ShiftState(), 16);
  keys.Release(PcKey::CapsLock);
  keys.Press(PcKey::CapsLock, false);
  keys.Sample(con);
  EXPECT_EQ(con.ShiftState(), 80);
}

TEST(HeldKeys, ATapBetweenTwoSamplesIsSeenOnceAndFocusLossReleasesAll) {
  NullBackend b;
  Console con(b);
  HeldKeys keys;
  keys.Press(PcKey::Left, false);
  keys.Release(PcKey::Left);
  keys.Sample(con);
  EXPECT_EQ(con.LockKeysDown(), 32);
  keys.Sample(con);
  EXPECT_EQ(con.LockKeysDown(), 0);

  keys.Press(PcKey::Alt, false);
  keys.Press(PcKey::CapsLock, false);
  keys.ReleaseAll();
  keys.Sample(con);
  EXPECT_EQ(con.ShiftState() & 0x0F, 0);
  EXPECT_EQ(con.LockKeysDown(), 0);
}

TEST(TypedKeys, FollowThePc) {
  EXPECT_EQ(KeyFor(NamedKey::Enter).Text(), "\r");
  EXPECT_EQ(KeyFor(NamedKey::Backspace).Text(), "\b");
  EXPECT_EQ(KeyFor(NamedKey::Escape).Text(), "\x1b");
  EXPECT_EQ(KeyFor(NamedKey::Up).Text(), std::string("\0H", 2));
  EXPECT_EQ(KeyFor(NamedKey::Delete).Text(), std::string("\0S", 2));
  EXPECT_EQ(KeyFor(NamedKey::F1).Text(), std::string("\0;", 2));
  EXPECT_EQ(KeyFor(NamedKey::F10).Text(), std::string("\0D", 2));

  NullBackend b;
  Console con(b);
  TypeText(con, "a\xC3\xA9\xE2\x82\xAC\xC2\xA3");  // a, e-acute, euro sign (not in the set), pound
  EXPECT_TRUE(con.Keys().Pop().Is('a'));
  EXPECT_EQ(con.Keys().Pop().c[0], 130);
  EXPECT_EQ(con.Keys().Pop().c[0], 156);
  EXPECT_TRUE(con.Keys().Pop().Empty());
}

}  // namespace
}  // namespace zorb

namespace zorb {
namespace {

TEST(HeldKeys, ATapSeenByAPollOfTheFrontEndIsNotCarriedIntoTheGame) {
  testing::NullBackend b;
  Console con(b);
  HeldKeys keys;
  keys.Press(PcKey::Space, false);  // Space on the title board
  keys.Release(PcKey::Space);
  keys.ForgetTaps();
  keys.Sample(con);  // the game's first pass
  EXPECT_EQ(con.LockKeysDown(), 0);
  keys.Press(PcKey::Space, false);  // still held: it counts
  keys.ForgetTaps();
  keys.Sample(con);
  EXPECT_EQ(con.LockKeysDown(), 64);
}

// The same held keys, from the same bytes, must leave the same bytes whether a script holds them
// or a live backend senses them: a lock key flips its own toggle, whichever way it stood.
TEST(HeldKeys, ScriptsAndLiveKeysFlipTheSameToggles) {
  struct Case {
    const char* names;        // as a script's hold and release lines name the keys
    std::vector<PcKey> keys;  // as a live backend senses them
    std::uint8_t startShift;  // ShiftState before (LockKeysDown is 0)
    std::uint8_t heldShift;   // ShiftState while held
    std::uint8_t heldLocks;   // LockKeysDown while held
  };
  const Case cases[] = {
      {"capslock", {PcKey::CapsLock}, 64, 0, 64},
      {"capslock", {PcKey::CapsLock}, 0, 64, 64},
      {"scrolllock capslock", {PcKey::ScrollLock, PcKey::CapsLock}, 80, 0, 80},
      {"numlock", {PcKey::NumLock}, 80, 112, 32},
      {"insert lshift", {PcKey::Insert, PcKey::LeftShift}, 128 | 16, 16 | 2, 128},
      {"scrolllock", {PcKey::ScrollLock}, 0xF0, 0xE0, 16},
      {"alt rshift ctrl", {PcKey::Alt, PcKey::RightShift, PcKey::Ctrl}, 0xF0, 0xFD, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.names) + " from ShiftState " + std::to_string(c.startShift));
    ScriptError error;
    auto script = ParseScript(
        std::string("hold ") + c.names + "\nwait 1 polls\nrelease " + c.names + "\nwait 1 polls\n",
        error);
    ASSERT_TRUE(script) << error.message;
    ScriptRunner runner(*script, stdout);
    Console scripted(runner);
    scripted.SetShiftState(c.startShift);
    runner.Start(scripted);

    NullBackend b;
    Console live(b);
    live.SetShiftState(c.startShift);
    HeldKeys keys;
    for (PcKey k : c.keys) keys.Press(k, false);
    keys.Sample(live);

    for (const Console* con : {&scripted, &live}) {
      EXPECT_EQ(con->ShiftState(), c.heldShift) << (con == &live ? "live" : "script");
      EXPECT_EQ(con->LockKeysDown(), c.heldLocks) << (con == &live ? "live" : "script");
    }

    scripted.PollKey();  // the wait ends and the keys are released
    for (PcKey k : c.keys) keys.Release(k);
    keys.Sample(live);
    for (const Console* con : {&scripted, &live}) {
      EXPECT_EQ(con->ShiftState(), c.heldShift & 0xF0) << (con == &live ? "live" : "script");
      EXPECT_EQ(con->LockKeysDown(), 0) << (con == &live ? "live" : "script");
    }
  }
}

}  // namespace
}  // namespace zorb

namespace zorb {
namespace {

// A tap without a release: held through the passes that do not steer, gone after the first
// that does.
TEST(HeldKeys, ATapIsHeldUntilASteeringPassHasSeenIt) {
  testing::NullBackend b;
  Console con(b);
  HeldKeys keys;
  keys.Tap(PcKey::Insert);
  keys.Tap(PcKey::Insert);  // tapped again before any pass: still one press
  for (int pass = 0; pass < 5; ++pass) {
    keys.Sample(con, false);
    EXPECT_EQ(con.LockKeysDown(), 128) << pass;
  }
  keys.Sample(con, true);
  EXPECT_EQ(con.LockKeysDown(), 128) << "the steering pass sees it";
  EXPECT_EQ(con.ShiftState(), 128) << "one toggle flip";
  keys.Sample(con, false);
  EXPECT_EQ(con.LockKeysDown(), 0);
  keys.Sample(con, true);
  EXPECT_EQ(con.LockKeysDown(), 0);

  keys.Tap(PcKey::Left);
  keys.ForgetTaps();  // tapped on a screen around the game
  keys.Sample(con, false);
  EXPECT_EQ(con.LockKeysDown(), 0);
}

}  // namespace
}  // namespace zorb
