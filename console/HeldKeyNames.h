// The keys a player holds rather than types, in one table: their names in scripts and
// recordings, their bits in the keyboard bytes, and what holding them does to those bytes.
//
// Right Shift, left Shift, Ctrl and Alt set their bit of ShiftState (1, 2, 4, 8) while held.
// Scroll Lock, Num Lock, Caps Lock and Insert set their bit of LockKeysDown (16, 32, 64, 128)
// while held, and each press flips the same bit of ShiftState, which is that key's toggle.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorb {

enum HeldKeyBit : std::uint8_t {
  kRightShift = 1,
  kLeftShift = 2,
  kCtrl = 4,
  kAlt = 8,
  kScrollLock = 16,
  kNumLock = 32,
  kCapsLock = 64,
  kInsert = 128,
};

inline constexpr std::uint8_t kShiftKeys = kRightShift | kLeftShift | kCtrl | kAlt;
inline constexpr std::uint8_t kLockKeys = kScrollLock | kNumLock | kCapsLock | kInsert;

// The script name of one key's bit, or nullptr for a bit that is no single key's.
const char* HeldKeyName(std::uint8_t bit);
// The bit of the key with that name, or nothing for a name that is no key's.
std::optional<std::uint8_t> HeldKeyNamed(std::string_view name);

// The keyboard bytes: ShiftState (held shift keys and the lock toggles) and LockKeysDown.
struct KeyBytes {
  std::uint8_t shift = 0;
  std::uint8_t locks = 0;
};

// What pressing a lock key flips in ShiftState: its own bit. Shift keys flip nothing.
constexpr std::uint8_t TogglesFlippedBy(std::uint8_t pressed) { return pressed & kLockKeys; }

// The bytes after the keys `keys` go down, of which those in `down` were down already (a key
// already down is not pressed again, so its toggle stays as it is).
constexpr KeyBytes PressHeldKeys(KeyBytes b, std::uint8_t keys, std::uint8_t down) {
  std::uint8_t pressed = keys & ~down;
  b.shift = static_cast<std::uint8_t>((b.shift | (keys & kShiftKeys)) ^ TogglesFlippedBy(pressed));
  b.locks = static_cast<std::uint8_t>(b.locks | (pressed & kLockKeys));
  return b;
}

// The bytes after the keys `keys` come up: their held bits clear, the toggles stay.
constexpr KeyBytes ReleaseHeldKeys(KeyBytes b, std::uint8_t keys) {
  b.shift = static_cast<std::uint8_t>(b.shift & ~(keys & kShiftKeys));
  b.locks = static_cast<std::uint8_t>(b.locks & ~(keys & kLockKeys));
  return b;
}

}  // namespace zorb
