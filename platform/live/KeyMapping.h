// The PC's keyboard as the game sees it, made from whatever keys a backend senses.
//
// Held keys become the two state bytes: right Shift, left Shift, Ctrl and Alt set ShiftState
// 1, 2, 4, 8; Scroll Lock, Num Lock, Caps Lock and Insert set LockKeysDown 16, 32, 64, 128 while
// held, and each press (not an auto-repeat) flips the same bit of ShiftState, as the PC's lock
// toggles do. For keyboards without those keys the arrows stand in for Num Lock, Scroll Lock,
// left Shift and Alt, and Space for Caps Lock, while held (they flip no toggle).
//
// Typed keys go into the key queue as the PC gave them: text mapped to code page 437, Enter 13,
// Backspace 8, Tab 9, Esc 27, and keys without a character as 0 and their scan code.
//
// The window, the terminal and the browser all use this one mapping.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/Console.h"

namespace zorb {

// Physical keys that steer or fire.
enum class PcKey : std::uint8_t {
  RightShift,
  LeftShift,
  Ctrl,
  Alt,
  ScrollLock,
  NumLock,
  CapsLock,
  Insert,
  Left,   // stands in for Num Lock
  Right,  // stands in for Scroll Lock
  Up,     // stands in for left Shift
  Down,   // stands in for Alt
  Space,  // stands in for Caps Lock
};

// What the coming game pass does with the keys it samples (the game knows; the program asks
// it for each pass): whether it steers the blaster, and whether it may fire.
struct PassReads {
  bool steers = true;
  bool fires = true;
};

class HeldKeys {
 public:
  // A key went down; repeat is true for an auto-repeat of a key already down.
  void Press(PcKey key, bool repeat);
  // A key came up. One that went down since the last pass that acts on it (a steering pass for
  // the keys that steer, a firing pass for Caps Lock, Insert and Space) stays down until such a
  // pass has sampled it, so a tap, however short, moves the blaster exactly one cell or fires
  // once. A key that such a pass has seen comes up at once.
  void Release(PcKey key);
  // A key went down and its release will not be reported (a terminal without key releases): a
  // press and a release at once, held until a pass that acts on it has seen it.
  void Tap(PcKey key) {
    Press(key, false);
    Release(key);
  }
  // The keys (bits 1 << PcKey) the game controllers hold now, all of them together. They are
  // kept apart from the keyboard's, like a second hand on the same keys: a key held on both
  // stays held until both let go. A key that goes down here counts as a press.
  void SetControllerKeys(std::uint16_t keys);
  // Focus lost: nothing is held any more, on the keyboard or the controllers.
  void ReleaseAll();
  // Called once per game pass, before the pass samples the bytes: writes the held keys, the
  // keys let go that no pass acting on them has seen yet, and the toggles flipped since the
  // last sample, into the console's bytes.
  void Sample(Console& con, PassReads reads = {});
  // Called at every key poll of the screens around the game, which sample no keys: a key
  // tapped there (Space to start a game) is not carried into the game's first pass.
  void ForgetTaps() { unseen_ = 0; }

  std::uint16_t Held() const { return static_cast<std::uint16_t>(held_ | controllers_); }
  bool ShiftHeld() const;

  // --- Typed keys around the end of a game ---
  // A key held down when a game ends (the fire key, an arrow) would go on typing its
  // auto-repeats into the initials: from GameEnded on it types nothing until it has come up
  // and gone down again. A backend names its physical keys by numbers of its own, and tells
  // every typing key's presses, repeats and releases.
  // A key went down (repeat: an auto-repeat); returns whether it may type.
  bool TypingKeyDown(std::uint32_t physical, bool repeat);
  void TypingKeyUp(std::uint32_t physical);
  // The last pass of a game has been made: the keys down now type nothing for the time being.
  void GameEnded();

 private:
  static std::uint16_t Bit(PcKey k) {
    return static_cast<std::uint16_t>(1u << static_cast<int>(k));
  }
  std::uint16_t held_ = 0;           // on the keyboard
  std::uint16_t controllers_ = 0;    // on the game controllers
  std::uint16_t unseen_ = 0;         // went down since a pass that acts on them sampled them
  std::uint8_t pendingToggles_ = 0;  // ShiftState toggle bits flipped since the last sample

  struct TypingKey {
    std::uint32_t physical = 0;
    bool muted = false;  // down since a game ended: it types nothing
  };
  // The typing keys down, oldest first; a terminal that never reports a release cannot grow
  // it beyond its size (the oldest goes).
  std::array<TypingKey, 16> typing_{};
  std::size_t typingCount_ = 0;
};

// The player's own lock keys as the system tells them: Caps Lock, Num Lock and Scroll Lock
// each on, off, or not known (the platform cannot tell, or has not told yet). The game's lock
// keys switch the system's locks too, so at exit the program tells those it left otherwise
// than it found them: only where it knows the state at both ends, so that a key that is no
// lock on the player's keymap, or a lock put back in another window, is not told.
struct LockStates {
  std::optional<bool> caps, num, scroll;
};

// The one line to tell at exit, or "" when every lock known at both ends is as it was:
// "zorbling: the game left Num Lock and Scroll Lock switched; press each once to put it
// back".
std::string LockExitLine(const LockStates& start, const LockStates& end);

// Keys that type something other than text.
enum class NamedKey : std::uint8_t {
  Enter,
  Backspace,
  Tab,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
};

// The key the PC's buffer held for a named key.
Key KeyFor(NamedKey key);

// Puts typed text (UTF-8) into the key queue, one key per character of code page 437;
// characters that code page 437 lacks are dropped.
void TypeText(Console& con, std::string_view utf8);

// The text a letter key typed. With a layout of another script (Cyrillic, Greek, ...) the key
// labelled Y types a letter that is no Latin letter, and the questions (Y or N) and the title
// board's I could not be answered: a single letter of another script is typed as the key's own
// Latin letter instead, a capital while Shift is held. letter is the key's Latin letter on a US
// keyboard ('a' to 'z'), or 0 for a key that is no letter key, whose text is typed as it is.
void TypeKeyText(Console& con, std::string_view utf8, char letter, bool shift);

}  // namespace zorb
