#include "app/RunWindow.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
    std::fprintf(stderr, "zorbling: %s\nzorbling: SDL: %s\n", kNoDisplay, why.c_str());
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
