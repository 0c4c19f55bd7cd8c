// zorbling: chooses how the program is shown and runs it.
#include <cstdio>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/RunTerminal.h"
#include "app/RunWindow.h"
#include "app/Session.h"
#include "console/ExitStatus.h"

namespace {

constexpr const char* kVersion = "zorbling " ZORBLING_VERSION;

constexpr const char* kHelp =
    "  (no option)       play in a window when a display is there, else in this terminal\n"
    "  --window          play in a window (SDL chooses how it is shown)\n"
    "  --fullscreen      play in a window that fills the screen (F11 toggles)\n"
    "  --scale N         open the window at N x 640 x 480 (1 to 8; default: the\n"
    "                    largest that fits the desktop)\n"
    "  --no-vsync        present frames without waiting for the display\n"
    "  --renderer WHICH  how the window draws: gpu (SDL's renderer), cpu (only the\n"
    "                    changed rows, on the processor) or auto (default: gpu\n"
    "                    unless the only renderer is a software one)\n"
    "  --speed PERCENT   run at PERCENT of the normal pace (10 to 1000; default 100)\n"
    "  --terminal        play in this terminal\n"
    "  --key-linger MS   in a terminal without key releases, how long a key pressed\n"
    "                    once counts as held while its auto-repeat is awaited\n"
    "                    (default 700)\n"
    "  --record FILE     write the run as a script that replays it exactly\n"
    "  --replay FILE     show the run of a script in the window (or with --terminal, in\n"
    "                    this terminal) at its own pace; keys only quit\n"
    "  --headless        run without window, terminal or sound, driven by a script\n"
    "  --script FILE     the script of a headless run (- for standard input)\n"
    "  --max-steps N     give up a wait after N polls and passes (default 100000000)\n"
    "  --help            show this help\n"
    "  --version         show the version";

int RunHeadless(zorb::Session& session) {
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return zorb::Play(session, nullptr, zorb::Pacing{}, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = zorb::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "zorbling: %s\n%s\n", error.c_str(), zorb::kUsage);
    return zorb::kExitBadInput;
  }
  if (options->help) {
    std::printf("%s\n\n%s\n", zorb::kUsage, kHelp);
    return zorb::kExitOk;
  }
  if (options->version) {
    std::printf("%s\n", kVersion);
    return zorb::kExitOk;
  }
  zorb::Session session;
  int status = zorb::kExitOk;
  if (!session.Prepare(*options, error, status)) {
    std::fprintf(stderr, "zorbling: %s\n", error.c_str());
    return status;
  }
  if (options->headless) return RunHeadless(session);
  if (options->terminal) return zorb::RunTerminal(*options, session);
  if (options->window) return zorb::RunWindow(*options, session);
  if (zorb::TerminalIsTheOnlyScreen()) {
    std::fprintf(stderr, "zorbling: no display found, so the game plays in this terminal\n");
    return zorb::RunTerminal(*options, session);
  }
  return zorb::RunWindow(*options, session);
}
