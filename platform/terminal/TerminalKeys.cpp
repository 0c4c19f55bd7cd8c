#include "platform/terminal/TerminalKeys.h"

#include <algorithm>
#include <optional>

namespace zorb {

namespace {

// The key that steers or fires, if this is one.
std::optional<PcKey> HeldKeyOf(const InputEvent& e) {
  switch (e.key) {
    case TermKey::LeftShift:
      return PcKey::LeftShift;
    case TermKey::RightShift:
      return PcKey::RightShift;
    case TermKey::LeftCtrl:
    case TermKey::RightCtrl:
      return PcKey::Ctrl;
    case TermKey::LeftAlt:
    case TermKey::RightAlt:
    case TermKey::AltGr:
      return PcKey::Alt;
    case TermKey::ScrollLock:
      return PcKey::ScrollLock;
    case TermKey::NumLock:
      return PcKey::NumLock;
    case TermKey::CapsLock:
      return PcKey::CapsLock;
    case TermKey::Insert:
      return PcKey::Insert;
    case TermKey::Left:
      return PcKey::Left;
    case TermKey::Right:
      return PcKey::Right;
    case TermKey::Up:
      return PcKey::Up;
    case TermKey::Down:
      return PcKey::Down;
    case TermKey::Char:
      if (e.codepoint == ' ') return PcKey::Space;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The keys a terminal without the protocol still reports, and so can be held approximately.
bool Approximated(PcKey k) {
  return k == PcKey::Left || k == PcKey::Right || k == PcKey::Up || k == PcKey::Down ||
         k == PcKey::Space || k == PcKey::Insert;
}

std::optional<NamedKey> NamedKeyOf(TermKey k) {
  switch (k) {
    case TermKey::Enter:
      return NamedKey::Enter;
    case TermKey::Backspace:
      return NamedKey::Backspace;
    case TermKey::Tab:
      return NamedKey::Tab;
    case TermKey::Escape:
      return NamedKey::Escape;
    case TermKey::Up:
      return NamedKey::Up;
    case TermKey::Down:
      return NamedKey::Down;
    case TermKey::Left:
      return NamedKey::Left;
    case TermKey::Right:
      return NamedKey::Right;
    case TermKey::Home:
      return NamedKey::Home;
    case TermKey::End:
      return NamedKey::End;
    case TermKey::PageUp:
      return NamedKey::PageUp;
    case TermKey::PageDown:
      return NamedKey::PageDown;
    case TermKey::Insert:
      return NamedKey::Insert;
    case TermKey::Delete:
      return NamedKey::Delete;
    default:
      break;
  }
  if (k >= TermKey::F1 && k <= TermKey::F10)
    return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + static_cast<int>(k) -
                                 static_cast<int>(TermKey::F1));
  return std::nullopt;
}

std::uint64_t BitOf(TermKey k) { return std::uint64_t{1} << static_cast<int>(k); }

// The numbers the typing keys go by: with the protocol, the key and its unshifted character;
// without it, the approximated key (apart from the protocol's, as no terminal switches).
std::uint32_t ProtocolTypingKey(const InputEvent& e) {
  return (static_cast<std::uint32_t>(e.key) << 21) |
         (static_cast<std::uint32_t>(e.codepoint) & 0x1FFFFF);
}
std::uint32_t LegacyTypingKey(PcKey k) { return 0x80000000u | static_cast<std::uint32_t>(k); }

// Physical keys that stand for the same held key.
std::uint64_t GroupOf(PcKey k) {
  switch (k) {
    case PcKey::Ctrl:
      return BitOf(TermKey::LeftCtrl) | BitOf(TermKey::RightCtrl);
    case PcKey::Alt:
      return BitOf(TermKey::LeftAlt) | BitOf(TermKey::RightAlt) | BitOf(TermKey::AltGr);
    default:
      return 0;
  }
}

}  // namespace

void TerminalKeys::SetProtocol(bool on) {
  protocol_ = on;
  ReleaseAll();
}

void TerminalKeys::ReleaseAll() {
  held_.ReleaseAll();
  physicalDown_ = 0;
  approx_.fill({});
}

void TerminalKeys::Down(PcKey k, TermKey physical, bool repeat) {
  physicalDown_ |= BitOf(physical);
  held_.Press(k, repeat);
}

void TerminalKeys::Up(PcKey k, TermKey physical) {
  physicalDown_ &= ~BitOf(physical);
  if ((physicalDown_ & GroupOf(k)) == 0) held_.Release(k);
}

bool TerminalKeys::LegacyEvent(PcKey k, Clock::time_point now) {
  Approximation& a = approx_[static_cast<std::size_t>(k)];
  const Clock::duration gap = now - a.last;
  const bool repeat = a.reported && (a.repeating ? gap <= Linger() : gap < RepeatGap());
  if (!repeat) {
    // A hold whose repeats stopped while no pass was made (around the game) ends here.
    if (a.repeating) held_.Release(k);
    a = {true, false, now};
    held_.Tap(k);
    return false;
  }
  NoteGap(gap);
  a.repeating = true;
  a.last = now;
  held_.Press(k, true);
  return true;
}

void TerminalKeys::NoteLocks(const InputEvent& e) {
  // A lock key's own report may tell the state before or after its switch: only the others'
  // are taken.
  if (e.key == TermKey::CapsLock || e.key == TermKey::NumLock) return;
  LockStates now;
  now.caps = (e.mods & kModCapsLock) != 0;
  now.num = (e.mods & kModNumLock) != 0;
  if (!lockStart_.caps) lockStart_ = now;
  lockEnd_ = now;
}

void TerminalKeys::NoteGap(Clock::duration gap) {
  // Two reports read at once say nothing about the interval.
  if (gap < std::chrono::milliseconds(2)) return;
  gaps_[static_cast<std::size_t>(nextGap_)] = gap;
  nextGap_ = (nextGap_ + 1) % kGaps;
  gapCount_ = std::min(gapCount_ + 1, kGaps);
}

TerminalKeys::Clock::duration TerminalKeys::RepeatInterval() const {
  if (gapCount_ == 0) return kDefaultInterval;
  std::array<Clock::duration, kGaps> sorted = gaps_;
  auto end = sorted.begin() + gapCount_;
  std::nth_element(sorted.begin(), sorted.begin() + gapCount_ / 2, end);
  return sorted[static_cast<std::size_t>(gapCount_ / 2)];
}

TerminalKeys::Clock::duration TerminalKeys::RepeatGap() const {
  return std::min<Clock::duration>(RepeatInterval() * 3 / 2, kLongestRepeatGap);
}

TerminalKeys::Action TerminalKeys::Handle(const InputEvent& e, Console& con,
                                          Clock::time_point now) {
  if (e.kind == InputEvent::Kind::FocusOut) {
    ReleaseAll();
    return Action::None;
  }
  if (e.kind != InputEvent::Kind::Key) return Action::None;

  bool types = true;  // false for a key held since a game ended
  if (auto k = HeldKeyOf(e)) {
    if (!protocol_) {
      if (Approximated(*k)) {
        std::uint32_t id = LegacyTypingKey(*k);
        bool repeat = LegacyEvent(*k, now);
        types = held_.TypingKeyDown(id, repeat);
        // A tap is a press and its release at once.
        if (!repeat) held_.TypingKeyUp(id);
      }
    } else if (e.action == KeyAction::Release) {
      Up(*k, e.key);
    } else {
      Down(*k, e.key, e.action == KeyAction::Repeat);
    }
  }
  if (protocol_) NoteLocks(e);
  if (protocol_) {
    std::uint32_t id = ProtocolTypingKey(e);
    if (e.action == KeyAction::Release) {
      held_.TypingKeyUp(id);
      return Action::None;
    }
    types = held_.TypingKeyDown(id, e.action == KeyAction::Repeat);
  }
  if (e.action == KeyAction::Release) return Action::None;

  // Typed keys. Ctrl+C quits and Ctrl+Z suspends: with the protocol on they arrive as keys
  // instead of signals, and without it they arrive as keys only if the terminal sends no
  // signal for them.
  bool ctrl = (e.mods & kModCtrl) != 0, alt = (e.mods & kModAlt) != 0;
  if (e.key == TermKey::Char) {
    char32_t lower = e.codepoint >= 'A' && e.codepoint <= 'Z' ? e.codepoint + 32 : e.codepoint;
    if (ctrl && !alt) {
      if (lower == 'c' || lower == '\\') return Action::Quit;
      if (lower == 'z') return Action::Suspend;
      if (lower >= 'a' && lower <= 'z') {
        if (types) con.Keys().Push(Key::Char(static_cast<std::uint8_t>(lower - 'a' + 1)));
        return Action::None;
      }
    }
    if (types && !ctrl && !alt && !e.text.empty()) TypeText(con, e.text);
    return Action::None;
  }
  if (auto named = NamedKeyOf(e.key); types && named && !alt) con.Keys().Push(KeyFor(*named));
  return Action::None;
}

void TerminalKeys::EndStoppedRepeats(Clock::time_point now) {
  if (protocol_) return;
  const Clock::duration linger = Linger();
  for (std::size_t i = 0; i < approx_.size(); ++i) {
    Approximation& a = approx_[i];
    if (!a.repeating || now - a.last <= linger) continue;
    auto k = static_cast<PcKey>(i);
    held_.Release(k);
    held_.TypingKeyUp(LegacyTypingKey(k));
    a.repeating = false;
  }
}

}  // namespace zorb
