// The program as a whole: choosing the window, quitting it, and screenshots of headless runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/Png.h"

namespace zorb {
namespace {

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Whether process pid has a handler for sig (its status in /proc lists the signals it catches).
bool Catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (sig - 1)) & 1;
  }
  return false;
}

// Runs the program with args and the environment changed by env ("NAME=value" sets, "NAME"
// alone unsets). With a signal, sends it once the program has started and catches it.
Outcome RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   int signal = 0) {
  std::string base = ::testing::TempDir() + "zorbling-run-" + std::to_string(getpid());
  std::string outPath = base + ".out", errPath = base + ".err";
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) {
      auto eq = e.find('=');
      if (eq == std::string::npos)
        unsetenv(e.c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(ZORBLING_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ZORBLING_PROGRAM, argv.data());
    _exit(127);
  }
  if (signal) {
    for (int i = 0; i < 2000 && !Catches(pid, signal); ++i) usleep(5000);
    kill(pid, signal);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  Outcome o;
  o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  o.out = Slurp(outPath);
  o.err = Slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return o;
}

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

// An X display that certainly has no server now, from :59 up: neither its socket nor the
// abstract socket of the same name (which X servers on Linux listen on too) is there.
std::string AbsentXDisplay() {
  std::ifstream in("/proc/net/unix");
  std::stringstream table;
  table << in.rdbuf();
  for (int n = 59;; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (!std::filesystem::exists(socket) &&
        table.str().find("@" + socket + "\n") == std::string::npos)
      return ":" + std::to_string(n);
  }
}

// Without a display and without a terminal to play in (standard output to a file): one line,
// naming the display tried and why it failed, and what would work; status 1.
TEST(Program, WithoutADisplayOrATerminalItSaysSoInOneLineAndEndsWithStatusOne) {
  const std::string kNoTerminal =
      ", and this is no terminal to play in; use --headless, or run zorbling in a terminal\n";
  const std::string absent = AbsentXDisplay();
  struct Case {
    std::vector<std::string> args, env;
    std::string line;  // the start of the line
  };
  const Case cases[] = {
      {{}, kNoDisplay, "zorbling: no display found" + kNoTerminal},
      {{"--window"},
       kNoDisplay,
       "zorbling: no display found (SDL: only its offscreen video driver works)" + kNoTerminal},
      {{},
       {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DISPLAY=" + absent},
       "zorbling: cannot open the X display " + absent + " (/tmp/.X11-unix/X" + absent.substr(1) +
           ": "},
      // SDL's driver that shows nothing is no window for a plain run; a driver asked for is
      // the one blamed, not a display it does not use.
      {{},
       {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER=dummy", "DISPLAY=" + absent},
       "zorbling: SDL_VIDEODRIVER asks for SDL's dummy video driver, which shows no window" +
           kNoTerminal},
      {{"--window"},
       {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER=wayland", "XDG_RUNTIME_DIR=/nonexistent",
        "DISPLAY=" + absent},
       "zorbling: cannot open the Wayland display wayland-0 (/nonexistent/wayland-0: No such "
       "file or directory), which SDL_VIDEODRIVER=wayland asks for" +
           kNoTerminal},
      {{"--window"},
       {"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY=zorbling-no-compositor",
        "XDG_RUNTIME_DIR=/nonexistent"},
       "zorbling: cannot open the Wayland display zorbling-no-compositor "
       "(/nonexistent/zorbling-no-compositor: No such file or directory)" +
           kNoTerminal},
  };
  for (const Case& c : cases) {
    Outcome o = RunProgram(c.args, c.env);
    SCOPED_TRACE(o.err);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind(c.line, 0), 0u);
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_EQ(o.out, "");
  }
}

// A plain run started from a terminal, with a display that cannot be opened, plays in the
// terminal after one line that names the display and why.
TEST(Program, AnUnreachableDisplayFallsBackToTheTerminalWithOneLine) {
  const std::string absent = AbsentXDisplay();
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    login_tty(slave);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", absent.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(ZORBLING_PROGRAM, ZORBLING_PROGRAM, "--no-scores", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string out;
  bool answered = false, quit = false;
  int status = -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 20);
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, n);
    // The terminal asks whether it speaks the keyboard protocol: no (a plain device report).
    if (!answered && out.find("\x1b[c") != std::string::npos) {
      answered = write(master, "\x1b[?62;22c", 10) == 10;
    }
    // Once the notice screen is drawn, Ctrl+C quits.
    if (answered && !quit && out.find("\x1b[?1049h") != std::string::npos) {
      usleep(200000);
      quit = write(master, "\x03", 1) == 1;
    }
    int ws2 = 0;
    if (waitpid(pid, &ws2, WNOHANG) == pid) {
      status = WIFEXITED(ws2) ? WEXITSTATUS(ws2) : 128 + WTERMSIG(ws2);
      break;
    }
  }
  if (status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(master);
  SCOPED_TRACE(out);
  EXPECT_TRUE(quit);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.rfind("zorbling: cannot open the X display " + absent + " (/tmp/.X11-unix/X" +
                          absent.substr(1) +
                          ": No such file or directory), so the game plays in this terminal\r\n",
                      0),
            0u);
}

