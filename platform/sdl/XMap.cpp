/*
 * Takes the Xlib display and window out of SDL's window and calls X directly, giving up first when
 * SDL is not on X.
 */
#include "platform/sdl/XMap.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace zorb {

namespace {

bool X11Of(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills info, so it must be set first.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

}  // namespace

bool AskXToMap(SDL_Window* window, bool raise) {
  Display* display = nullptr;
  Window w = 0;
  if (!X11Of(window, display, w)) return false;
  if (raise)
    XMapRaised(display, w);
  else
    XMapWindow(display, w);
  // Xlib buffers requests; unflushed, this one could sit unsent.
  XFlush(display);
  return true;
}

std::optional<bool> XMapped(SDL_Window* window) {
  Display* display = nullptr;
  Window w = 0;
  if (!X11Of(window, display, w)) return std::nullopt;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, w, &a)) return std::nullopt;
  // IsUnviewable, a window mapped inside an unmapped parent, counts as mapped too.
  return a.map_state != IsUnmapped;
}

}  // namespace zorb
