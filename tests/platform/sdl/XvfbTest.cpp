// The window on a real X server (Xvfb, with Mesa's software OpenGL): what the window system
// is told and what the process loads, which SDL's dummy driver cannot show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/media/Png.h"
#include "platform/media/Sizing.h"
#include "platform/sdl/Window.h"
#include "tests/platform/sdl/SdlTestSupport.h"
#include "tests/platform/sdl/XHints.h"

namespace zorb {
namespace {

// Ends a server started by a test. An X server that takes the signal just before it waits
// for its clients can sleep on until the next request comes, which never does: after a grace
// period it is killed, so that a test's end never hangs.
void StopServer(pid_t pid) {
  kill(pid, SIGTERM);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// An X server of its own on a free display, for as long as the object lives.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
      std::string fd = std::to_string(fds[1]);
      // No reset when the last client goes: the next window of a test would meet a server
      // starting over.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) StopServer(pid_);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Empty if the server did not start.
  const std::string& Display() const { return display_; }
  // Makes SDL's next video start use this server.
  void UseIt() const {
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("WAYLAND_DISPLAY");
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The window manager openbox on a display, for as long as the object lives: it frames
// windows (a title bar and borders), places them and makes them fullscreen, as a desktop's
// does.
class Openbox {
 public:
  explicit Openbox(const std::string& display) {
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      setenv("DISPLAY", display.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // It manages the screen once it names itself on the root window.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(runs_ = test::WindowManagerRuns(display)) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // And a moment more for the rest of its start (it manages the windows there are, reads its
    // settings) before the first window comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~Openbox() {
    if (pid_ > 0) StopServer(pid_);
  }
  Openbox(const Openbox&) = delete;
  Openbox& operator=(const Openbox&) = delete;

  bool Runs() const { return runs_; }

 private:
  pid_t pid_ = -1;
  bool runs_ = false;
};

// Runs check in this (child) process and ends it with status 0 when check found nothing
// wrong, else with status 1 and what it found on standard error.
[[noreturn]] void ExitWithFindings(const std::function<std::string()>& check) {
  // A window system that never answers ends the child instead of hanging the test.
  alarm(120);
  std::string found = check();
  if (!found.empty()) std::fprintf(stderr, "%s\n", found.c_str());
  _exit(found.empty() ? 0 : 1);
}

std::string Text(const test::XGeometry& g) {
  return std::to_string(g.width) + " x " + std::to_string(g.height) + " at " + std::to_string(g.x) +
         ", " + std::to_string(g.y);
}
std::string Text(const WindowPlace& p) {
  return Text(test::XGeometry{p.x, p.y, p.width, p.height}) + (p.fullscreen ? " fullscreen" : "");
}

// Handles the window's events until the X server has its inside at want (the window manager
// moves it a moment after it is asked), for up to a second; "" then, else where it is.
std::string SettlesAt(WindowBackend& w, Console& con, const test::XGeometry& want,
                      const char* what) {
  test::XGeometry at;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  do {
    w.PumpEvents(con);
    if (test::InsideGeometry(w.Window(), at) && at == want) {
      // And once more a little later: nothing moves it on.
      SDL_Delay(150);
      w.PumpEvents(con);
      if (test::InsideGeometry(w.Window(), at) && at == want) return "";
    }
    SDL_Delay(10);
  } while (std::chrono::steady_clock::now() < until);
  return std::string(what) + ": the window is at " + Text(at) + ", not " + Text(want) + "; ";
}

// The window's inside when its frame is centred in the usable area.
test::XGeometry CentredWithFrame(WindowBackend& w, int width, int height) {
  test::FrameExtents f;
  test::WindowFrame(w.Window(), f);
  SDL_Rect u{};
  SDL_GetDisplayUsableBounds(0, &u);
  int frameW = width + f.left + f.right, frameH = height + f.top + f.bottom;
  return test::XGeometry{u.x + (u.w - frameW) / 2 + f.left, u.y + (u.h - frameH) / 2 + f.top, width,
                         height};
}

// The libraries mapped into this process whose names contain one of the given words.
std::string MappedLibraries(std::initializer_list<const char*> words) {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line))
    for (const char* w : words)
      if (line.find(w) != std::string::npos) found += line.substr(line.rfind(' ') + 1) + "\n";
  return found;
}

const char* Name(PicturePath p) {
  return p == PicturePath::Auto ? "auto" : p == PicturePath::Gpu ? "gpu" : "cpu";
}

// Opens a window on the path and ends the process with status 0 if the window system was told
// the smallest size 640 x 480 and the path is the one expected; what it found on standard
// error. Run in a child process: OpenGL's libraries leak a little and are unloaded before the
// leak check could name them.
[[noreturn]] void OpenAndCheckTheHint(PicturePath path, bool cpu) {
  WindowBackend w;
  std::string why;
  WindowOptions o;
  o.path = path;
  bool opened = w.Open(o, why);
  int width = 0, height = 0;
  bool hinted = opened && test::MinimumSizeHint(w.Window(), width, height);
  std::fprintf(stderr, "opened %d (%s), cpu %d, hint %d: %d x %d\n", opened, why.c_str(),
               opened && w.CpuPath(), hinted, width, height);
  _exit(hinted && width == 640 && height == 480 && w.CpuPath() == cpu ? 0 : 1);
}

TEST(WindowOnX, TheWindowSystemIsToldTheSmallestSizeOnEveryPath) {
  Xvfb x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  x.UseIt();
  struct Case {
    PicturePath path;
    bool cpu;  // Xvfb has no GPU: auto draws on the processor
  };
  for (Case c : {Case{PicturePath::Auto, true}, Case{PicturePath::Cpu, true},
                 Case{PicturePath::Gpu, false}}) {
    SCOPED_TRACE(Name(c.path));
    EXPECT_EXIT(OpenAndCheckTheHint(c.path, c.cpu), ::testing::ExitedWithCode(0), "");
  }
}

// Auto finds out that the only OpenGL here is a software one without loading it: the process
// maps no OpenGL library it did not map before, as with --renderer cpu. (ctest runs each
// test in a process of its own, so that there is none before.) The child that asks is given
// all the time it needs: on a busy machine it can take longer than the program's limit, and
// the window then finds out in this process, which is what happens on such a machine, not
// what is checked here.
TEST(WindowOnX, AutoChoosesTheSurfaceWithoutLoadingOpenGL) {
  Xvfb x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  x.UseIt();
  const auto gl = {"libGL", "libEGL", "gallium", "swrast", "LLVM"};
  std::string before = MappedLibraries(gl);
  for (PicturePath path : {PicturePath::Auto, PicturePath::Cpu}) {
    SCOPED_TRACE(Name(path));
    WindowBackend w;
    w.SetProbeLimit(std::chrono::minutes(2));
    std::string why;
    WindowOptions o;
    o.path = path;
    ASSERT_TRUE(w.Open(o, why)) << why;
    Console con(w, test::Instant());
    test::DrawFixture(con);
    ASSERT_TRUE(w.Present(con, true));
    EXPECT_TRUE(w.CpuPath());
    EXPECT_EQ(MappedLibraries(gl), before);
  }
}

// Under X the keyboard's own indicators tell the locks, whatever window has the focus: Caps
// Lock and Num Lock switched after the window opened (here by another client, as another
// window would) are told, and once put back are not.
TEST(WindowOnX, TheLockIndicatorsTellTheLocksLeftSwitched) {
  Xvfb x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  x.UseIt();
  auto lock = [&x](bool caps, bool num) {
    ASSERT_TRUE(test::LockKeyboard(x.Display(), caps, num)) << "the locks cannot be switched";
  };
  lock(false, false);
  WindowBackend w;
  std::string why;
  WindowOptions o;
  o.path = PicturePath::Cpu;
  ASSERT_TRUE(w.Open(o, why)) << why;
  EXPECT_EQ(w.LocksExitLine(), "");
  lock(true, true);
  EXPECT_EQ(w.LocksExitLine(),
            "zorbling: the game left Caps Lock and Num Lock switched; press each once to put "
            "them back");
  lock(false, true);
  EXPECT_EQ(w.LocksExitLine(),
            "zorbling: the game left Num Lock switched; press it once to put it back");
  lock(false, false);
  EXPECT_EQ(w.LocksExitLine(), "");
}

// The window opens at the largest multiple of 640 x 480 that fits the screen, centred in it, and
// fullscreen with one line when not even 640 x 480 fits. (No window manager runs here, so the
// window has no frame; the frame's share is tested with DefaultScale.)
TEST(WindowOnX, TheWindowFitsTheScreenOrOpensFullscreenWhenItIsTooSmall) {
  struct Case {
    const char* screen;
    WindowPlace place;
    const char* note;
  };
  const Case cases[] = {
      {"1920x1080x24", {320, 60, 1280, 960, false}, ""},
      {"800x600x24", {80, 60, 640, 480, false}, ""},
      {"640x480x24", {0, 0, 640, 480, false}, ""},
      {"320x240x24",
       {-160, -120, 640, 480, true},
       "the screen's usable area of 320 x 240 is smaller than the 640 x 480 window, so it opens "
       "fullscreen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Xvfb x(c.screen);
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    x.UseIt();
    WindowBackend w;
    std::string why;
    WindowOptions o;
    o.path = PicturePath::Cpu;
    ASSERT_TRUE(w.Open(o, why)) << why;
    EXPECT_EQ(w.OpeningNote(), c.note);
    EXPECT_EQ(w.Place(), c.place);
    EXPECT_EQ((SDL_GetWindowFlags(w.Window()) & SDL_WINDOW_FULLSCREEN) != 0, c.place.fullscreen);
  }
}

// Under a window manager that frames the window (openbox: a border of 1 pixel, a title bar of
// 20 and a bottom edge of 5 here), the window opens with its frame centred in the usable area,
// at the largest scale that fits with the frame or at the scale asked for, on either path.
// Each case runs in a process of its own (OpenGL's libraries leak a little at exit).
TEST(WindowUnderAManager, TheFirstWindowIsCentredWithItsFrame) {
  Xvfb x("1920x1080x24");
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  x.UseIt();
  Openbox wm(x.Display());
  ASSERT_TRUE(wm.Runs()) << "openbox did not start";
  struct Case {
    PicturePath path;
    int scale;
    int width, height;
  };
  for (Case c : {Case{PicturePath::Cpu, 0, 1280, 960}, Case{PicturePath::Gpu, 0, 1280, 960},
                 Case{PicturePath::Cpu, 1, 640, 480}, Case{PicturePath::Gpu, 1, 640, 480}}) {
    SCOPED_TRACE(std::string(Name(c.path)) + " at scale " + std::to_string(c.scale));
    EXPECT_EXIT(ExitWithFindings([&c] {
                  WindowBackend w;
                  WindowOptions o;
                  o.path = c.path;
                  o.scale = c.scale;
                  std::string why;
                  if (!w.Open(o, why)) return "cannot open: " + why;
                  Console con(w, test::Instant());
                  test::FrameExtents f;
                  if (!test::WindowFrame(w.Window(), f)) return std::string("no frame");
                  test::XGeometry want = CentredWithFrame(w, c.width, c.height);
                  std::string found = SettlesAt(w, con, want, "opened");
                  WindowPlace p = w.Place();
                  if (p != WindowPlace{want.x, want.y, want.width, want.height, false})
                    found += "the place to remember is " + Text(p);
                  return found;
                }),
                ::testing::ExitedWithCode(0), "");
  }
}

// What the window remembers is where it comes back: three starts in a row open where the first
// was, a place the player chose comes back as it was, and a window left fullscreen comes out
// of fullscreen (F11) at the place it had before.
TEST(WindowUnderAManager, TheRememberedPlaceComesBackWithoutCreeping) {
  Xvfb x("1920x1080x24");
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  x.UseIt();
  Openbox wm(x.Display());
  ASSERT_TRUE(wm.Runs()) << "openbox did not start";
  for (PicturePath path : {PicturePath::Cpu, PicturePath::Gpu}) {
    SCOPED_TRACE(Name(path));
    EXPECT_EXIT(
        ExitWithFindings([path] {
          auto open = [path](WindowBackend& w, std::optional<WindowPlace> place) {
            WindowOptions o;
            o.path = path;
            o.place = place;
            std::string why;
            return w.Open(o, why);
          };
          auto geometry = [](const WindowPlace& p) {
            return test::XGeometry{p.x, p.y, p.width, p.height};
          };
          std::string found;
          // Three starts, each from the place the one before left.
          std::optional<WindowPlace> place;
          WindowPlace first;
          for (int start = 1; start <= 3; ++start) {
            WindowBackend w;
            if (!open(w, place)) return std::string("cannot open");
            Console con(w, test::Instant());
            if (start == 1)
              first = w.Place();
            else
              found +=
                  SettlesAt(w, con, geometry(first), ("start " + std::to_string(start)).c_str());
            place = w.Place();
            if (*place != first)
              found += "start " + std::to_string(start) + " remembers " + Text(*place) + "; ";
          }
          // A place of the player's, windowed and fullscreen.
          const WindowPlace chosen{100, 200, 1000, 750, false};
          for (bool full : {false, true}) {
            WindowPlace p = chosen;
            p.fullscreen = full;
            WindowBackend w;
            if (!open(w, p)) return std::string("cannot open");
            Console con(w, test::Instant());
            if (full) {
              SDL_Rect screen{};
              SDL_GetDisplayBounds(0, &screen);
              found += SettlesAt(w, con, test::XGeometry{0, 0, screen.w, screen.h}, "fullscreen");
              SDL_Event e{};
              e.type = SDL_KEYDOWN;
              e.key.keysym.scancode = SDL_SCANCODE_F11;
              w.HandleEvent(con, e);
            }
            found += SettlesAt(w, con, geometry(chosen), full ? "out of fullscreen" : "chosen");
            if (w.Place() != chosen) found += "then remembers " + Text(w.Place()) + "; ";
          }
          return found;
        }),
        ::testing::ExitedWithCode(0), "");
  }
}

// A window manager that leaves the request to map the window unanswered (as openbox does with
// one that comes while it is still starting) holds the game up no more than a moment: the
// window asks again and shows when the manager answers the second request, on either path (the
// GPU's renderer makes the window again); and when the manager answers none, Open still
// returns, and the window shows once the manager has gone. Each case in a process of its own,
// with a manager of its own.
TEST(WindowUnderAManager, AManagerThatLeavesTheRequestUnansweredHoldsNothingUp) {
  Xvfb x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  x.UseIt();
  struct Case {
    PicturePath path;
    int answer;  // the request the manager answers; 0: none
  };
  for (Case c : {Case{PicturePath::Cpu, 2}, Case{PicturePath::Gpu, 2}, Case{PicturePath::Cpu, 0}}) {
    SCOPED_TRACE(std::string(Name(c.path)) + ", answering request " + std::to_string(c.answer));
    EXPECT_EXIT(ExitWithFindings([&c, &x] {
                  int manager = test::StartTardyManager(x.Display(), c.answer);
                  if (manager < 0) return std::string("the manager did not start");
                  WindowBackend w;
                  WindowOptions o;
                  o.path = c.path;
                  o.scale = 1;
                  std::string why;
                  if (!w.Open(o, why)) return "cannot open: " + why;
                  std::string found;
                  bool shown = test::Mapped(w.Window());
                  if (shown != (c.answer != 0))
                    found += std::string("once open the window is ") +
                             (shown ? "mapped" : "not mapped") + "; ";
                  if (c.answer == 0) {
                    StopServer(manager);
                    manager = -1;
                    Console con(w, test::Instant());
                    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                    while (!test::Mapped(w.Window()) && std::chrono::steady_clock::now() < until) {
                      w.PumpEvents(con);
                      SDL_Delay(10);
                    }
                    w.PumpEvents(con);
                    if (!test::Mapped(w.Window())) found += "not mapped once the manager is gone; ";
                  }
                  if ((SDL_GetWindowFlags(w.Window()) & SDL_WINDOW_SHOWN) == 0)
                    found += "SDL does not count the window shown; ";
                  if (manager > 0) StopServer(manager);
                  return found;
                }),
                ::testing::ExitedWithCode(0), "");
  }
}

// F12 saves what the window shows, pixel for pixel, on either path, at sizes that are whole
// multiples of the picture and at sizes that are not (where some rows and columns are a pixel
// thicker), and while paused (the game, without the notice). The GPU (Mesa's llvmpipe here)
// shows the sharp enlargement the processor's path draws, but where a pixel's centre lies
// exactly on the edge between two picture pixels it takes either: there alone the two may
// differ (some 130 pixels of a text screen at 1000 x 750). Each path in a process of its own.
TEST(WindowOnX, F12SavesWhatTheWindowShowsAtEverySize) {
  Xvfb x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  x.UseIt();
  for (PicturePath path : {PicturePath::Cpu, PicturePath::Gpu}) {
    SCOPED_TRACE(Name(path));
    EXPECT_EXIT(ExitWithFindings([path] {
                  WindowBackend w;
                  WindowOptions o;
                  o.path = path;
                  o.scale = 1;
                  std::string why;
                  if (!w.Open(o, why)) return "cannot open: " + why;
                  std::string folder =
                      ::testing::TempDir() + "zorbling-x-f12-" + std::to_string(getpid());
                  std::filesystem::create_directories(folder);
                  w.SetScreenshotFolder(folder);
                  Console con(w, test::Instant());
                  test::DrawFixture(con);
                  con.PutAttr(CellOffset(25, 40), 0x0C);  // steady: frames read at moments apart
                  std::string found;
                  // Where the frame and the file differ, and whether only on centres exactly on an
                  // edge (box: where the picture lies).
                  auto compare = [](const Image& a, const Image& b, const Rect& box, int& differ,
                                    bool& onEdgesOnly) {
                    differ = 0;
                    onEdgesOnly = true;
                    if (a.width != b.width || a.height != b.height) {
                      differ = -1;
                      return;
                    }
                    for (int row = 0; row < a.height; ++row)
                      for (int col = 0; col < a.width; ++col) {
                        std::size_t i = static_cast<std::size_t>(row) * a.width + col;
                        if (a.pixels[i] == b.pixels[i]) continue;
                        ++differ;
                        int bx = col - box.x, by = row - box.y;
                        bool edgeColumn = (2 * bx + 1) * kPictureWidth % (2 * box.w) == 0;
                        bool edgeRow = (2 * by + 1) * kPictureHeight % (2 * box.h) == 0;
                        onEdgesOnly = onEdgesOnly && (edgeColumn || edgeRow);
                      }
                  };
                  struct Size {
                    int w, h;
                  };
                  for (Size z : {Size{1280, 960}, Size{1000, 750}, Size{700, 525}, Size{1100, 800},
                                 Size{1279, 959}, Size{900, 1000}, Size{1234, 567}}) {
                    std::string size = std::to_string(z.w) + " x " + std::to_string(z.h);
                    SDL_SetWindowSize(w.Window(), z.w, z.h);
                    SDL_Delay(50);
                    w.PumpEvents(con);
                    w.Present(con, true);
                    Image shown = w.ReadFrame();
                    Rect box = FourByThreeIn(z.w, z.h);
                    int differ = 0;
                    bool onEdges = true;
                    compare(shown, w.WindowPicture(con.Screen().Bytes()), box, differ, onEdges);
                    if (path == PicturePath::Cpu ? differ != 0 : !onEdges)
                      found += size + ": the window differs from the sharp enlargement in " +
                               std::to_string(differ) + " pixels, not only on edges; ";
                    for (bool paused : {false, true}) {
                      w.SetPause(paused);
                      w.Present(con, false);
                      SDL_Event f12{};
                      f12.type = SDL_KEYDOWN;
                      f12.key.keysym.scancode = SDL_SCANCODE_F12;
                      w.HandleEvent(con, f12);
                      Image saved;
                      if (w.LastScreenshot().empty() || !ReadPng(w.LastScreenshot(), saved, why)) {
                        found += size + ": no screenshot; ";
                        continue;
                      }
                      std::filesystem::remove(w.LastScreenshot());
                      compare(saved, shown, box, differ, onEdges);
                      if (differ != 0)
                        found += std::string(Name(path)) + " " + size + (paused ? ", paused" : "") +
                                 ": the file differs from the window in " + std::to_string(differ) +
                                 " pixels; ";
                    }
                    w.SetPause(false);
                  }
                  std::filesystem::remove_all(folder);
                  return found;
                }),
                ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace zorb