// What a window on SDL's dummy driver (the stand-in for a display in these tests) says first.
const std::string kUnseen =
    "zorbling: SDL_VIDEODRIVER asks for SDL's dummy video driver, which shows no window: the game "
    "runs unseen\n";

// A quit without a game says nothing (but that the dummy driver shows nothing), even without a
// sound device: nothing was missed. SIGQUIT quits as SIGTERM does.
TEST(Program, ASignalEndsTheWindowCleanlyWithStatusZeroAndNothingSaid) {
  for (int sig : {SIGTERM, SIGINT, SIGQUIT}) {
    Outcome o = RunProgram({"--window", "--scale", "2"},
                           {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"}, sig);
    EXPECT_EQ(o.status, 0) << strsignal(sig);
    EXPECT_EQ(o.err, kUnseen) << strsignal(sig);
  }
}

// Without a sound device the silence is told once, at the end, after a game that asked for a
// tone (sound on); after a game with sound off, nothing is told.
TEST(Program, TheMissingSoundIsToldAfterAGameWithSoundOnOnly) {
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "sound on" : "sound off");
    std::string script = ::testing::TempDir() + "zorbling-sound-" + std::to_string(getpid()) +
                         (sound ? "-on" : "-off") + ".zs";
    std::ofstream(script) << "clock 17\ntype \"x\"\nwait 3 polls\ntype \" \"\nwait 1 polls\n"
                          << "type \"" << (sound ? 'y' : 'n') << "\"\nwait 1 polls\n"
                          << "type \"n\"\nhold capslock\nwait 60 passes\n";
    Outcome o = RunProgram({"--replay", script, "--window", "--speed", "1000"},
                           {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"});
    EXPECT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(o.err.rfind(kUnseen, 0), 0u) << o.err;
    const std::string told = o.err.substr(kUnseen.size());
    if (sound) {
      EXPECT_EQ(told.rfind("zorbling: no sound (", 0), 0u) << o.err;
      EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << o.err;
      EXPECT_NE(told.find("); played silently\n"), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(told, "");
    }
    std::remove(script.c_str());
  }
}

// A hang-up (the terminal the window was started from closed) ends the run cleanly too: the
// recording is put in place and replays, and the status is that of the signal.
TEST(Program, AHangUpEndsTheWindowCleanlyAndPutsTheRecordingInPlace) {
  std::string rec = ::testing::TempDir() + "zorbling-hangup-" + std::to_string(getpid()) + ".zs";
  std::remove(rec.c_str());
  Outcome o = RunProgram({"--window", "--record", rec},
                         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"}, SIGHUP);
  EXPECT_EQ(o.status, 128 + SIGHUP) << o.err;
  std::string recording = Slurp(rec);
  EXPECT_NE(recording.find("expect hex "), std::string::npos) << recording;
  EXPECT_EQ(RunProgram({"--headless", "--script", rec}, {}).status, 0) << recording;
  std::remove(rec.c_str());
}

// The window's place is saved at the end of a run and used by the next one, unless it no
// longer fits a screen (the dummy driver's 1024 x 768); the file then holds where the window
// was. A file that is not a place file is named in one line and left as it is.
TEST(Program, TheWindowRemembersWhereItWas) {
  std::string state = ::testing::TempDir() + "zorbling-state-" + std::to_string(getpid());
  std::string file = state + "/zorbling/window";
  std::string script = state + "/short.zs";
  std::filesystem::remove_all(state);
  std::filesystem::create_directories(state + "/zorbling");
  std::ofstream(script) << "wait 3 polls\n";
  auto place = [](int x, int y, int w, int h, int full) {
    return "zorbling window 1\nx " + std::to_string(x) + "\ny " + std::to_string(y) + "\nwidth " +
           std::to_string(w) + "\nheight " + std::to_string(h) + "\nfullscreen " +
           std::to_string(full) + "\n";
  };
  const std::string usual = place(192, 144, 640, 480, 0);
  struct Case {
    const char* what;
    std::optional<std::string> before;  // the file before the run; nothing: none
    std::vector<std::string> args;
    std::string after;
    std::string err;
  };
  const Case cases[] = {
      {"nothing remembered", std::nullopt, {}, usual, ""},
      {"restored", place(100, 50, 800, 600, 0), {}, place(100, 50, 800, 600, 0), ""},
      {"restored fullscreen", place(10, 20, 900, 700, 1), {}, place(10, 20, 900, 700, 1), ""},
      {"no longer fits", place(700, 50, 800, 600, 0), {}, usual, ""},
      {"--scale asks for the size", place(100, 50, 800, 600, 1), {"--scale", "1"}, usual, ""},
      {"not a place file",
       std::string("zorbling window 1\nx 1\n"),
       {},
       "zorbling window 1\nx 1\n",
       "zorbling: the window's place in " + file +
           " cannot be used (no line 'y N' where it should be); the window opens at its usual "
           "place, and its place is not saved\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    if (c.before) std::ofstream(file) << *c.before;
    std::vector<std::string> args = {"--window", "--replay", script, "--speed", "1000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = RunProgram(
        args, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_STATE_HOME=" + state});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, c.err + kUnseen);
    EXPECT_EQ(Slurp(file), c.after);
  }
  std::filesystem::remove_all(state);
}

TEST(Program, RejectsWindowOptionsOutOfRange) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--scale", "0"}, "zorbling: --scale needs a whole number from 1 to 8, not '0'\n"},
      {{"--scale", "9"}, "zorbling: --scale needs a whole number from 1 to 8, not '9'\n"},
      {{"--renderer", "vulkan"}, "zorbling: --renderer needs auto, gpu or cpu, not 'vulkan'\n"},
      {{"--speed", "5"}, "zorbling: --speed needs a whole number from 10 to 1000, not '5'\n"},
      {{"--speed"}, "zorbling: --speed needs a value\n"},
      {{"--headless", "--window", "--script", "-"},
       "zorbling: --headless goes without --window and --fullscreen\n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunProgram(c.args, kNoDisplay);
    EXPECT_EQ(o.status, 2) << c.args[0];
    EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), c.error);
  }
}

// The page from a "dump hex" block.
PageBytes PageFromHex(const std::string& text) {
  PageBytes page{};
  std::istringstream in(text.substr(text.find("hex passes=")));
  std::string line;
  std::getline(in, line);
  int i = 0;
  for (std::string cell; in >> cell && i < kPageBytes; i += 2) {
    page[i] = static_cast<std::uint8_t>(std::stoul(cell.substr(0, 2), nullptr, 16));
    page[i + 1] = static_cast<std::uint8_t>(std::stoul(cell.substr(2, 2), nullptr, 16));
  }
  return page;
}

TEST(Program, TheScreenshotLineWritesThePageAsA640By480Png) {
  // A script's picture goes in the folder the program runs in (the test's own) or below it.
  std::string png = "zorbling-shot-" + std::to_string(getpid()) + ".png";
  std::string script = ::testing::TempDir() + "zorbling-shot-" + std::to_string(getpid()) + ".zs";
  std::ofstream(script) << "clock 7\nwait 40 polls\nscreenshot " << png << "\ndump hex\n";
  Outcome o = RunProgram({"--headless", "--script", script}, {});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  Image shot;
  std::string why;
  ASSERT_TRUE(ReadPng(png, shot, why)) << why;
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_EQ(shot.pixels, Screenshot(PageFromHex(o.out)).pixels);
  std::remove(png.c_str());
}

TEST(Program, AScreenshotThatCannotBeWrittenStopsTheRun) {
  std::string script =
      ::testing::TempDir() + "zorbling-badshot-" + std::to_string(getpid()) + ".zs";
  std::ofstream(script) << "wait 1 polls\nscreenshot nonexistent-folder/x.png\ndump\n";
  Outcome o = RunProgram({"--headless", "--script", script}, {});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.rfind("zorbling: script line 2: cannot write nonexistent-folder/x.png: ", 0), 0u)
      << o.err;
  EXPECT_EQ(o.out, "");
}

TEST(Program, ARecordingMadeInTheWindowReplaysExactlyHeadlessAndInTheWindow) {
  const std::vector<std::string> window = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  std::string live = ::testing::TempDir() + "zorbling-live-" + std::to_string(getpid()) + ".zs";
  Outcome quit = RunProgram({"--window", "--record", live},
                            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"}, SIGTERM);
  ASSERT_EQ(quit.status, 0) << quit.err;
  EXPECT_NE(Slurp(live).find("expect hex "), std::string::npos) << Slurp(live);
  EXPECT_EQ(RunProgram({"--headless", "--script", live}, {}).status, 0);

  // A run with keys: a scripted game shown in the window, recorded as it goes.
  std::string keys = ::testing::TempDir() + "zorbling-keys-" + std::to_string(getpid()) + ".zs";
  std::string again = ::testing::TempDir() + "zorbling-again-" + std::to_string(getpid()) + ".zs";
  std::ofstream(keys) << "clock 17\ntype \"x\"\nwait 3 polls\ntype \" nn\"\nwait 1 passes\n"
                         "hold capslock scrolllock\nwait 60 passes\nrelease scrolllock\n"
                         "hold lshift\nwait 40 passes\nstate\n";
  Outcome shown =
      RunProgram({"--replay", keys, "--window", "--speed", "1000", "--record", again}, window);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.rfind("state {\"passes\":101,", 0), 0u) << shown.out;
  std::string recording = Slurp(again);
  EXPECT_NE(recording.find("hold scrolllock capslock"), std::string::npos) << recording;
  EXPECT_EQ(RunProgram({"--headless", "--script", again}, {}).status, 0) << recording;
  EXPECT_EQ(RunProgram({"--replay", again, "--window", "--speed", "1000"}, window).status, 0);
  for (const std::string& f : {live, keys, again}) std::remove(f.c_str());
}

}  // namespace
}  // namespace zorb
