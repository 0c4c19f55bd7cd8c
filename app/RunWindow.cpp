#include "app/RunWindow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/RunTerminal.h"
#include "console/ExitStatus.h"
#include "platform/sdl/WindowFactory.h"

namespace zorb {

int RunWindow(const Options& options, Session& session) {
  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!options.window && !display) {
    std::fprintf(stderr, "zorbling: %s\n", kNoDisplay);
    return kExitNoScreen;
  }
  WindowOptions wo;
  wo.fullscreen = options.fullscreen;
  wo.scale = options.scale;
  wo.vsync = options.vsync;
  wo.path = options.renderer == "gpu"   ? PicturePath::Gpu
            : options.renderer == "cpu" ? PicturePath::Cpu
                                        : PicturePath::Auto;
  std::string why, soundProblem;
  std::unique_ptr<LiveBackend> window = OpenWindow(wo, why, soundProblem);
  if (!window) {
    // Without a window a plain run plays in the terminal it was started from, if it has one
    // free (standard output does not carry a recording).
    bool terminal = !options.window && options.record != "-" && isatty(STDIN_FILENO) &&
                    isatty(STDOUT_FILENO) && TerminalProblem().empty();
    if (terminal) {
      std::fprintf(stderr, "zorbling: %s, so the game plays in this terminal\n", why.c_str());
      return RunTerminal(options, session);
    }
    std::fprintf(stderr, "zorbling: %s; use --headless or --terminal\n", why.c_str());
    return kExitNoScreen;
  }
  if (!soundProblem.empty())
    std::fprintf(stderr, "zorbling: no sound (%s); playing silently\n", soundProblem.c_str());
  window->SetKeysOnlyQuit(session.Scripted());
  HeldOutput out, err;
  int status = Play(session, window.get(), Pacing{}.Scaled(options.speed), out.File(), err.File());
  window.reset();
  return WriteHeldOutput(out, err, status);
}

}  // namespace zorb
