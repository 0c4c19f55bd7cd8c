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

#include <cstdint>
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

class HeldKeys {
 public:
  // A key went down; repeat is true for an auto-repeat of a key already down.
  void Press(PcKey key, bool repeat);
  void Release(PcKey key);
  // A key went down and its release will not be reported (a terminal without key releases):
  // it counts as held until a pass that steers the blaster has sampled it, and no longer, so a
  // tap moves the blaster exactly one cell. Flips the key's toggle as a press does.
  void Tap(PcKey key);
  // The keys (bits 1 << PcKey) the game controllers hold now, all of them together. They are
  // kept apart from the keyboard's, like a second hand on the same keys: a key held on both
  // stays held until both let go. A key that goes down here counts as a press.
  void SetControllerKeys(std::uint16_t keys);
  // Focus lost: nothing is held any more, on the keyboard or the controllers.
  void ReleaseAll();
  // Called once per game pass, before the pass samples the bytes: writes the held keys, OR-ed
  // with every key that went down since the last sample (so a quick tap between two passes
  // still counts) and every tap not yet seen by a steering pass, and the toggles flipped since
  // then, into the console's bytes. steers says whether this pass moves the blaster.
  void Sample(Console& con, bool steers = true);
  // Called at every key poll of the screens around the game, which sample no keys: a key
  // tapped there (Space to start a game) is not carried into the game's first pass.
  void ForgetTaps() {
    latch_ = 0;
    taps_ = 0;
  }

  std::uint16_t Held() const { return static_cast<std::uint16_t>(held_ | controllers_); }

 private:
  static std::uint16_t Bit(PcKey k) {
    return static_cast<std::uint16_t>(1u << static_cast<int>(k));
  }
  std::uint16_t held_ = 0;           // on the keyboard
  std::uint16_t controllers_ = 0;    // on the game controllers
  std::uint16_t latch_ = 0;          // keys that went down since the last sample
  std::uint16_t taps_ = 0;           // taps not yet sampled by a steering pass
  std::uint8_t pendingToggles_ = 0;  // ShiftState toggle bits flipped since the last sample
};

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

}  // namespace zorb
