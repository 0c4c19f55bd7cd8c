#include "app/RunWindow.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ExitStatus.h"
#include "console/sdl/SdlAudio.h"
#include "console/sdl/Window.h"

namespace zorb {

int RunWindow(const Options& options, Session& session) {
  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!options.window && !display) {
    std::fprintf(stderr, "zorbling: %s\n", kNoDisplay);
    return kExitNoScreen;
  }
  SDL_SetHint(SDL_HINT_APP_NAME, "ZORBLING");
  int status = kExitNoScreen;
  {
    WindowBackend window;
    WindowOptions wo;
    wo.fullscreen = options.fullscreen;
    wo.scale = options.scale;
    wo.vsync = options.vsync;
    std::string why;
    if (!window.Open(wo, why)) {
      std::fprintf(stderr, "zorbling: %s\nzorbling: SDL: %s\n", kNoDisplay, why.c_str());
    } else {
      SdlAudio audio;
      if (!audio.Open())
        std::fprintf(stderr, "zorbling: no sound (%s); playing silently\n",
                     audio.Problem().c_str());
      window.SetSink(&audio);
      window.SetKeysOnlyQuit(session.Scripted());
      HeldOutput out, err;
      status = Play(session, &window, Pacing{}.Scaled(options.speed), out.File(), err.File());
      window.SetSink(nullptr);
      audio.Close();
      if (!out.CopyTo(stdout)) {
        std::fprintf(stderr, "zorbling: cannot write standard output: %s\n", std::strerror(errno));
        if (status == kExitOk) status = kExitWriteFailed;
      }
      err.CopyTo(stderr);
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace zorb
