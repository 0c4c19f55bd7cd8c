#include "platform/live/KeyMapping.h"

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

}  // namespace

void HeldKeys::Press(PcKey key, bool repeat) {
  bool wasHeld = (held_ | controllers_) & Bit(key);
  held_ |= Bit(key);
  latch_ |= Bit(key);
  if (!repeat && !wasHeld) pendingToggles_ ^= BitsOf(key).toggle;
}

void HeldKeys::Release(PcKey key) { held_ &= static_cast<std::uint16_t>(~Bit(key)); }

void HeldKeys::Tap(PcKey key) {
  if (!((held_ | taps_) & Bit(key))) pendingToggles_ ^= BitsOf(key).toggle;
  taps_ |= Bit(key);
}

void HeldKeys::SetControllerKeys(std::uint16_t keys) {
  auto pressed = static_cast<std::uint16_t>(keys & ~controllers_ & ~held_);
  controllers_ = keys;
  latch_ |= pressed;
  for (int i = 0; i < kKeyCount; ++i)
    if (pressed & (1u << i)) pendingToggles_ ^= BitsOf(static_cast<PcKey>(i)).toggle;
}

void HeldKeys::ReleaseAll() {
  held_ = 0;
  controllers_ = 0;
  latch_ = 0;
  taps_ = 0;
}

void HeldKeys::Sample(Console& con, bool steers) {
  std::uint16_t down = held_ | controllers_ | latch_ | taps_;
  latch_ = 0;
  if (steers) taps_ = 0;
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

void TypeText(Console& con, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > utf8.size()) {
      ++i;  // not UTF-8: skip the byte
      continue;
    }
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int j = 1; j < len; ++j) {
      auto c = static_cast<unsigned char>(utf8[i + j]);
      ok = ok && (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    i += ok ? len : 1;
    if (!ok) continue;
    int byte = UnicodeToCp437(cp);
    if (byte > 0) con.Keys().Push(Key::Char(static_cast<std::uint8_t>(byte)));
  }
}

}  // namespace zorb
