// zorbling: chooses how the program is shown and runs it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/PatientOutput.h"
#include "app/RunTerminal.h"
#include "app/RunWindow.h"
#include "app/Session.h"
#include "console/ExitStatus.h"

namespace {

constexpr const char* kVersion = "zorbling " ZORBLING_VERSION;

constexpr const char* kHelp =
    "  (no option)       play in a window when a display can be opened, else in this\n"
    "                    terminal\n"
    "  --window          play in a window (SDL chooses how it is shown)\n"
    "  --fullscreen      play in a window that fills the screen (F11 toggles)\n"
    "  --scale N         open the window at N x 640 x 480 (1 to 8; default: where it\n"
    "                    was last, or the largest that fits the desktop with its frame)\n"
    "  --no-vsync        present frames without waiting for the display\n"
    "  --renderer WHICH  how the window draws: gpu (SDL's renderer), cpu (only the\n"
    "                    changed rows, on the processor) or auto (default: gpu\n"
    "                    unless the only renderer is a software one)\n"
    "  --speed PERCENT   run at PERCENT of the normal pace (10 to 1000; default 100)\n"
    "  --terminal        play in this terminal\n"
    "  --record FILE     write the run as a script that replays it exactly (renamed\n"
    "                    into place at the end; - for standard output in a window)\n"
    "  --replay FILE     show the run of a script in the window (or with --terminal, in\n"
    "                    this terminal) at its own pace; the game's keys do nothing,\n"
    "                    Ctrl+C quits; with --headless, check it at once (the way to\n"
    "                    check a recording from someone else: it writes no files)\n"
    "  --scores FILE     keep the high-score table in FILE (default in a window or a\n"
    "                    terminal: $XDG_STATE_HOME/zorbling/high-scores, or\n"
    "                    ~/.local/state/zorbling/high-scores; headless runs,\n"
    "                    recordings and replays keep it in memory)\n"
    "  --no-scores       keep the high-score table in memory only\n"
    "  --headless        run without window, terminal or sound, driven by a script\n"
    "  --script FILE     the script of a headless run; - (standard input), a pipe or\n"
    "                    a FIFO is carried out line by line as it arrives\n"
    "  --max-steps N     give up a wait after N polls and passes (default 100000000)\n"
    "  -h, --help        show this help\n"
    "  --version         show the version\n"
    "Script lines: clock, type, hold, release, wait, dump, state, tones, screenshot, expect\n"
    "The keys, the script language, the files and the exit statuses: man zorbling";

int RunHeadless(zorb::Session& session) {
  static char buffer[1 << 16];
  // A standard output left non-blocking is waited on rather than failed.
  std::FILE* out = zorb::OpenPatientOutput(STDOUT_FILENO);
  if (!out) out = stdout;
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  // Nothing turns a signal into the end of a headless run, so a recording in progress is put
  // in place, complete up to its last line, by the signal itself.
  session.recordFile.RenameOnQuitSignals();
  int status = zorb::Play(session, nullptr, zorb::Pacing{}, out, stderr);
  if (out != stdout) std::fclose(out);
  return status;
}

// A standard descriptor that is closed is taken by /dev/null opened the wrong way round, so
// that no file the program opens can take its number, and using it fails with a message.
void ReserveStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int got = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (got != fd && got >= 0) close(got);
  }
}

// Text printed by --help and --version, checked like all output.
int PrintText(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zorbling: cannot write standard output: %s\n", std::strerror(errno));
    return zorb::kExitWriteFailed;
  }
  return zorb::kExitOk;
}

int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  ReserveStandardDescriptors();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zorbling: out of memory\n");
    return zorb::kExitBadInput;
  }
}

namespace {

int Run(int argc, char** argv) {
  std::string error;
  auto options = zorb::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "zorbling: %s\n%s\n", error.c_str(), zorb::kUsage);
    return zorb::kExitBadInput;
  }
  if (options->help) return PrintText(std::string(zorb::kUsage) + "\n\n" + kHelp + "\n");
  if (options->version) return PrintText(std::string(kVersion) + "\n");
  bool inTerminal = options->terminal ||
                    (!options->headless && !options->window && zorb::TerminalIsTheOnlyScreen());
  if (options->record == "-" && inTerminal) {
    std::fprintf(stderr,
                 "zorbling: --record - writes to standard output, which this run uses "
                 "already\n%s\n",
                 zorb::kUsage);
    return zorb::kExitBadInput;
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
    if (std::string problem = zorb::TerminalProblem(); !problem.empty()) {
      std::fprintf(stderr, "zorbling: no display found, and %s\n", problem.c_str());
      return zorb::kExitNoScreen;
    }
    std::fprintf(stderr, "zorbling: no display found, so the game plays in this terminal\n");
    return zorb::RunTerminal(*options, session);
  }
  return zorb::RunWindow(*options, session);
}

}  // namespace
