// The window as the program uses it: opened, with its sound, and played on through the live
// backend, without SDL's headers.
#pragma once

#include <memory>
#include <string>

#include "console/LiveBackend.h"

namespace zorb {

struct WindowOptions {
  bool fullscreen = false;
  int scale = 1;  // the window starts at scale x 640 x 480
  bool vsync = true;
};

// Opens the window and SDL's sound, which sounds its tones. Null, with the reason in why, if
// no window can be opened. soundProblem says why the window plays silently (empty if it
// does not). Destroying the window closes its sound and ends SDL.
std::unique_ptr<LiveBackend> OpenWindow(const WindowOptions& options, std::string& why,
                                        std::string& soundProblem);

}  // namespace zorb
