// The window on a real X server (Xvfb, with Mesa's software OpenGL): what the window system
// is told and what the process loads, which SDL's dummy driver cannot show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sdl/Window.h"
#include "tests/platform/sdl/SdlTestSupport.h"
#include "tests/platform/sdl/XHints.h"

namespace zorb {
namespace {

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
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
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

}  // namespace
}  // namespace zorb
