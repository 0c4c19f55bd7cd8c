// The state of the player's lock keys as the window's system tells it.
#pragma once

#include <SDL2/SDL.h>

#include <optional>

#include "platform/live/KeyMapping.h"

namespace zorb {

// Under X, the keyboard's indicators named Caps Lock, Num Lock and Scroll Lock, whatever window
// has the focus (an indicator the keymap does not have is not known); nothing when the window
// is not on X.
std::optional<LockStates> XLockStates(SDL_Window* window);

// SDL's modifier state, for Caps Lock and Num Lock: SDL takes it from the window system while
// the window has the keyboard's focus (on X when the focus comes, under Wayland from the
// compositor's modifier events).
LockStates SdlLockStates();

}  // namespace zorb
