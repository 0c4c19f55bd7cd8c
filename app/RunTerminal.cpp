#include "app/RunTerminal.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ExitStatus.h"
#include "console/sdl/SdlAudio.h"
#include "console/terminal/TerminalBackend.h"

namespace zorb {

int RunTerminal(const Options& options, Session& session) {
  TerminalGuard guard;
  std::string why;
  if (!guard.Open(STDIN_FILENO, STDOUT_FILENO, why)) {
    std::fprintf(stderr, "zorbling: cannot play in this terminal: %s\n", why.c_str());
    return kExitNoScreen;
  }
  // Sound through SDL's audio alone, when there is a device. Without one the player is told
  // once the terminal has been given back, as nothing can be printed while the game has it.
  SdlAudio audio;
  TerminalOptions terminal;
  terminal.linger.first = std::chrono::milliseconds(options.keyLingerMs);
  terminal.keysOnlyQuit = session.Scripted();
  TerminalBackend backend(guard, terminal, audio.Open() ? &audio : nullptr);
  HeldOutput out, err;
  int status = Play(session, &backend, Pacing{}.Scaled(options.speed), out.File(), err.File(),
                    [&backend](Console& con) { backend.Start(con); });
  guard.Close();
  audio.Close();
  if (!out.CopyTo(stdout)) {
    std::fprintf(stderr, "zorbling: cannot write standard output: %s\n", std::strerror(errno));
    if (status == kExitOk) status = kExitWriteFailed;
  }
  err.CopyTo(stderr);
  if (!audio.Problem().empty())
    std::fprintf(stderr, "zorbling: no sound (%s); played silently\n", audio.Problem().c_str());

  if (!backend.KittyProtocol() && !terminal.keysOnlyQuit) {
    std::fprintf(stderr,
                 "zorbling: this terminal reports no key releases, so Num Lock, Scroll Lock, "
                 "Shift, Alt, Caps Lock and Insert cannot be sensed in it; the arrow keys and "
                 "Space stood in for them.\n");
  }
  SDL_Quit();
  return status;
}

bool TerminalIsTheOnlyScreen() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return !set("DISPLAY") && !set("WAYLAND_DISPLAY") && isatty(STDIN_FILENO) &&
         isatty(STDOUT_FILENO);
}

}  // namespace zorb
