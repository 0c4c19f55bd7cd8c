// The window as the program uses it: opened, with its sound, and played on through the live
// backend, without SDL's headers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/live/LiveBackend.h"

namespace zorb {

// How the picture reaches the screen. Auto takes the GPU's renderer when it is a real GPU and
// the CPU path (the window's own surface, only changed rows redrawn) when the only renderer is a
// software one.
enum class PicturePath { Auto, Gpu, Cpu };

// Where the window is: the position and size of its inside (without the window manager's
// frame) when it is not fullscreen, and whether it is fullscreen.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool fullscreen = false;
  bool operator==(const WindowPlace&) const = default;
};

struct WindowOptions {
  bool fullscreen = false;
  // The window starts at scale x 640 x 480; 0 is the largest that fits the desktop.
  int scale = 0;
  bool vsync = true;
  PicturePath path = PicturePath::Auto;
  // Where the window was when the program last ended: used when it still lies on a connected
  // screen and neither scale nor fullscreen is asked for (fullscreen keeps its windowed place
  // for F11).
  std::optional<WindowPlace> place;
  // Whether a driver that shows nothing (SDL's dummy or offscreen one), when SDL_VIDEODRIVER
  // asks for it, is taken: then with one line that says the game runs unseen. Off, such a
  // driver is a display that cannot be opened (a plain run asks for a window only if it can be
  // seen).
  bool unseenAllowed = true;
};

// A window played on through the live backend.
class LiveWindow : public LiveBackend {
 public:
  using LiveBackend::LiveBackend;
  // Where the window is now (its windowed place while fullscreen), to be remembered.
  virtual WindowPlace Place() const = 0;
  // What to tell when the window is on a driver that shows nothing (WindowOptions'
  // unseenAllowed), "" when it is seen.
  virtual std::string UnseenNote() const = 0;
};

// Opens the window and SDL's sound, which sounds its tones. Null, with the reason in why, if
// no window can be opened. soundProblem says why the window plays silently (empty if it
// does not). Destroying the window closes its sound and ends SDL.
std::unique_ptr<LiveWindow> OpenWindow(const WindowOptions& options, std::string& why,
                                       std::string& soundProblem);

}  // namespace zorb
