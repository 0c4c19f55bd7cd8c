// zorbling: chooses how the program is shown and runs it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/RunTerminal.h"
#include "app/RunWindow.h"
#include "console/Recorder.h"
#include "console/headless/ScriptRunner.h"
#include "console/sdl/Png.h"
#include "frontend/FrontEnd.h"
#include "game/StateReport.h"

namespace {

constexpr const char* kVersion = "zorbling 0.1.0";

int Fail(const std::string& message, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "zorbling: %s\n", message.c_str());
  return status;
}

bool ReadAll(const std::string& path, std::string& text, std::string& why) {
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
      why = "cannot read standard input";
      return false;
    }
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    why = "cannot read " + path;
    return false;
  }
  text = ss.str();
  return true;
}

// The file a run is recorded into: opened before play starts, so that a file that cannot be
// written is reported at once.
struct RecordFile {
  std::FILE* file = nullptr;
  bool Open(const std::string& path, std::string& why) {
    if (path.empty()) return true;
    file = std::fopen(path.c_str(), "w");
    if (!file) why = "cannot write " + path + ": " + std::strerror(errno);
    return file != nullptr;
  }
  ~RecordFile() {
    if (file) std::fclose(file);
  }
};

int RunHeadless(const zorb::Options& o) {
  std::string text, why;
  if (!ReadAll(o.script, text, why)) return Fail("script line 0: " + why, 2);
  zorb::ScriptError error;
  auto script = zorb::ParseScript(text, error);
  if (!script)
    return Fail("script line " + std::to_string(error.lineNumber) + ": " + error.message, 2);

  RecordFile record;
  if (!record.Open(o.record, why)) return Fail(why, 2);

  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  zorb::ScriptRunner runner(std::move(*script), stdout, o.maxSteps);
  std::unique_ptr<zorb::Recorder> recorder;
  zorb::Backend* backend = &runner;
  zorb::Game* gameRef = nullptr;
  auto state = [&gameRef] { return zorb::StateJson(*gameRef); };
  if (record.file) {
    recorder = std::make_unique<zorb::Recorder>(runner, record.file, state);
    backend = recorder.get();
  }
  zorb::Console con(*backend);
  zorb::Game game(con);
  gameRef = &game;
  runner.SetStateReporter(state);
  runner.SetScreenshotWriter([](const zorb::Console& c, const std::string& path, std::string& e) {
    return zorb::WritePng(path, zorb::Screenshot(c.Screen().Bytes()), e);
  });
  runner.Start(con);
  if (!con.Stopped()) zorb::RunProgram(game);
  if (recorder) recorder->Finish(con);
  std::fflush(stdout);
  return con.ExitStatus();
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = zorb::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "zorbling: %s\n%s\n", error.c_str(), zorb::kUsage);
    return 2;
  }
  if (options->help) {
    std::printf("%s\n\n%s\n", zorb::kUsage,
                "  (no option)       play in a window when a display is there\n"
                "  --window          play in a window (SDL chooses how it is shown)\n"
                "  --fullscreen      play in a window that fills the screen (F11 toggles)\n"
                "  --scale N         open the window at N x 640 x 480 (1 to 8; default 1)\n"
                "  --speed PERCENT   run at PERCENT of the normal pace (10 to 1000; default 100)\n"
                "  --no-vsync        present frames without waiting for the display\n"
                "  --terminal        play in this terminal\n"
                "  --key-linger MS   in a terminal without key releases, how long a key pressed\n"
                "                    once counts as held while its auto-repeat is awaited\n"
                "                    (default 700)\n"
                "  --headless        run without window, terminal or sound, driven by a script\n"
                "  --script FILE     the script of a headless run (- for standard input)\n"
                "  --max-steps N     give up a wait after N polls and passes (default 100000000)\n"
                "  --record FILE     write the run as a script that replays it exactly\n"
                "  --help            show this help\n"
                "  --version         show the version");
    return 0;
  }
  if (options->version) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  if (options->headless) return RunHeadless(*options);
  if (options->terminal) return zorb::RunTerminal(*options);
  if (options->window) return zorb::RunWindow(*options);
  if (zorb::TerminalIsTheOnlyScreen()) {
    std::fprintf(stderr, "zorbling: no display found, so the game plays in this terminal\n");
    return zorb::RunTerminal(*options);
  }
  return zorb::RunWindow(*options);
}
