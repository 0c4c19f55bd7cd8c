// Game controllers as the game sees them: the same held keys as the keyboard's stand-ins, and
// keys typed into the key queue for the screens around the game.
//
// control                          held key (game)     typed (front end)  typed (a line of text)
// d-pad or left stick left, right  left, right arrow   -                  -
// d-pad or left stick up           up arrow            -                  the next letter
// d-pad or left stick down         down arrow          -                  the letter before
// south face button                Space (fire)        Y                  on to the next place
// west face button, right trigger  Space (fire)        -                  -
// east face button                 -                   N                  Backspace
// Start                            -                   space              Enter
// Back (Select)                    -                   I                  -
//
// Held keys are held whatever runs (a game pass samples them, the front end's polls forget
// their taps, as for the keyboard). Keys are typed only while the front end polls, so a button
// pressed in a game types nothing into the queue that the next screen would find; a line of
// text is typed while the console says one is read (Console::TextEntry).
//
// In a line of text the controller chooses the letter of the current place as Backspace and
// the new letter would: the first up puts an A there (the first down a Z), each further up or
// down takes it back and puts the next or the previous letter, wrapping from Z to A. The south
// button keeps the letter and moves on; on a place where no letter was chosen it types a
// space. The east button takes back the last character, as Backspace does, and Start ends the
// line with Enter. The line's own rules stay as they are: these are only keys in the queue.
//
// Several controllers are combined like two hands on one keyboard: a held key is held while
// any of them holds it, each one's presses type, and they type into the same line.
#pragma once

#include <cstdint>
#include <map>

#include "console/Console.h"
#include "platform/live/KeyMapping.h"

namespace zorb {

// A controller's buttons, named by where they sit; the face buttons by compass point (south is
// the bottom one).
enum class PadButton : std::uint8_t {
  South,
  East,
  West,
  North,
  Back,
  Start,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
};

// One controller's state.
struct PadState {
  std::uint16_t buttons = 0;  // 1 << PadButton for every button down
  int stickX = 0;             // the left stick: -32768 all the way left .. 32767 right
  int stickY = 0;             // -32768 all the way up .. 32767 down
  int rightTrigger = 0;       // 0 let go .. 32767 pulled all the way

  void Set(PadButton b, bool down) {
    auto bit = static_cast<std::uint16_t>(1u << static_cast<int>(b));
    buttons = static_cast<std::uint16_t>(down ? buttons | bit : buttons & ~bit);
  }
};

// What a controller's controls mean once the stick and the trigger have been read.
enum class PadInput : std::uint8_t { Left, Right, Up, Down, Fire, Start, South, East, Back };
using PadInputs = std::uint16_t;
constexpr PadInputs InputBit(PadInput i) {
  return static_cast<PadInputs>(1u << static_cast<int>(i));
}

// The stick counts once it is pushed beyond kStickPush from the centre (about 37% of the way)
// and goes on counting until it comes back within kStickRest, so that a stick resting near
// the edge of the dead zone does not flicker. Pushed, it points the nearest of eight ways:
// straight within 22.5 degrees of an axis, diagonally between.
inline constexpr int kStickPush = 12000;
inline constexpr int kStickRest = 8000;
// The trigger fires once pulled beyond a third of its travel.
inline constexpr int kTriggerPull = 11000;

// The directions of the stick at (x, y); out says whether it counted before, and is updated.
PadInputs StickInputs(int x, int y, bool& out);

// The held keys (bits 1 << PcKey) that inputs hold.
std::uint16_t HeldKeysOf(PadInputs inputs);

// What an input does in a line of text (the table is in PadMapping.cpp).
enum class PadLineStep : std::uint8_t;

// The game controllers connected, made into held keys and typed keys.
class PadMapping {
 public:
  // A controller was taken up: what it holds is held at once, but a button already down types
  // nothing until it is pressed again.
  void Connect(int id, const PadState& state, HeldKeys& held);
  // A controller has changed: this is its state now (one not seen before is taken up). id
  // names it until it is removed. The keys its new inputs type go into con's key queue.
  void Update(int id, const PadState& state, Console& con, HeldKeys& held);
  // A controller is gone: whatever it held is let go.
  void Remove(int id, HeldKeys& held);
  // Focus lost: every controller's inputs are let go; each counts again once it changes.
  void ReleaseAll(HeldKeys& held);
  // The front end polls (true) or a game pass runs (false): keys are typed only while the
  // front end polls.
  void SetFrontEndPolling(bool polling);

  int Connected() const { return static_cast<int>(pads_.size()); }
  PadInputs InputsOf(int id) const;

 private:
  struct Pad {
    PadState state;
    bool stickOut = false;
    PadInputs inputs = 0;
  };
  void Type(char typed, PadLineStep step, Console& con);
  void TypeInLine(PadLineStep step, Console& con);
  void Hold(HeldKeys& held) const;

  std::map<int, Pad> pads_;
  bool polling_ = true;
  // The line being typed, as far as the controllers typed it: how many places they filled,
  // and whether the last of them still has its letter being chosen.
  int filled_ = 0;
  bool choosing_ = false;
  char letter_ = 'A';
};

}  // namespace zorb
