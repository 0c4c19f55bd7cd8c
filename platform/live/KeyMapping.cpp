#include "platform/live/KeyMapping.h"

#include <algorithm>
#include <utility>

#include "console/Cp437.h"
#include "console/HeldKeyNames.h"

namespace zorb {

namespace {

// Where each key shows in the bytes: its ShiftState bit (held shift keys) or LockKeysDown bit.
struct ByteBits {
  std::uint8_t shift;   // ShiftState bit set while held
  std::uint8_t locks;   // LockKeysDown bit set while held
  std::uint8_t toggle;  // ShiftState bit flipped by each press
};

// The eight keys of the PC (RightShift to Insert, in the order of their bits) show as the held
// keys' table says; the stand-ins show as the key they stand in for, without its toggle.
constexpr ByteBits BitsOf(PcKey k) {
  switch (k) {
    case PcKey::Left:
      return {0, kNumLock, 0};
    case PcKey::Right:
      return {0, kScrollLock, 0};
    case PcKey::Up:
      return {kLeftShift, 0, 0};
    case PcKey::Down:
      return {kAlt, 0, 0};
    case PcKey::Space:
      return {0, kCapsLock, 0};
    default: {
      auto bit = static_cast<std::uint8_t>(1u << static_cast<int>(k));
      return {static_cast<std::uint8_t>(bit & kShiftKeys),
              static_cast<std::uint8_t>(bit & kLockKeys), TogglesFlippedBy(bit)};
    }
  }
}

constexpr int kKeyCount = static_cast<int>(PcKey::Space) + 1;

// The keys that fire (read on the passes that may fire); every other key steers.
constexpr std::uint16_t kFireKeys = (1u << static_cast<int>(PcKey::CapsLock)) |
                                    (1u << static_cast<int>(PcKey::Insert)) |
                                    (1u << static_cast<int>(PcKey::Space));

}  // namespace

void HeldKeys::Press(PcKey key, bool repeat) {
  bool wasHeld = (held_ | controllers_) & Bit(key);
  held_ |= Bit(key);
  if (!wasHeld) unseen_ |= Bit(key);
  if (!repeat && !wasHeld) pendingToggles_ ^= BitsOf(key).toggle;
}

void HeldKeys::Release(PcKey key) { held_ &= static_cast<std::uint16_t>(~Bit(key)); }

void HeldKeys::SetControllerKeys(std::uint16_t keys) {
  auto pressed = static_cast<std::uint16_t>(keys & ~controllers_ & ~held_);
  controllers_ = keys;
  unseen_ |= pressed;
  for (int i = 0; i < kKeyCount; ++i)
    if (pressed & (1u << i)) pendingToggles_ ^= BitsOf(static_cast<PcKey>(i)).toggle;
}

void HeldKeys::ReleaseAll() {
  held_ = 0;
  controllers_ = 0;
  unseen_ = 0;
  typingCount_ = 0;
}

bool HeldKeys::ShiftHeld() const {
  return Held() & (Bit(PcKey::LeftShift) | Bit(PcKey::RightShift));
}

void HeldKeys::Sample(Console& con, PassReads reads) {
  std::uint16_t down = held_ | controllers_ | unseen_;
  std::uint16_t seen =
      static_cast<std::uint16_t>((reads.steers ? ~kFireKeys : 0) | (reads.fires ? kFireKeys : 0));
  unseen_ &= static_cast<std::uint16_t>(~seen);
  std::uint8_t shift = 0, locks = 0;
  for (int i = 0; i < kKeyCount; ++i) {
    if (!(down & (1u << i))) continue;
    ByteBits b = BitsOf(static_cast<PcKey>(i));
    shift |= b.shift;
    locks |= b.locks;
  }
  std::uint8_t toggles = (con.ShiftState() ^ pendingToggles_) & kLockKeys;
  pendingToggles_ = 0;
  con.SetShiftState(static_cast<std::uint8_t>(toggles | shift));
  con.SetLockKeysDown(locks);
}

bool HeldKeys::TypingKeyDown(std::uint32_t physical, bool repeat) {
  for (std::size_t i = 0; i < typingCount_; ++i) {
    TypingKey& k = typing_[i];
    if (k.physical != physical) continue;
    // A press, not a repeat, of a key thought down: its release was missed (focus went
    // elsewhere meanwhile), and this is a new press.
    if (!repeat) k.muted = false;
    return !k.muted;
  }
  if (typingCount_ == typing_.size()) {
    std::copy(typing_.begin() + 1, typing_.end(), typing_.begin());
    --typingCount_;
  }
  typing_[typingCount_++] = {physical, false};
  return true;
}

void HeldKeys::TypingKeyUp(std::uint32_t physical) {
  auto end = typing_.begin() + static_cast<std::ptrdiff_t>(typingCount_);
  auto gone = std::remove_if(typing_.begin(), end,
                             [physical](const TypingKey& k) { return k.physical == physical; });
  typingCount_ = static_cast<std::size_t>(gone - typing_.begin());
}

void HeldKeys::GameEnded() {
  for (std::size_t i = 0; i < typingCount_; ++i) typing_[i].muted = true;
}

std::string LockExitLine(const LockStates& start, const LockStates& end) {
  const std::pair<bool, const char*> locks[] = {
      {start.caps && end.caps && *start.caps != *end.caps, "Caps Lock"},
      {start.num && end.num && *start.num != *end.num, "Num Lock"},
      {start.scroll && end.scroll && *start.scroll != *end.scroll, "Scroll Lock"}};
  int count = 0;
  for (const auto& [changed, name] : locks) count += changed;
  if (count == 0) return {};
  std::string names;
  int listed = 0;
  for (const auto& [changed, name] : locks) {
    if (!changed) continue;
    ++listed;
    if (listed > 1) names += listed == count ? " and " : ", ";
    names += name;
  }
  return "zorbling: the game left " + names + " switched; press " +
         (count == 1 ? "it once" : "each once") + " to put " + (count == 1 ? "it" : "them") +
         " back";
}

Key KeyFor(NamedKey key) {
  switch (key) {
    case NamedKey::Enter:
      return Key::Char(13);
    case NamedKey::Backspace:
      return Key::Char(8);
    case NamedKey::Tab:
      return Key::Char(9);
    case NamedKey::Escape:
      return Key::Char(27);
    case NamedKey::Up:
      return Key::Extended(72);
    case NamedKey::Down:
      return Key::Extended(80);
    case NamedKey::Left:
      return Key::Extended(75);
    case NamedKey::Right:
      return Key::Extended(77);
    case NamedKey::Home:
      return Key::Extended(71);
    case NamedKey::End:
      return Key::Extended(79);
    case NamedKey::PageUp:
      return Key::Extended(73);
    case NamedKey::PageDown:
      return Key::Extended(81);
    case NamedKey::Insert:
      return Key::Extended(82);
    case NamedKey::Delete:
      return Key::Extended(83);
    default:  // F1 to F10: scan codes 59 to 68
      return Key::Extended(
          static_cast<std::uint8_t>(59 + static_cast<int>(key) - static_cast<int>(NamedKey::F1)));
  }
}

namespace {

// Reads the character at utf8[i] and moves i past it; false (i past one byte) for a byte that
// starts no well-formed character.
bool NextCodePoint(std::string_view utf8, std::size_t& i, char32_t& cp) {
  auto b = static_cast<unsigned char>(utf8[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > utf8.size()) {
    ++i;
    return false;
  }
  cp = len == 1 ? b : b & (0x7F >> len);
  bool ok = true;
  for (int j = 1; j < len; ++j) {
    auto c = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(j)]);
    ok = ok && (c & 0xC0) == 0x80;
    cp = (cp << 6) | (c & 0x3F);
  }
  i += ok ? static_cast<std::size_t>(len) : 1;
  return ok;
}

// The alphabets of the scripts other than Latin that a keyboard layout types with single keys:
// Greek and Coptic, Cyrillic, Armenian, Hebrew, Arabic, the scripts of India, Thai, Georgian and
// the rest up to Greek Extended (U+0370 to U+1FFF).
bool OtherScript(char32_t cp) { return cp >= 0x370 && cp <= 0x1FFF; }

}  // namespace

void TypeText(Console& con, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    if (!NextCodePoint(utf8, i, cp)) continue;  // not UTF-8: the byte is skipped
    int byte = UnicodeToCp437(cp);
    if (byte > 0) con.Keys().Push(Key::Char(static_cast<std::uint8_t>(byte)));
  }
}

void TypeKeyText(Console& con, std::string_view utf8, char letter, bool shift) {
  std::size_t i = 0;
  char32_t cp = 0;
  if (letter >= 'a' && letter <= 'z' && !utf8.empty() && NextCodePoint(utf8, i, cp) &&
      i == utf8.size() && OtherScript(cp)) {
    con.Keys().Push(Key::Char(static_cast<std::uint8_t>(shift ? letter - 'a' + 'A' : letter)));
    return;
  }
  TypeText(con, utf8);
}

}  // namespace zorb
