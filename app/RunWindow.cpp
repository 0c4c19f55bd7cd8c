#include "app/RunWindow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/PassReads.h"
#include "app/RunTerminal.h"
#include "app/SafeFile.h"
#include "app/WatchedReplay.h"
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

namespace {

WindowOptions WindowOptionsOf(const Options& options) {
  WindowOptions wo;
  wo.fullscreen = options.fullscreen;
  wo.scale = options.scale;
  wo.vsync = options.vsync;
  wo.path = options.renderer == "gpu"   ? PicturePath::Gpu
            : options.renderer == "cpu" ? PicturePath::Cpu
                                        : PicturePath::Auto;
  return wo;
}

// Where the window was last time, from placeFile (if there is one); told in one line if the
// file cannot be used, and then the window opens at its usual place. Such a file (or a link
// there) is not the window's to replace: placeFile is cleared, so that the place is not saved.
std::optional<WindowPlace> LastPlace(std::string& placeFile) {
  if (placeFile.empty()) return std::nullopt;
  WindowPlace place;
  std::string why;
  switch (ReadWindowFile(placeFile, place, why)) {
    case WindowFileRead::kOk:
      return place;
    case WindowFileRead::kBad:
      std::fprintf(stderr, "zorbling: %s\n",
                   Printable("the window's place in " + placeFile + " cannot be used (" + why +
                             "); the window opens at its usual place, and its place is not saved")
                       .c_str());
      placeFile.clear();
      return std::nullopt;
    case WindowFileRead::kMissing:
      return std::nullopt;
  }
  return std::nullopt;
}

// No window could be opened (why says so): a plain run plays in the terminal it was started
// from, if it has one free (standard output does not carry a recording); else the run ends.
int RunWithoutWindow(const Options& options, Session& session, const std::string& why) {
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

// What the window leaves to be told and kept once it is closed.
struct WindowEnd {
  bool silenced = false;  // a game asked for a tone, and there was no sound
  std::string locks;      // the line about the lock keys left switched, if any
  WindowPlace place;      // where the window was
};

// Plays the session in the window, then closes it; the output of the run is held until then.
int PlayInWindow(const Options& options, Session& session, std::unique_ptr<LiveWindow> window,
                 const std::string& soundProblem, WindowEnd& end) {
  window->SetKeysOnlyQuit(session.Scripted());
  window->SetPassReads([&session] { return PassReadsOf(session.game); });
  HeldOutput out, err;
  int status =
      PlayLive(session, *window, Pacing{}.Scaled(options.speed), out, err, ReplayEndHold(options));
  // Said at the end, and only when it mattered: the silence when a game asked for a tone.
  end.silenced = !soundProblem.empty() && window->TonesInGame();
  end.locks = window->LocksExitLine();
  end.place = window->Place();
  window.reset();
  return WriteHeldOutput(out, err, status);
}

}  // namespace

int RunWindow(const Options& options, Session& session) {
  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!options.window && !display) {
    std::fprintf(stderr, "zorbling: %s\n", NoDisplayAdvice().c_str());
    return kExitNoScreen;
  }
  WindowOptions wo = WindowOptionsOf(options);
  // Only a window asked for by name may be one that nobody sees.
  wo.unseenAllowed = options.window;
  std::string placeFile = StateFilePath("window");
  wo.place = LastPlace(placeFile);
  std::string why, soundProblem;
  std::unique_ptr<LiveWindow> window = OpenWindow(wo, why, soundProblem);
  if (!window) return RunWithoutWindow(options, session, why);
  if (std::string unseen = window->UnseenNote(); !unseen.empty())
    std::fprintf(stderr, "zorbling: %s\n", unseen.c_str());
  WindowEnd end;
  int status = PlayInWindow(options, session, std::move(window), soundProblem, end);
  if (end.silenced)
    std::fprintf(stderr, "zorbling: no sound (%s); played silently\n", soundProblem.c_str());
  if (!end.locks.empty()) std::fprintf(stderr, "%s\n", end.locks.c_str());
  if (!placeFile.empty() && !WriteWindowFile(placeFile, end.place, why))
    std::fprintf(stderr, "zorbling: %s\n",
                 Printable("cannot save the window's place in " + placeFile + ": " + why).c_str());
  return status;
}

}  // namespace zorb
