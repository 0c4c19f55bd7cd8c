// SDL's keys in the PC's terms: physical keys (scancodes) that steer and fire, and keys that
// type something other than text.
//
// The lock keys as SDL 2.26 reports them. Under X11 (measured on Xvfb 21.1 with XTEST key
// events, Debian 12): Num Lock and Caps Lock give one key-down when pressed and one key-up when
// released, with no auto-repeat in between, so they work as held keys like any other; Scroll
// Lock and Insert give a key-down, auto-repeats (flagged as repeats) while held, and a key-up.
// Pressing Caps Lock and Num Lock still switches the X server's own lock state, so while Caps
// Lock is on, typed letters come in as capitals. Under Wayland (not measured here) the
// compositor passes every key's press and release on to the focused window as well, while SDL
// takes the Num Lock and Caps Lock state from the compositor's modifier events; auto-repeat
// there is made by SDL itself and flagged as such. Either way only the press and the
// release matter here: the toggles are flipped by the presses themselves (see HeldKeys).
#pragma once

#include <SDL2/SDL_scancode.h>

#include <optional>

#include "platform/live/KeyMapping.h"

namespace zorb {

// The held key a physical key is, if any: the shift, Ctrl, Alt, lock and Insert keys, and the
// stand-ins (arrows, keypad 4, 6, 8, 2, Space).
std::optional<PcKey> HeldKeyOf(SDL_Scancode scancode);

// The non-text key a physical key types, if any (Enter, Backspace, Tab, Esc, the arrows and the
// editing keys, F1 to F10). Keypad keys type nothing here: with Num Lock on they type their
// digit as text, and their arrows are held keys.
std::optional<NamedKey> NamedKeyOf(SDL_Scancode scancode);

}  // namespace zorb
