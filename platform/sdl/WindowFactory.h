// The window as the program uses it: opened, with its sound, and played on through the live
// backend, without SDL's headers.
#pragma once

#include <memory>
#include <string>

#include "platform/live/LiveBackend.h"

namespace zorb {

// How the picture reaches the screen. Auto takes the GPU's renderer when it is a real GPU and
// the CPU path (the window's own surface, only changed rows redrawn) when the only renderer is a
// software one.
enum class PicturePath { Auto, Gpu, Cpu };

struct WindowOptions {
  bool fullscreen = false;
  // The window starts at scale x 640 x 480; 0 is the largest that fits the desktop.
  int scale = 0;
  bool vsync = true;
  PicturePath path = PicturePath::Auto;
};

// Opens the window and SDL's sound, which sounds its tones. Null, with the reason in why, if
// no window can be opened. soundProblem says why the window plays silently (empty if it
// does not). Destroying the window closes its sound and ends SDL.
std::unique_ptr<LiveBackend> OpenWindow(const WindowOptions& options, std::string& why,
                                        std::string& soundProblem);

}  // namespace zorb
