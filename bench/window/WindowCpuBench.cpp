// The window's share of the processor on the real program's screens, for each picture path
// (auto, cpu, gpu), windowed and fullscreen, with the threads and the resident memory of the
// process, beside the floor: a bare program that only copies as many rows to the window as the
// real run converted.
//
// Run these in a real X session (Xvfb with Mesa's software GL is the machine without a GPU),
// with a window manager, which is what makes a window fullscreen, one path to a process, so
// that what one path loads is not counted in another's memory:
//   Xvfb :57 -screen 0 1280x1024x24 & export DISPLAY=:57 ZORBLING_XSERVER_PID=$!
//   openbox --sm-disable &
//   build/zorbling_window_bench --benchmark_filter='BM_Screen/path:0'   (auto)
//   build/zorbling_window_bench --benchmark_filter='BM_Screen/path:1'   (cpu)
//   build/zorbling_window_bench --benchmark_filter='BM_Screen/path:2|BM_Floor'   (gpu)
// Each load lasts kSeconds of real time. cpu_% is this process (all its threads, GL's
// included); x_server_% is the X server's, when its process id is given, since the server
// does the final copy to the screen for both paths. threads and rss_MB are the process's at
// the end of the load, its window still open.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/FrontEnd.h"
#include "game/Game.h"
#include "platform/sdl/Window.h"

