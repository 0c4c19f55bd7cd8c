/*
 * Looks held keys up in one table, by bit or by name, so both directions agree.
 */
#include "console/HeldKeyNames.h"

namespace zorb {

namespace {

struct HeldKeyEntry {
  const char* name;
  std::uint8_t bit;
};

constexpr HeldKeyEntry kHeldKeyTable[] = {
    {"rshift", kRightShift}, {"lshift", kLeftShift},      {"ctrl", kCtrl},
    {"alt", kAlt},           {"scrolllock", kScrollLock}, {"numlock", kNumLock},
    {"capslock", kCapsLock}, {"insert", kInsert},
};

}  // namespace

const char* HeldKeyName(std::uint8_t bit) {
  // The whole value must match: 3, both shift keys together, finds no entry and gives nullptr.
  for (const HeldKeyEntry& k : kHeldKeyTable)
    if (k.bit == bit) return k.name;
  return nullptr;
}

std::optional<std::uint8_t> HeldKeyNamed(std::string_view name) {
  // Names must match exactly, including case.
  for (const HeldKeyEntry& k : kHeldKeyTable)
    if (name == k.name) return k.bit;
  return std::nullopt;
}

}  // namespace zorb
