// What an X window tells its window manager and where the X server has it, read through Xlib
// in a file of their own: Xlib's headers define macros (None, Bool, Status) that clash with
// other code.
#pragma once

#include <string>

struct SDL_Window;

namespace zorb::test {

// Locks or unlocks Caps Lock and Num Lock of the display's keyboard, as another client would
// (Num Lock: the modifier the keymap binds Num_Lock to); false when it cannot.
bool LockKeyboard(const std::string& display, bool caps, bool num);

// The smallest size the window asks for; false when it asks for none.
bool MinimumSizeHint(SDL_Window* window, int& width, int& height);

// Where the X server has the window's inside now, in the root window's coordinates, and its
// size; false when it cannot be asked.
struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const XGeometry&) const = default;
};
bool InsideGeometry(SDL_Window* window, XGeometry& inside);

// The frame the window manager has put round the window (_NET_FRAME_EXTENTS); false while it
// has said none.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
bool WindowFrame(SDL_Window* window, FrameExtents& frame);

// Whether a window manager that follows the desktop hints runs on the display
// (_NET_SUPPORTING_WM_CHECK on the root window names a window that names itself) and has taken
// the root window's requests to map and place windows.
bool WindowManagerRuns(const std::string& display);

// Whether the X server has the window mapped now (framed or not); false when it cannot be asked.
bool Mapped(SDL_Window* window);

// A window manager of the simplest kind, in a process of its own: it takes the root window's
// requests to map and place windows, places them as asked, and maps a window at the answer-th
// request to map it and not before (0: never), as a manager does that holds a request
// unanswered (openbox, when it comes while it is still starting). Its process id once it holds
// the requests, or -1.
int StartTardyManager(const std::string& display, int answer);

}  // namespace zorb::test