namespace zorb {
namespace {

using Clock = Pacer::Clock;
constexpr std::chrono::seconds kSeconds{10};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The X server's processor time so far, in seconds (0 when its process id is not given).
double XServerCpu() {
  const char* pid = std::getenv("ZORBLING_XSERVER_PID");
  if (!pid) return 0;
  std::ifstream stat(std::string("/proc/") + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream in(line.substr(line.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Usage {
  Clock::time_point real = Clock::now();
  std::clock_t cpu = std::clock();
  double server = XServerCpu();

  void Report(benchmark::State& state) const {
    double r = Seconds(Clock::now() - real);
    state.counters["cpu_%"] = 100.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC / r;
    if (std::getenv("ZORBLING_XSERVER_PID"))
      state.counters["x_server_%"] = 100.0 * (XServerCpu() - server) / r;
    state.counters["real_s"] = r;
  }
};

enum Load { kNotice, kAttract, kGame };

// The real program in the window: keys typed at its polls as the player would, fire held in a
// game, and the run stopped kSeconds after the measurement began (at once, or for a game at
// its first pass).
class DrivenWindow : public WindowBackend {
 public:
  std::string keys;  // typed one at a time, each once the queue is empty again
  bool measureFromFirstPass = false;
  std::optional<Usage> usage;
  std::int64_t rowsAtStart = 0, presentsAtStart = 0;

  void Begin() {
    usage.emplace();
    rowsAtStart = RowsConverted();
    presentsAtStart = Presents();
  }
  void PollStarting(Console& con) override {
    WindowBackend::PollStarting(con);
    if (!keys.empty() && con.Keys().Size() == 0 && ++pollsSinceKey_ > 40) {
      con.Keys().Push(Key::Char(static_cast<std::uint8_t>(keys[0])));
      keys.erase(0, 1);
      pollsSinceKey_ = 0;
    }
    StopWhenDone(con);
  }
  void PassStarting(Console& con) override {
    if (!fireHeld_) {
      // Caps Lock held from the first pass on: continuous fire.
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = SDL_SCANCODE_CAPSLOCK;
      SDL_PushEvent(&e);
      fireHeld_ = true;
      if (measureFromFirstPass) Begin();
    }
    WindowBackend::PassStarting(con);
    StopWhenDone(con);
  }
  void ClockAdvanced(Console& con) override {
    WindowBackend::ClockAdvanced(con);
    StopWhenDone(con);
  }

 private:
  void StopWhenDone(Console& con) {
    if (usage && Clock::now() - usage->real >= kSeconds) con.Stop(0);
  }
  int pollsSinceKey_ = 0;
  bool fireHeld_ = false;
};

constexpr PicturePath kPaths[] = {PicturePath::Auto, PicturePath::Cpu, PicturePath::Gpu};
const char* PathName(PicturePath p) {
  return p == PicturePath::Auto ? "auto" : p == PicturePath::Cpu ? "cpu" : "gpu";
}

// The threads of this process and its resident memory in megabytes, now.
int Threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return 0;
}
double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Whether the window covers its whole screen: without a window manager, X11 has no one to
// make a window fullscreen, and it stays as it was.
bool FillsTheScreen(SDL_Window* window) {
  SDL_Rect screen{};
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  return SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) == 0 &&
         w == screen.w && h == screen.h;
}

// Args: the path (0 auto, 1 cpu, 2 gpu), the load, fullscreen (0, 1).
void BM_Screen(benchmark::State& state) {
  PicturePath path = kPaths[state.range(0)];
  auto load = static_cast<Load>(state.range(1));
  for (auto _ : state) {
    DrivenWindow window;
    WindowOptions o;
    o.scale = 1;
    o.fullscreen = state.range(2) != 0;
    o.path = path;
    std::string why;
    if (!window.Open(o, why)) return state.SkipWithError(why.c_str());
    Console con(window);
    Game game(con);
    // The notice waits for a key; a key there leads to the title board and its attract
    // cycle; the space bar, then "y" for sound and "y" for continuous fire start a game.
    window.keys = load == kNotice ? "" : load == kAttract ? "x" : "x yy";
    // Let the window settle at its size before measuring.
    SDL_Delay(300);
    window.PumpEvents(con);
    if (o.fullscreen && !FillsTheScreen(window.Window()))
      return state.SkipWithError("the window did not go fullscreen (is a window manager running?)");
    window.measureFromFirstPass = load == kGame;
    if (load != kGame) window.Begin();
    RunProgram(game);
    if (!window.usage) return state.SkipWithError("no game started");
    window.usage->Report(state);
    int w = 0, h = 0;
    SDL_GetWindowSize(window.Window(), &w, &h);
    state.counters["width"] = w;
    state.counters["height"] = h;
    double real = Seconds(Clock::now() - window.usage->real);
    state.counters["rows_per_s"] =
        static_cast<double>(window.RowsConverted() - window.rowsAtStart) / real;
    state.counters["frames_per_s"] =
        static_cast<double>(window.Presents() - window.presentsAtStart) / real;
    state.counters["passes"] = static_cast<double>(con.Passes());
    state.counters["threads"] = Threads();
    state.counters["rss_MB"] = ResidentMegabytes();
    state.SetLabel(std::string(PathName(path)) + (window.CpuPath() ? " (surface)" : " (renderer)"));
  }
}
BENCHMARK(BM_Screen)
    ->ArgsProduct({{0, 1, 2}, {kNotice, kAttract, kGame}, {0, 1}})
    ->ArgNames({"path", "load", "fullscreen"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The floor: a bare window surface that gets rows_per_s rows of cells (16 picture rows each,
// enlarged to the window) copied in and sent to the screen, in frames at 60 a second. Args:
// rows of cells a second, fullscreen.
void BM_Floor(benchmark::State& state) {
  for (auto _ : state) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return state.SkipWithError(SDL_GetError());
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = state.range(1) ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    SDL_Window* win = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kShotWidth, kShotHeight, flags);
    SDL_Delay(300);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    if (state.range(1) && !FillsTheScreen(win))
      return state.SkipWithError("the window did not go fullscreen (is a window manager running?)");
    SDL_Surface* s = SDL_GetWindowSurface(win);
    if (!s) return state.SkipWithError(SDL_GetError());
    int band = s->h * 16 / kPictureHeight;  // one row of cells at this size
    std::vector<std::uint8_t> row(static_cast<std::size_t>(s->pitch) * band, 0x55);
    Usage usage;
    double owed = 0;
    int at = 0;
    auto next = Clock::now();
    while (Clock::now() - usage.real < kSeconds) {
      owed += static_cast<double>(state.range(0)) / 60.0;
      std::vector<SDL_Rect> rects;
      for (; owed >= 1; owed -= 1) {
        int y = (at++ % 25) * band;
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch,
                    row.data(), row.size());
        rects.push_back(SDL_Rect{0, y, s->w, band});
      }
      if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(win, rects.data(), static_cast<int>(rects.size()));
      while (SDL_PollEvent(&e)) {
      }
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    usage.Report(state);
    state.counters["width"] = s->w;
    state.counters["height"] = s->h;
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}
BENCHMARK(BM_Floor)
    ->ArgsProduct({{30, 130, 260}, {0, 1}})
    ->ArgNames({"rows_per_s", "fullscreen"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace zorb
