/*
 * Asks SDL for the native X window, then reads its minimum size from the X server.
 */
#include "tests/platform/sdl/XHints.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>

namespace zorb::test {

bool MinimumSizeHint(SDL_Window* window, int& width, int& height) {
  SDL_SysWMinfo info;
  // SDL checks this version before filling info, so it must be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XSizeHints hints{};
  long supplied = 0;
  // Hints can exist without a minimum; only PMinSize makes those fields meaningful.
  if (!XGetWMNormalHints(info.info.x11.display, info.info.x11.window, &hints, &supplied) ||
      !(hints.flags & PMinSize))
    return false;
  width = hints.min_width;
  height = hints.min_height;
  return true;
}

}  // namespace zorb::test
