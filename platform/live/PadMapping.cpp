/*
 * Reduces each controller's state to a set of input bits and uses them in two ways. The union of
 * all controllers' bits becomes the held keys, worked out afresh whenever a controller is added,
 * changed, released or removed. Bits that an update has just turned on are looked up in one table
 * and, while the front end polls, typed as a plain key or taken as a step in a line of text. The
 * progress of that line is shared by all controllers.
 */
#include "platform/live/PadMapping.h"

#include <cmath>
#include <optional>

namespace zorb {

// The header only declares this type; its fixed base type lets the header use it in parameters
// before the values are known.
enum class PadLineStep : std::uint8_t { None, NextLetter, LetterBefore, MoveOn, TakeBack, Finish };

namespace {

using LineStep = PadLineStep;

// What each input holds, what it types while the front end polls, and what it does in a line
// of text.
struct Role {
  PadInput input;
  std::optional<PcKey> held;
  char typed;  // 0: nothing
  LineStep line;
};

// clang-format off
constexpr Role kRoles[] = {
    {PadInput::Left,  PcKey::Left,    0,  LineStep::None},
    {PadInput::Right, PcKey::Right,   0,  LineStep::None},
    {PadInput::Up,    PcKey::Up,      0,  LineStep::NextLetter},
    {PadInput::Down,  PcKey::Down,    0,  LineStep::LetterBefore},
    {PadInput::Fire,  PcKey::Space,   0,  LineStep::None},
    {PadInput::Start, std::nullopt, ' ', LineStep::Finish},
    {PadInput::South, std::nullopt, 'Y', LineStep::MoveOn},
    {PadInput::East,  std::nullopt, 'N', LineStep::TakeBack},
    {PadInput::Back,  std::nullopt, 'I', LineStep::None},
};
// clang-format on

constexpr bool Down(const PadState& s, PadButton b) {
  return (s.buttons >> static_cast<int>(b)) & 1u;
}

// The inputs of a controller in state s.
PadInputs InputsOfState(const PadState& s, bool& stickOut) {
  PadInputs in = StickInputs(s.stickX, s.stickY, stickOut);
  if (Down(s, PadButton::DpadLeft)) in |= InputBit(PadInput::Left);
  if (Down(s, PadButton::DpadRight)) in |= InputBit(PadInput::Right);
  if (Down(s, PadButton::DpadUp)) in |= InputBit(PadInput::Up);
  if (Down(s, PadButton::DpadDown)) in |= InputBit(PadInput::Down);
  // South sets two inputs, Fire here and South below, because it both holds Space and types its
  // own key.
  if (Down(s, PadButton::South) || Down(s, PadButton::West) || s.rightTrigger > kTriggerPull)
    in |= InputBit(PadInput::Fire);
  if (Down(s, PadButton::Start)) in |= InputBit(PadInput::Start);
  if (Down(s, PadButton::South)) in |= InputBit(PadInput::South);
  if (Down(s, PadButton::East)) in |= InputBit(PadInput::East);
  if (Down(s, PadButton::Back)) in |= InputBit(PadInput::Back);
  return in;
}

}  // namespace

PadInputs StickInputs(int x, int y, bool& out) {
  double r = std::hypot(static_cast<double>(x), static_cast<double>(y));
  // Two thresholds: at a distance of 10000 a stick that already counted goes on counting, but one
  // that did not stays at rest.
  out = r > (out ? kStickRest : kStickPush);
  if (!out) return 0;
  // sin 22.5 degrees: a component smaller than this share of the push is off its axis.
  const double offAxis = 0.38268343236508984 * r;
  // Both axes can pass, which gives a diagonal: (20000, 5000) has a limit of about 7889 and gives
  // Right alone, while (20000, 10000) has about 8557 and gives Right and Down.
  PadInputs in = 0;
  if (x < -offAxis) in |= InputBit(PadInput::Left);
  if (x > offAxis) in |= InputBit(PadInput::Right);
  if (y < -offAxis) in |= InputBit(PadInput::Up);
  if (y > offAxis) in |= InputBit(PadInput::Down);
  return in;
}

std::uint16_t HeldKeysOf(PadInputs inputs) {
  std::uint16_t keys = 0;
  for (const Role& r : kRoles)
    if (r.held && (inputs & InputBit(r.input)))
      keys |= static_cast<std::uint16_t>(1u << static_cast<int>(*r.held));
  return keys;
}

PadInputs PadMapping::InputsOf(int id) const {
  auto it = pads_.find(id);
  return it == pads_.end() ? 0 : it->second.inputs;
}

void PadMapping::Connect(int id, const PadState& state, HeldKeys& held) {
  Pad& pad = pads_[id];
  pad.state = state;
  pad.inputs = InputsOfState(state, pad.stickOut);
  Hold(held);
}

// Held keys are refreshed before the polling check, so they follow the controller during a game
// too. Only inputs that were off before can type, so a button kept down types once.
void PadMapping::Update(int id, const PadState& state, Console& con, HeldKeys& held) {
  Pad& pad = pads_[id];
  pad.state = state;
  PadInputs before = pad.inputs;
  pad.inputs = InputsOfState(state, pad.stickOut);
  Hold(held);
  PadInputs pressed = pad.inputs & static_cast<PadInputs>(~before);
  if (!polling_ || pressed == 0) return;
  for (const Role& r : kRoles)
    if (pressed & InputBit(r.input)) Type(r.typed, r.line, con);
}

void PadMapping::Remove(int id, HeldKeys& held) {
  pads_.erase(id);
  // Working out the union again keeps a key held if another controller still holds it.
  Hold(held);
}

void PadMapping::ReleaseAll(HeldKeys& held) {
  // The controllers stay connected, but their sticks must pass kStickPush again to count.
  for (auto& [id, pad] : pads_) pad = Pad{};
  Hold(held);
}

void PadMapping::SetFrontEndPolling(bool polling) {
  polling_ = polling;
  // A game runs between two lines of text: the next line starts afresh.
  if (!polling) filled_ = 0, choosing_ = false;
}

void PadMapping::Hold(HeldKeys& held) const {
  PadInputs all = 0;
  for (const auto& [id, pad] : pads_) all |= pad.inputs;
  held.SetControllerKeys(HeldKeysOf(all));
}

void PadMapping::Type(char typed, LineStep step, Console& con) {
  if (con.TextEntry() > 0) {
    TypeInLine(step, con);
    return;
  }
  // A press outside a line of text, even one that types nothing, ends the bookkeeping of the last
  // line.
  filled_ = 0;
  choosing_ = false;
  if (typed) con.Keys().Push(Key::Char(static_cast<std::uint8_t>(typed)));
}

// Edits the line only through queued keys, while filled_ counts the places used and choosing_
// tells whether the last one is still open. Up, up, South, down sends A, Backspace, B, then Z,
// leaving "BZ" with filled_ at 2.
void PadMapping::TypeInLine(LineStep step, Console& con) {
  auto push = [&](char c) { con.Keys().Push(Key::Char(static_cast<std::uint8_t>(c))); };
  switch (step) {
    case LineStep::NextLetter:
    case LineStep::LetterBefore: {
      bool next = step == LineStep::NextLetter;
      if (choosing_) {
        // The new letter replaces the old one in the same place, so filled_ does not change.
        push('\b');
        letter_ = next ? (letter_ == 'Z' ? 'A' : static_cast<char>(letter_ + 1))
                       : (letter_ == 'A' ? 'Z' : static_cast<char>(letter_ - 1));
      } else if (filled_ < con.TextEntry()) {
        letter_ = next ? 'A' : 'Z';
        ++filled_;
        choosing_ = true;
      } else {
        // Every place is filled: this leaves the switch, so no letter is pushed.
        break;
      }
      push(letter_);
      break;
    }
    case LineStep::MoveOn:
      if (choosing_) {
        choosing_ = false;
      } else if (filled_ < con.TextEntry()) {
        push(' ');
        ++filled_;
      }
      break;
    case LineStep::TakeBack:
      // Only places counted here are taken back; at 0 no Backspace is sent.
      if (filled_ > 0) {
        push('\b');
        --filled_;
        choosing_ = false;
      }
      break;
    case LineStep::Finish:
      push('\r');
      break;
    case LineStep::None:
      break;
  }
}

}  // namespace zorb
