// The size hints an X window gives its window manager, read through Xlib in a file of their
// own: Xlib's headers define macros (None, Bool, Status) that clash with other code.
#pragma once

struct SDL_Window;

namespace zorb::test {

// The smallest size the window asks for; false when it asks for none.
bool MinimumSizeHint(SDL_Window* window, int& width, int& height);

}  // namespace zorb::test
