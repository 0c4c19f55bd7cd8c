#include "app/RunWindow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/RunTerminal.h"
#include "app/SafeFile.h"
#include "app/WindowFile.h"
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
  // Where the window was last time, told in one line if the file cannot be used.
  std::string placeFile = StateFilePath("window");
  WindowPlace place;
  std::string why, soundProblem;
  switch (placeFile.empty() ? WindowFileRead::kMissing : ReadWindowFile(placeFile, place, why)) {
    case WindowFileRead::kOk:
      wo.place = place;
      break;
    case WindowFileRead::kBad:
      std::fprintf(stderr,
                   "zorbling: the window's place in %s cannot be used (%s); the window opens at "
                   "its usual place\n",
                   placeFile.c_str(), why.c_str());
      why.clear();
      break;
    case WindowFileRead::kMissing:
      break;
  }
  std::unique_ptr<LiveWindow> window = OpenWindow(wo, why, soundProblem);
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
  place = window->Place();
  window.reset();
  status = WriteHeldOutput(out, err, status);
  if (!placeFile.empty() && !WriteWindowFile(placeFile, place, why))
    std::fprintf(stderr, "zorbling: cannot save the window's place in %s: %s\n", placeFile.c_str(),
                 why.c_str());
  return status;
}

}  // namespace zorb
