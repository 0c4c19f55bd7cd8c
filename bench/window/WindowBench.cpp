// How the window backend spends real time: CPU share of one core under typical loads, the
// length of 1000 game cycles against the virtual clock, and the delay from a key event to the
// first presented frame that shows it.
//
// These run in a real window (they need a display, or SDL_VIDEODRIVER=dummy) and take as long
// as the loads last in real time: 30 s, 100 s, 20 s. Run one at a time with --benchmark_filter.
// Sound goes to SDL's chosen audio driver (SDL_AUDIODRIVER=disk with SDL_DISKAUDIOFILE=/dev/null
// keeps the audio thread busy where there is no sound card).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "game/Game.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/Window.h"

namespace zorb {
namespace {

using Clock = Pacer::Clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One step of the message-area banner: the scroll window moves one cell to the left.
void BannerStep(Console& con, int step) {
  for (int col = 3; col <= 38; ++col) {
    int off = CellOffset(23, col);
    con.PutAttr(off, col < 38 ? con.GetAttr(off + 2) : 5 + step % 8);
    con.PutCell(off, col < 38 ? con.GetCell(off + 2) : 'A' + step % 26);
  }
}

// The console calls of the attract cycle, phase by phase, with their real counts: the crawl
// (189 passes of eight letter moves, a poll, a banner step and Pause(8000)), the clearing, the
// rise (16 steps of Pause(4500) and a poll) and the legend phase (12000 polls, a banner step on
// every 150th). Runs whole cycles until the console's clock reaches the given time.
void AttractLoad(Console& con, VirtualNs until) {
  int banner = 0;
  while (!con.Stopped() && con.Now() < until) {
    std::array<int, 8> pos{};
    for (int k = 0; k < 8; ++k) pos[k] = 80 + 2 * (k + 1);
    for (int pass = 0; pass < 189 && !con.Stopped() && con.Now() < until; ++pass) {
      for (int k = 7; k >= 0; --k) {
        con.PutCell(pos[k], 32);
        pos[k] = CellOffset(2 + (pass * 18 / 189), 2 + (pass + k) % 26);
        con.PutCell(pos[k], "ZORBLING"[k]);
        con.PutAttr(pos[k], 14);
      }
      con.PollKey();
      BannerStep(con, banner++);
      con.Pause(8000);
    }
    for (int row = 2; row <= 19; ++row)
      for (int col = 2; col <= 27; ++col) {
        con.PutCell(CellOffset(row, col), 32);
        con.PutAttr(CellOffset(row, col), 14);
      }
    for (int x = 1; x <= 16 && !con.Stopped() && con.Now() < until; ++x) {
      con.Pause(4500);
      con.PollKey();
      for (int k = 0; k < 8; ++k) {
        con.PutCell(pos[k], 32);
        pos[k] -= 80;
        con.PutCell(pos[k], "ZORBLING"[k]);
      }
      if (x % 2) BannerStep(con, banner++);
    }
    con.Locate(2, 3);
    con.SetColour(3, 0);
    con.PrintText("VORERU RAZORAVI PRESENTS", true);
    for (int poll = 1; poll <= 12000 && !con.Stopped() && con.Now() < until; ++poll) {
      con.PollKey();
      if (poll % 150 == 0) BannerStep(con, banner++);
    }
  }
}

// The shot's chirp, played by the game's own effect on this console.
void Chirp(Console& con) {
  Game g(con);
  FireChirp(g);
}

struct Run {
  WindowBackend window;
  SdlAudio audio;
  Console con;
  bool ok = false;
  explicit Run(bool vsync = true) : con(window) {
    std::string why;
    WindowOptions o;
    o.vsync = vsync;
    ok = window.Open(o, why);
    window.SetSink(&audio);
  }
};

void ReportCpu(benchmark::State& state, double cpu, double real) {
  state.counters["cpu_share_%"] = 100.0 * cpu / real;
  state.counters["real_s"] = real;
}

std::clock_t ProcessCpu() { return std::clock(); }

// CPU share of one core while the attract cycle runs for 30 s.
void BM_AttractCycleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Run run(state.range(0) != 0);
    if (!run.ok) return state.SkipWithError("no window");
    auto t0 = Clock::now();
    std::clock_t c0 = ProcessCpu();
    AttractLoad(run.con, run.con.Now() + VirtualNs{30'000'000'000});
    double cpu = static_cast<double>(ProcessCpu() - c0) / CLOCKS_PER_SEC;
    ReportCpu(state, cpu, Seconds(Clock::now() - t0));
    state.counters["presents"] = static_cast<double>(run.window.Presents());
  }
}
BENCHMARK(BM_AttractCycleCpu)
    ->Arg(1)
    ->ArgName("vsync")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// CPU share while a game runs for 30 s with continuous fire: the game's pass loop (in this
// branch the bare loop: the blaster redrawn, the title colours cycling) with a shot climbing
// and its chirp restarted every other pass, as point-blank fire does.
void BM_GameWithFireCpu(benchmark::State& state) {
  for (auto _ : state) {
    Run run(state.range(0) != 0);
    if (!run.ok) return state.SkipWithError("no window");
    Game g(run.con);
    SetUpGame(g);
    int shot = CellOffset(22, 20);
    auto t0 = Clock::now();
    std::clock_t c0 = ProcessCpu();
    VirtualNs until = run.con.Now() + VirtualNs{30'000'000'000};
    while (run.con.Now() < until && GamePass(g) == PassResult::Continue) {
      if (g.s.Turn % 2 == 0) {
        run.con.PutCell(shot, 32);
        shot = shot < 160 ? CellOffset(22, 20) : shot - 80;
        run.con.PutCell(shot, 179);
        Chirp(run.con);
      }
    }
    double cpu = static_cast<double>(ProcessCpu() - c0) / CLOCKS_PER_SEC;
    ReportCpu(state, cpu, Seconds(Clock::now() - t0));
  }
}
BENCHMARK(BM_GameWithFireCpu)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("vsync")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The real length of 1000 game cycles (12000 passes) against the virtual clock's.
void BM_ThousandCycles(benchmark::State& state) {
  for (auto _ : state) {
    Run run;
    if (!run.ok) return state.SkipWithError("no window");
    Game g(run.con);
    SetUpGame(g);
    GamePass(g);  // the first pass anchors real time to the clock
    VirtualNs v0 = run.con.Now();
    auto t0 = Clock::now();
    for (int i = 0; i < 12000 && GamePass(g) == PassResult::Continue; ++i) {
    }
    double real = Seconds(Clock::now() - t0);
    double chosen = static_cast<double>(run.con.Now() - v0) / 1e9;
    state.counters["chosen_s"] = chosen;
    state.counters["measured_s"] = real;
    state.counters["error_%"] = 100.0 * (real - chosen) / chosen;
  }
}
BENCHMARK(BM_ThousandCycles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From a key event to the first presented frame that shows what the game did with it. A
// helper thread pushes Num Lock down and up at random moments into SDL's queue, as the video
// driver does for a real key; each pass draws a mark while Num Lock is held; the frame that
// first carries the new mark ends the measurement.
class MarkingWindow : public WindowBackend {
 public:
  std::atomic<std::int64_t> pushedAt{0};  // ns on the steady clock, 0 when none is pending
  std::vector<double> delays;
  bool markShown = false;

  void Check(Console& con) {
    bool mark = con.GetCell(0) == 'X';
    if (mark != markShown && Uploads() > uploadsAtChange_ && LastPresent() > changedAt_) {
      markShown = mark;
      std::int64_t p = pushedAt.exchange(0);
      if (p) delays.push_back((LastPresent().time_since_epoch().count() - p) / 1e6);
    }
  }
  void NoteChange() {
    uploadsAtChange_ = Uploads();
    changedAt_ = Clock::now();
  }
  void PassStarting(Console& con) override {
    WindowBackend::PassStarting(con);
    Check(con);
  }
  void ClockAdvanced(Console& con) override {
    WindowBackend::ClockAdvanced(con);
    Check(con);
  }

 private:
  std::int64_t uploadsAtChange_ = 0;
  Clock::time_point changedAt_{};
};

void BM_KeyToFrame(benchmark::State& state) {
  for (auto _ : state) {
    MarkingWindow window;
    std::string why;
    WindowOptions o;
    o.vsync = state.range(0) != 0;
    if (!window.Open(o, why)) return state.SkipWithError("no window");
    Console con(window);
    std::atomic<bool> done{false};
    std::thread keys([&] {
      std::mt19937 rng(12345);
      bool down = false;
      for (int i = 0; i < 200 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60 + rng() % 90));
        SDL_Event e{};
        e.type = down ? SDL_KEYUP : SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_NUMLOCKCLEAR;
        window.pushedAt = Clock::now().time_since_epoch().count();
        SDL_PushEvent(&e);
        down = !down;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      done = true;
    });
    bool marked = false;
    while (!done) {
      con.BeginPass();
      bool held = con.LockKeysDown() & 32;
      if (held != marked) {
        marked = held;
        con.PutCell(0, held ? 'X' : ' ');
        con.PutAttr(0, 15);
        window.NoteChange();
      }
    }
    keys.join();
    auto& d = window.delays;
    std::sort(d.begin(), d.end());
    if (d.empty()) return state.SkipWithError("no key was seen");
    state.counters["events"] = static_cast<double>(d.size());
    state.counters["p50_ms"] = d[d.size() / 2];
    state.counters["p95_ms"] = d[d.size() * 95 / 100];
    state.counters["max_ms"] = d.back();
    double sum = 0;
    for (double x : d) sum += x;
    state.counters["mean_ms"] = sum / static_cast<double>(d.size());
  }
}
BENCHMARK(BM_KeyToFrame)->Arg(1)->Arg(0)->ArgName("vsync")->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace zorb
