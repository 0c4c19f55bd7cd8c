#include "app/RunTerminal.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/ExitStatus.h"
#include "console/sdl/SoundFactory.h"
#include "console/terminal/TerminalFactory.h"

namespace zorb {

int RunTerminal(const Options& options, Session& session) {
  TerminalOptions terminal;
  terminal.linger.first = std::chrono::milliseconds(options.keyLingerMs);
  terminal.keysOnlyQuit = session.Scripted();
  // Sound through SDL's audio alone, when there is a device. Without one the player is told
  // once the terminal has been given back, as nothing can be printed while the game has it.
  std::unique_ptr<Sound> sound;
  std::string why;
  std::unique_ptr<LiveTerminal> screen =
      OpenTerminal(STDIN_FILENO, STDOUT_FILENO, terminal, nullptr, why);
  if (!screen) {
    std::fprintf(stderr, "zorbling: cannot play in this terminal: %s\n", why.c_str());
    return kExitNoScreen;
  }
  sound = OpenSound();
  if (sound->Open()) screen->Backend().SetSink(sound.get());
  HeldOutput out, err;
  int status = Play(session, &screen->Backend(), Pacing{}.Scaled(options.speed), out.File(),
                    err.File(), [&screen](Console& con) { screen->Start(con); });
  screen->Close();
  screen->Backend().SetSink(nullptr);
  sound->Close();
  if (!out.CopyTo(stdout)) {
    std::fprintf(stderr, "zorbling: cannot write standard output: %s\n", std::strerror(errno));
    if (status == kExitOk) status = kExitWriteFailed;
  }
  err.CopyTo(stderr);
  if (!sound->Problem().empty())
    std::fprintf(stderr, "zorbling: no sound (%s); played silently\n", sound->Problem().c_str());

  if (!screen->KittyProtocol() && !terminal.keysOnlyQuit) {
    std::fprintf(stderr,
                 "zorbling: this terminal reports no key releases, so Num Lock, Scroll Lock, "
                 "Shift, Alt, Caps Lock and Insert cannot be sensed in it; the arrow keys and "
                 "Space stood in for them.\n");
  }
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
