#include "app/RunWindow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/PassReads.h"
#include "app/RunTerminal.h"
#include "app/SafeFile.h"
#include "app/WindowFile.h"
#include "console/ExitStatus.h"
#include "console/TextEscapes.h"
#include "platform/sdl/WindowFactory.h"

namespace zorb {

std::string NoDisplayAdvice(const std::string& problem) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
    return problem + "; use --headless or --terminal";
  return problem +
         ", and this is no terminal to play in; use --headless, or run zorbling in a "
         "terminal";
}

int RunWindow(const Options& options, Session& session) {
  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!options.window && !display) {
    std::fprintf(stderr, "zorbling: %s\n", NoDisplayAdvice().c_str());
    return kExitNoScreen;
  }
  WindowOptions wo;
  wo.fullscreen = options.fullscreen;
  wo.scale = options.scale;
  wo.vsync = options.vsync;
  wo.path = options.renderer == "gpu"   ? PicturePath::Gpu
            : options.renderer == "cpu" ? PicturePath::Cpu
                                        : PicturePath::Auto;
  // Where the window was last time, told in one line if the file cannot be used; such a file
  // (or a link there) is not the window's to replace, and the place is not saved over it.
  std::string placeFile = StateFilePath("window");
  WindowPlace place;
  std::string why, soundProblem;
  switch (placeFile.empty() ? WindowFileRead::kMissing : ReadWindowFile(placeFile, place, why)) {
    case WindowFileRead::kOk:
      wo.place = place;
      break;
    case WindowFileRead::kBad:
      std::fprintf(stderr, "zorbling: %s\n",
                   Printable("the window's place in " + placeFile + " cannot be used (" + why +
                             "); the window opens at its usual place, and its place is not saved")
                       .c_str());
      placeFile.clear();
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
      // The display's name comes from the environment, and may hold anything.
      std::fprintf(stderr, "zorbling: %s, so the game plays in this terminal\n",
                   Printable(why).c_str());
      return RunTerminal(options, session);
    }
    std::fprintf(stderr, "zorbling: %s\n", Printable(NoDisplayAdvice(why)).c_str());
    return kExitNoScreen;
  }
  window->SetKeysOnlyQuit(session.Scripted());
  window->SetPassReads([&session] { return PassReadsOf(session.game); });
  HeldOutput out, err;
  int status = Play(session, window.get(), Pacing{}.Scaled(options.speed), out.File(), err.File());
  // Said at the end, and only when it mattered: the silence when a game asked for a tone.
  bool silenced = !soundProblem.empty() && window->TonesInGame();
  std::string locks = window->LocksExitLine();
  place = window->Place();
  window.reset();
  status = WriteHeldOutput(out, err, status);
  if (silenced)
    std::fprintf(stderr, "zorbling: no sound (%s); played silently\n", soundProblem.c_str());
  if (!locks.empty()) std::fprintf(stderr, "%s\n", locks.c_str());
  if (!placeFile.empty() && !WriteWindowFile(placeFile, place, why))
    std::fprintf(
        stderr, "zorbling: %s\n",
        Printable("cannot save the window's place in " + placeFile + ": " + why).c_str());
  return status;
}

}  // namespace zorb
