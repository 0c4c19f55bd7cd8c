#include "app/RunTerminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/PassReads.h"
#include "app/WatchedReplay.h"
#include "console/ExitStatus.h"
#include "platform/live/WrapText.h"
#include "platform/sdl/SoundFactory.h"
#include "platform/terminal/TerminalFactory.h"

namespace zorb {

namespace {

// Prints text to standard error as lines no wider than the terminal.
void Tell(const std::string& text) {
  winsize ws{};
  int width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  for (const std::string& line : WrapText(text, width - 1))
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

std::string TerminalProblem() {
  const char* term = std::getenv("TERM");
  if (!term || !*term) return "TERM is not set, so the terminal's kind is unknown";
  if (std::string(term) == "dumb")
    return "TERM is dumb: such a terminal cannot place text or show colours";
  return {};
}

int RunTerminal(const Options& options, Session& session) {
  if (std::string problem = TerminalProblem(); !problem.empty()) {
    std::fprintf(stderr, "zorbling: cannot play in this terminal: %s\n", problem.c_str());
    return kExitNoScreen;
  }
  TerminalOptions terminal;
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
  LiveBackend& backend = screen->Backend();
  if (sound->Open()) backend.SetSink(sound.get());
  backend.SetPassReads([&session] { return PassReadsOf(session.game); });
  HeldOutput out, err;
  int status = PlayLive(session, screen->Backend(), Pacing{}.Scaled(options.speed), out, err,
                        ReplayEndHold(options), [&screen](Console& con) { screen->Start(con); });
  screen->Close();
  screen->Backend().SetSink(nullptr);
  sound->Close();
  status = WriteHeldOutput(out, err, status);
  // Said only when it mattered: a game asked for a tone, a game was played.
  if (!sound->Problem().empty() && backend.TonesInGame())
    Tell("zorbling: no sound (" + sound->Problem() + "); played silently");
  if (!screen->KittyProtocol() && !terminal.keysOnlyQuit && backend.GamePlayed())
    Tell(
        "zorbling: this terminal sent no key releases, so only the arrows, Space and Insert "
        "worked.");
  if (std::string locks = backend.LocksExitLine(); !locks.empty()) Tell(locks);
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
