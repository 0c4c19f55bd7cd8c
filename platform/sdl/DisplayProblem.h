// Why no display could be opened, in words that name the displays the environment points to
// (WAYLAND_DISPLAY, DISPLAY) and what stood in the way of each.
#pragma once

#include <string>
#include <string_view>

namespace zorb {

// For example "cannot open the X display :57 (/tmp/.X11-unix/X57: No such file or
// directory)", or "no display found (SDL: ...)" when the environment names none. A display
// whose socket takes connections is said to have been refused by SDL, with sdlWhy. With
// SDL_VIDEODRIVER set, only the displays of the drivers it names are looked at (x11: DISPLAY;
// wayland: WAYLAND_DISPLAY, wayland-0 when unset), and the line says that it asked for them;
// a driver of neither is said not to start.
std::string DisplayProblem(std::string_view sdlWhy);

// The socket a display name stands for: the X server's for DISPLAY (":57", "unix:57.0"; empty
// for a display on another host) or the compositor's for WAYLAND_DISPLAY (an absolute path, or
// one under runtimeDir).
std::string XSocketPath(std::string_view display);
std::string WaylandSocketPath(std::string_view display, std::string_view runtimeDir);

}  // namespace zorb
