#include "app/RunWindow.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/sdl/SdlAudio.h"
#include "console/sdl/Window.h"
#include "frontend/FrontEnd.h"

namespace zorb {

int RunWindow(const Options& options) {
  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!options.window && !display) {
    std::fprintf(stderr, "zorbling: %s\n", kNoDisplay);
    return 1;
  }
  SDL_SetHint(SDL_HINT_APP_NAME, "ZORBLING");
  int status = 1;
  {
    WindowBackend window;
    WindowOptions wo;
    wo.fullscreen = options.fullscreen;
    wo.scale = options.scale;
    wo.vsync = options.vsync;
    std::string why;
    if (!window.Open(wo, why)) {
      std::fprintf(stderr, "zorbling: %s\n", kNoDisplay);
    } else {
      SdlAudio audio;
      if (!audio.Open())
        std::fprintf(stderr, "zorbling: no sound (%s); playing silently\n",
                     audio.Problem().c_str());
      window.SetSink(&audio);
      Console con(window, Pacing{}.Scaled(options.speed));
      Game game(con);
      RunProgram(game);
      window.SetSink(nullptr);
      audio.Close();
      status = con.ExitStatus();
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace zorb
