// SDL's keys in the PC's terms: physical keys (scancodes) that steer and fire, and keys that
// type something other than text.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <optional>

#include "console/KeyMapping.h"

namespace zorb {

// The held key a physical key is, if any: the shift, Ctrl, Alt, lock and Insert keys, and the
// stand-ins (arrows, keypad 4, 6, 8, 2, Space).
std::optional<PcKey> HeldKeyOf(SDL_Scancode scancode);

// The non-text key a physical key types, if any (Enter, Backspace, Tab, Esc, the arrows and the
// editing keys, F1 to F10). Keypad keys type nothing here: with Num Lock on they type their
// digit as text, and their arrows are held keys.
std::optional<NamedKey> NamedKeyOf(SDL_Scancode scancode);

}  // namespace zorb
