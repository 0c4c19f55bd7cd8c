#include "app/RunWindow.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/PassReads.h"
#include "console/ExitStatus.h"
#include "platform/sdl/WindowFactory.h"

namespace zorb {

std::string NoDisplayAdvice() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
    return "no display found; use --headless or --terminal";
  return "no display found, and this is no terminal to play in; use --headless, or run "
         "zorbling in a terminal";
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
  std::string why, soundProblem;
  std::unique_ptr<LiveBackend> window = OpenWindow(wo, why, soundProblem);
  if (!window) {
    std::fprintf(stderr, "zorbling: %s\nzorbling: SDL: %s\n", NoDisplayAdvice().c_str(),
                 why.c_str());
    return kExitNoScreen;
  }
  window->SetKeysOnlyQuit(session.Scripted());
  window->SetPassReads([&session] { return PassReadsOf(session.game); });
  HeldOutput out, err;
  int status = Play(session, window.get(), Pacing{}.Scaled(options.speed), out.File(), err.File());
  // Said at the end, and only when it mattered: the silence when a game asked for a tone.
  bool silenced = !soundProblem.empty() && window->TonesInGame();
  std::string locks = window->LocksExitLine();
  window.reset();
  status = WriteHeldOutput(out, err, status);
  if (silenced)
    std::fprintf(stderr, "zorbling: no sound (%s); played silently\n", soundProblem.c_str());
  if (!locks.empty()) std::fprintf(stderr, "%s\n", locks.c_str());
  return status;
}

}  // namespace zorb
