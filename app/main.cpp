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
#include "app/Signals.h"
#include "console/ExitStatus.h"
#include "headless/Script.h"

namespace {

constexpr const char* kVersion = "zorbling " ZORBLING_VERSION;

// Around the lines of the option table and the script's words (from the table of words).
constexpr const char* kHelpStart =
    "  (no option)       play in a window when a display can be opened, else in this\n"
    "                    terminal\n";
constexpr const char* kHelpEnd =
    "The keys, the script language, the files and the exit statuses: man zorbling";

int RunHeadless(zorb::SignalOwner& signals, zorb::Session& session) {
  static char buffer[1 << 16];
  // A standard output left non-blocking is waited on rather than failed.
  std::FILE* out = zorb::OpenPatientOutput(STDOUT_FILENO);
  if (!out) out = stdout;
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  // Nothing turns a signal into the end of a headless run: one that came while it started ends
  // it now, and a later one at once, with the recording put in place by Play.
  signals.ActOnHeldQuit();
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
  // The one owner of the process's signals, for the whole run: the window, the terminal and
  // the recording ask it for what they need.
  zorb::SignalOwner signals;
  // Held before any file is made, so that a signal in the first moments ends the run as a later
  // one would, and leaves no file behind.
  signals.HoldQuitSignals();
  std::string error;
  auto options = zorb::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "zorbling: %s\n%s\n", error.c_str(), zorb::kUsage);
    return zorb::kExitBadInput;
  }
  if (options->help)
    return PrintText(std::string(zorb::kUsage) + "\n\n" + kHelpStart + zorb::OptionsHelp() +
                     "Script lines: " + zorb::ScriptWordList() + "\n" + kHelpEnd + "\n");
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
  if (options->headless) return RunHeadless(signals, session);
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
