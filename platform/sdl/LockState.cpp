/*
 * Reads the lock keys in two ways, from the X server's named keyboard indicators or from SDL's
 * modifier state, both given as LockStates.
 */
#include "platform/sdl/LockState.h"

#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>

namespace zorb {

std::optional<LockStates> XLockStates(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo checks this version and fails without it, so it is set first.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return std::nullopt;
  Display* display = info.info.x11.display;
  auto indicator = [display](const char* name) -> std::optional<bool> {
    // Only an indicator the server knows by that name; none is made.
    Atom atom = XInternAtom(display, name, True);
    Bool on = False;
    if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
      return std::nullopt;
    return on != False;
  };
  LockStates s;
  s.caps = indicator("Caps Lock");
  s.num = indicator("Num Lock");
  s.scroll = indicator("Scroll Lock");
  return s;
}

LockStates SdlLockStates() {
  const SDL_Keymod mod = SDL_GetModState();
  // Scroll Lock is not set here and keeps the initial value LockStates gives it.
  LockStates s;
  s.caps = (mod & KMOD_CAPS) != 0;
  s.num = (mod & KMOD_NUM) != 0;
  return s;
}

}  // namespace zorb
