#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/HeldKeyNames.h"
#include "headless/ScriptRunner.h"
#include "platform/live/KeyMapping.h"
#include "platform/web/WebKeys.h"
#include "tests/NullBackend.h"
#include "tests/TapCases.h"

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

// A lock key held on the keyboard and on a controller at once is one key held by two hands: it
// flips its toggle when the first hand presses it, and again only when pressed after both let
// go. K and k: the keyboard presses and lets go of Caps Lock; C and c: a controller does.
TEST(HeldKeys, ALockKeyHeldOnTheKeyboardAndAControllerIsOneKey) {
  struct Case {
    const char* steps;
    bool toggled;  // Caps Lock's toggle at the end
  };
  const Case cases[] = {
      {"KC", true},   {"CK", true},     {"CC", true},    {"KCkK", true},
      {"CKcC", true}, {"KCkcK", false}, {"KkCc", false}, {"CcKk", false},
  };
  const auto caps = static_cast<std::uint16_t>(1u << static_cast<int>(PcKey::CapsLock));
  for (const Case& c : cases) {
    NullBackend b;
    Console con(b);
    HeldKeys keys;
    for (const char* step = c.steps; *step; ++step) {
      switch (*step) {
        case 'K':
          keys.Press(PcKey::CapsLock, false);
          break;
        case 'k':
          keys.Release(PcKey::CapsLock);
          break;
        case 'C':
          keys.SetControllerKeys(caps);
          break;
        case 'c':
          keys.SetControllerKeys(0);
          break;
      }
      keys.Sample(con);
    }
    EXPECT_EQ((con.ShiftState() & kCapsLock) != 0, c.toggled) << c.steps;
  }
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

using testing::NullBackend;
using testing::TapCase;
using testing::TapCases;
using testing::TapEvent;
using testing::TapKey;
using testing::TapOutcome;

// A tap without a release (a terminal without key releases): held through the passes that do
// not act on it, gone after the first that does.
TEST(HeldKeys, ATapIsHeldUntilAPassThatActsOnItHasSeenIt) {
  testing::NullBackend b;
  Console con(b);
  HeldKeys keys;
  keys.Tap(PcKey::Insert);
  keys.Sample(con, {true, false});
  EXPECT_EQ(con.LockKeysDown(), 128) << "a pass that steers but may not fire";
  keys.Sample(con, {false, true});
  EXPECT_EQ(con.LockKeysDown(), 128) << "the pass that may fire sees it";
  EXPECT_EQ(con.ShiftState(), 128) << "one toggle flip";
  keys.Sample(con, {true, true});
  EXPECT_EQ(con.LockKeysDown(), 0);

  keys.Tap(PcKey::Left);
  keys.ForgetTaps();  // tapped on a screen around the game
  keys.Sample(con, {false, false});
  EXPECT_EQ(con.LockKeysDown(), 0);
}

// The shared table of presses and releases against passes, through the shared mapping as the
// browser feeds it: the page's key codes.
TEST(HeldKeys, EveryTapIsSeenByOnePassThatActsOnItThroughTheBrowsersCodes) {
  for (const TapCase& c : TapCases()) {
    SCOPED_TRACE(c.name);
    NullBackend b;
    Console con(b);
    HeldKeys keys;
    std::optional<PcKey> key = HeldKeyOfCode(c.key == TapKey::Steer ? "ArrowLeft" : "CapsLock");
    ASSERT_TRUE(key);
    TapOutcome o = testing::PlayTapCase(
        c, [&](const TapEvent& e) { e.down ? keys.Press(*key, false) : keys.Release(*key); },
        [&](int n) {
          keys.Sample(con, testing::TapPassReads(n));
          return con.LockKeysDown();
        });
    EXPECT_TRUE(o == c) << testing::Describe(o);
  }
}

// The keys held when a game ends type nothing until they come up and go down again; the other
// keys, and those pressed afresh, type as ever.
TEST(HeldKeys, AKeyHeldWhenAGameEndsTypesNothingUntilPressedAgain) {
  HeldKeys keys;
  EXPECT_TRUE(keys.TypingKeyDown(1, false));  // Space, held to fire
  EXPECT_TRUE(keys.TypingKeyDown(1, true));
  EXPECT_TRUE(keys.TypingKeyDown(2, false));  // an arrow, held too
  keys.GameEnded();
  EXPECT_FALSE(keys.TypingKeyDown(1, true)) << "its repeats type nothing";
  EXPECT_FALSE(keys.TypingKeyDown(2, true));
  EXPECT_TRUE(keys.TypingKeyDown(3, false)) << "a key pressed after the end types";
  EXPECT_TRUE(keys.TypingKeyDown(3, true));
  keys.TypingKeyUp(1);
  EXPECT_TRUE(keys.TypingKeyDown(1, false)) << "let go and pressed again, it types";
  EXPECT_TRUE(keys.TypingKeyDown(1, true));
  EXPECT_TRUE(keys.TypingKeyDown(2, false)) << "a press whose release was missed types";

  // Focus lost: whatever was down is forgotten, so nothing stays muted.
  keys.GameEnded();
  keys.ReleaseAll();
  EXPECT_TRUE(keys.TypingKeyDown(2, true));

  // More keys down than it keeps (a terminal whose releases went missing): the oldest goes,
  // the newest are still known.
  HeldKeys many;
  for (std::uint32_t k = 100; k < 140; ++k) many.TypingKeyDown(k, false);
  many.GameEnded();
  EXPECT_FALSE(many.TypingKeyDown(139, true));
  EXPECT_TRUE(many.TypingKeyDown(100, true));
}

// The locks known at both ends and left otherwise are told, in one line; a lock not known at
// either end (the platform cannot tell, or never told) is not.
TEST(LockExitLine, TellsTheLocksKnownAtBothEndsThatAreNotAsTheyWere) {
  struct Case {
    LockStates start, end;
    std::string line;
  };
  const LockStates none;
  const LockStates off{false, false, false};
  const Case cases[] = {
      {none, none, ""},
      {off, off, ""},
      {off,
       {true, true, true},
       "zorbling: the game left Caps Lock, Num Lock and Scroll Lock "
       "switched; press each once to put them back"},
      {off,
       {false, true, false},
       "zorbling: the game left Num Lock switched; press it once to put it back"},
      {{true, false, true},
       {false, false, false},
       "zorbling: the game left Caps Lock and Scroll Lock switched; press each once to put "
       "them back"},
      // Scroll Lock no lock on this keymap (not known), Caps Lock known only at the start.
      {{true, false, std::nullopt},
       {std::nullopt, true, std::nullopt},
       "zorbling: the game left Num Lock switched; press it once to put it back"},
      {{false, false, std::nullopt}, none, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(LockExitLine(cases[i].start, cases[i].end), cases[i].line) << "case " << i;
}

// A letter key types its own text, except a single letter of another script, which it types as
// its Latin letter: so Y, N and I can be answered on a Cyrillic or Greek layout.
TEST(TypedKeys, ALetterOfAnotherScriptIsTypedAsItsKeysLatinLetter) {
  struct Case {
    const char* text;
    char letter;
    bool shift;
    std::string typed;
  };
  const Case cases[] = {
      {"\xD0\xBD", 'y', false, "y"},         // Cyrillic en on the key labelled Y
      {"\xD0\x9D", 'y', true, "Y"},          // capital en, with Shift
      {"\xD1\x82", 'n', false, "n"},         // Cyrillic te on N
      {"\xD1\x88", 'i', false, "i"},         // Cyrillic sha on I
      {"\xCF\x85", 'y', false, "y"},         // Greek upsilon on Y
      {"\xCF\x80", 'p', false, "p"},         // Greek pi, in code page 437 too, still Latin
      {"z", 'y', false, "z"},                // a Latin layout (German Y and Z swapped)
      {"\xC3\xA9", 'e', false, "\x82"},      // e-acute: a Latin letter, typed as it is
      {",", 'm', false, ","},                // French layout: M's place types a comma
      {"\xD0\xBD", 0, false, ""},            // no letter key: as the text is (not in the page)
      {"\xD0\xBD\xD0\xBD", 'y', false, ""},  // two characters: typed as they are
      {"", 'y', false, ""},
  };
  for (const Case& c : cases) {
    NullBackend b;
    Console con(b);
    TypeKeyText(con, c.text, c.letter, c.shift);
    std::string typed;
    for (Key k = con.Keys().Pop(); !k.Empty(); k = con.Keys().Pop()) typed += k.Text();
    EXPECT_EQ(typed, c.typed) << c.text;
  }
}

}  // namespace
}  // namespace zorb
