#include "app/RunTerminal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/terminal/TerminalBackend.h"
#include "frontend/FrontEnd.h"

namespace zorb {

int RunTerminal(const Options& options) {
  TerminalGuard guard;
  std::string why;
  if (!guard.Open(STDIN_FILENO, STDOUT_FILENO, why)) {
    std::fprintf(stderr, "zorbling: cannot play in this terminal: %s\n", why.c_str());
    return 1;
  }
  TerminalOptions terminal;
  terminal.linger.first = std::chrono::milliseconds(options.keyLingerMs);
  TerminalBackend backend(guard, terminal);
  Console con(backend);
  Game game(con);
  backend.Start(con);
  if (!con.Stopped()) RunProgram(game);
  guard.Close();

  if (!backend.KittyProtocol()) {
    std::fprintf(stderr,
                 "zorbling: this terminal reports no key releases, so Num Lock, Scroll Lock, "
                 "Shift, Alt, Caps Lock and Insert cannot be sensed in it; the arrow keys and "
                 "Space stood in for them.\n");
  }
  return con.ExitStatus();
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
