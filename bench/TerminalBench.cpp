// What playing in a terminal costs: the renderer's frames, the decoder's throughput, and the
// program itself on a pseudo-terminal (bytes written per second and the share of one core).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/TapTrials.h"
#include "platform/terminal/InputDecoder.h"
#include "platform/terminal/Renderer.h"
#include "platform/terminal/TerminalBackend.h"

namespace zorb {
namespace {

using Page = std::array<std::uint8_t, kPageBytes>;

// Frames of a page of which range(0) cells change between frames.
void BM_RendererFrame(benchmark::State& state) {
  std::mt19937 rng(7);
  Page page{};
  for (int i = 0; i < kPageBytes; i += 2) {
    page[i] = static_cast<std::uint8_t>(rng());
    page[i + 1] = static_cast<std::uint8_t>(rng());
  }
  Renderer r;
  r.Resize(80, 25);
  std::string out;
  r.Frame(page, out);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < state.range(0); ++i) {
      int cell = static_cast<int>(rng() % (kRows * kCols));
      page[cell * 2] = static_cast<std::uint8_t>(rng());
      page[cell * 2 + 1] = static_cast<std::uint8_t>(rng());
    }
    out.clear();
    state.ResumeTiming();
    r.Frame(page, out);
    bytes += static_cast<std::int64_t>(out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RendererFrame)->Arg(1)->Arg(12)->Arg(100)->Arg(1000)->ArgName("changed_cells");

// Key reports as a kitty-protocol terminal sends them while a player steers and fires.
void BM_DecodeKittyReports(benchmark::State& state) {
  std::string burst;
  for (int i = 0; i < 100; ++i)
    burst += "\x1b[57360u\x1b[57360;129:2u\x1b[57360;129:3u\x1b[57358;65u\x1b[97;;97u\x1b[1;1:3D";
  InputDecoder d;
  std::vector<InputEvent> events;
  for (auto _ : state) {
    events.clear();
    d.Feed(burst, events);
    benchmark::DoNotOptimize(events.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(burst.size()));
}
BENCHMARK(BM_DecodeKittyReports);

// The program started on a pseudo-terminal of 80 x rows, in a UTF-8 locale: its process, and
// the terminal's side in master (non-blocking).
pid_t StartProgram(int rows, int& master) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = static_cast<unsigned short>(rows);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    setenv("LANG", "C.UTF-8", 1);
    execl(ZORBLING_PROGRAM, "zorbling", "--terminal", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  return pid;
}

// The terminal's part: reads what the program writes (no faster than a serial line would when
// throttled) and answers its queries as they come: the protocol's flags and the device
// attributes at the start and at the end, the device status while it plays.
class TerminalSide {
 public:
  TerminalSide(int master, bool kitty) : master_(master), kitty_(kitty) {}

  // Reads for at most waitMs. False if a reply could not be written.
  bool Read(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, waitMs);
    char buf[65536];
    for (;;) {
      std::size_t most = sizeof buf;
      if (bytesPerSecond_ > 0) {
        auto now = std::chrono::steady_clock::now();
        budget_ =
            std::min(budget_ + std::chrono::duration<double>(now - last_).count() * bytesPerSecond_,
                     bytesPerSecond_ / 10.0);
        last_ = now;
        most = std::min(most, static_cast<std::size_t>(budget_));
        if (most == 0) return true;
      }
      ssize_t n = read(master_, buf, most);
      if (n <= 0) return true;
      budget_ -= static_cast<double>(n);
      bytes_ += n;
      tail_.append(buf, static_cast<std::size_t>(n));
      if (tail_.find("\xe2\x8c\x82") != std::string::npos) sawBlaster_ = true;
      std::string reply;
      for (std::size_t at = tail_.find('\x1b'); at != std::string::npos;
           at = tail_.find('\x1b', at + 1)) {
        if (tail_.compare(at, 4, "\x1b[5n") == 0) reply += "\x1b[0n";
        if (tail_.compare(at, 3, "\x1b[c") == 0) {
          reply += std::string(kitty_ && !answered_ ? "\x1b[?0u" : "") + "\x1b[?62;22c";
          answered_ = true;
        }
      }
      tail_.erase(0, tail_.size() > 3 ? tail_.size() - 3 : 0);  // a query cut in two
      if (!reply.empty() && write(master_, reply.data(), reply.size()) < 0) return false;
    }
  }
  bool Write(std::string_view bytes) {
    return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // From now on at most this many bytes a second are read (9600 baud carries 960); 0: all.
  void Throttle(int bytesPerSecond) {
    bytesPerSecond_ = bytesPerSecond;
    budget_ = 0;
    last_ = std::chrono::steady_clock::now();
  }
  // Bytes written by the program and not read yet.
  int Unread() const {
    int n = 0;
    ioctl(master_, FIONREAD, &n);
    return n;
  }
  std::int64_t Bytes() const { return bytes_; }
  bool Answered() const { return answered_; }
  bool Throttled() const { return bytesPerSecond_ > 0; }
  // Whether the blaster (U+2302, as UTF-8) has come over the link: a game has been drawn.
  bool SawBlaster() const { return sawBlaster_; }

 private:
  int master_;
  bool kitty_;
  bool answered_ = false;
  bool sawBlaster_ = false;
  std::int64_t bytes_ = 0;
  std::string tail_;
  int bytesPerSecond_ = 0;
  double budget_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// Typed keys as the terminal sends them: a kitty key report, or the plain character.
std::string Typed(char c, bool kitty) {
  return kitty ? "\x1b[" + std::to_string(static_cast<int>(c)) + "u" : std::string(1, c);
}

// The program on a pseudo-terminal of 80 x range(3) for range(0) seconds (25 rows: two
// columns per cell; 24 rows: one column per cell, the status line beside the field), the
// benchmark answering as a terminal with (range(1) = 1) or without the keyboard protocol:
// everything the program writes, and all the processor time it takes, start-up included, over
// the wall-clock time of the run. With range(2) = 0 a key ends the notice screen after half a
// second and the attract cycle runs; with range(2) = 1 the space bar then starts a game with
// continuous fire.
void BM_ProgramOnATerminal(benchmark::State& state) {
  const bool kitty = state.range(1) != 0;
  const bool game = state.range(2) != 0;
  double bytesPerSecond = 0, cpuShare = 0;
  for (auto _ : state) {
    int master = -1;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = StartProgram(static_cast<int>(state.range(3)), master);
    TerminalSide terminal(master, kitty);
    auto end = start + std::chrono::seconds(state.range(0));
    std::string keys[2] = {Typed('x', kitty),
                           game ? Typed(' ', kitty) + Typed('n', kitty) + Typed('y', kitty) : ""};
    int sent = 0;
    while (std::chrono::steady_clock::now() < end) {
      auto elapsed = std::chrono::steady_clock::now() - start;
      if (terminal.Answered() && sent < 2 &&
          elapsed > std::chrono::milliseconds(500 + 500 * sent)) {
        if (!keys[sent].empty() && !terminal.Write(keys[sent])) state.SkipWithError("write");
        ++sent;
      }
      if (!terminal.Read(50)) state.SkipWithError("write");
    }
    if (!terminal.Write(kitty ? "\x1b[99;5u" : "\x03")) state.SkipWithError("write");
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) terminal.Read(5);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(master);
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    bytesPerSecond = static_cast<double>(terminal.Bytes()) / wall;
    cpuShare = 100.0 * cpu / wall;
    state.SetIterationTime(wall);
  }
  state.counters["bytes/s"] = bytesPerSecond;
  state.counters["cpu_%"] = cpuShare;
}
BENCHMARK(BM_ProgramOnATerminal)
    ->Args({30, 1, 0, 25})
    ->Args({30, 0, 0, 25})
    ->Args({30, 1, 1, 25})
    ->Args({30, 0, 1, 25})
    ->Args({30, 1, 0, 24})
    ->Args({30, 0, 0, 24})
    ->Args({30, 1, 1, 24})
    ->Args({30, 0, 1, 24})
    ->ArgNames({"seconds", "kitty", "game", "rows"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The program on a slow link: on a pseudo-terminal of 80 x 25 without the keyboard protocol,
// whose reader takes range(0) bytes a second (960: 9600 baud), from the first byte on
// (range(1) = 0: the notice screen, the title board and a game with continuous fire all come
// over the slow link) or from two seconds into the game (range(1) = 1: the start-up at full
// speed). Sampled every 100 ms while the link is slow: the bytes the program has written that
// the terminal has not read yet, the most of them and the mean, over the whole time and over
// the last five seconds (the game); the picture's lag is the bytes waiting over the link's
// rate. Then the time from Ctrl+C to the program's end, and whether the game was reached (the
// keys are typed at set times, and a program that does not read them while it writes never
// gets there).
void BM_ProgramOnASlowLink(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const bool fromStart = state.range(1) == 0;
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    double most = 0, total = 0;
    int samples = 0;
    void Add(double w) {
      most = std::max(most, w);
      total += w;
      ++samples;
    }
    double Mean() const { return total / std::max(samples, 1); }
  } whole, game;
  double quitMs = 0;
  bool played = false;
  for (auto _ : state) {
    whole = game = Waiting{};
    int master = -1;
    auto start = Clock::now();
    pid_t pid = StartProgram(25, master);
    TerminalSide terminal(master, false);
    if (fromStart) terminal.Throttle(rate);
    // Reads for d; while the link is slow, samples what waits every 100 ms.
    auto next = Clock::now();
    auto until = [&](Clock::duration d, bool inGame) {
      for (auto end = Clock::now() + d; Clock::now() < end;) {
        terminal.Read(5);
        if (!terminal.Throttled() || Clock::now() < next) continue;
        next += std::chrono::milliseconds(100);
        double waiting = terminal.Unread();
        whole.Add(waiting);
        if (inGame) game.Add(waiting);
      }
    };
    until(std::chrono::milliseconds(500), false);
    terminal.Write("x");
    until(std::chrono::milliseconds(3000), false);
    terminal.Write(" ny");
    until(std::chrono::milliseconds(2000), false);
    if (!fromStart) {
      terminal.Throttle(rate);
      next = Clock::now();
    }
    until(std::chrono::seconds(5), true);
    played = terminal.SawBlaster();
    auto quit = Clock::now();
    if (!terminal.Write("\x03")) state.SkipWithError("write");
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) terminal.Read(5);
    quitMs = std::chrono::duration<double, std::milli>(Clock::now() - quit).count();
    close(master);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["waiting_bytes_max"] = whole.most;
  state.counters["waiting_bytes_mean"] = whole.Mean();
  state.counters["picture_lag_max_s"] = whole.most / rate;
  state.counters["picture_lag_mean_s"] = whole.Mean() / rate;
  state.counters["game_lag_max_s"] = game.most / rate;
  state.counters["game_lag_mean_s"] = game.Mean() / rate;
  state.counters["quit_ms"] = quitMs;
  state.counters["game_reached"] = played ? 1 : 0;
}
BENCHMARK(BM_ProgramOnASlowLink)
    ->Args({960, 0})
    ->Args({240, 0})
    ->Args({960, 1})
    ->Args({240, 1})
    ->ArgNames({"bytes_per_s", "slow_from"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The backend itself on a pseudo-terminal, under a stand-in for a busy game: every pass moves
// range(0) cells and waits out an empty crawler slot, for range(1) seconds of real time.
// Reported: bytes written per second and the game thread's share of one core (the game's
// stand-in, the backend's pacing, rendering and writing).
void BM_BackendUnderABusyPage(benchmark::State& state) {
  double bytesPerSecond = 0, cpuShare = 0;
  for (auto _ : state) {
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      state.SkipWithError("openpty");
      return;
    }
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> bytes{0};
    std::thread reader([&] {
      char buf[65536];
      while (!done) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) bytes += n;
      }
    });
    {
      TerminalGuard guard;
      std::string why;
      if (!guard.Open(slave, slave, why)) {
        state.SkipWithError(why.c_str());
        done = true;
        reader.join();
        return;
      }
      TerminalOptions options;
      options.detectTimeout = std::chrono::milliseconds(0);
      TerminalBackend backend(guard, options);
      Console con(backend);
      backend.Start(con);
      std::mt19937 rng(3);
      rusage before{}, after{};
      getrusage(RUSAGE_THREAD, &before);
      std::int64_t startBytes = bytes;
      auto start = std::chrono::steady_clock::now();
      auto end = start + std::chrono::seconds(state.range(1));
      while (std::chrono::steady_clock::now() < end) {
        con.BeginPass();
        for (int i = 0; i < state.range(0); ++i) {
          int off = static_cast<int>(rng() % (kRows * kCols)) * 2;
          con.PutCell(off, static_cast<int>(rng() % 256));
          con.PutAttr(off, static_cast<int>(rng() % 16));
        }
        con.Pause(70);
      }
      getrusage(RUSAGE_THREAD, &after);
      double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      auto seconds = [](const rusage& r) {
        return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
               static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
      };
      bytesPerSecond = static_cast<double>(bytes - startBytes) / wall;
      cpuShare = 100.0 * (seconds(after) - seconds(before)) / wall;
      state.SetIterationTime(wall);
    }
    done = true;
    reader.join();
    close(master);
    close(slave);
  }
  state.counters["bytes/s"] = bytesPerSecond;
  state.counters["cpu_%"] = cpuShare;
}
BENCHMARK(BM_BackendUnderABusyPage)
    ->Args({20, 5})
    ->Args({200, 5})
    ->ArgNames({"cells_per_pass", "seconds"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Without the keyboard protocol: the backend on a pseudo-terminal, a stand-in game making
// passes, and a key held as a terminal reports it: a press, 500 ms later the first auto-repeat,
// then a repeat every range(0) ms for a second, then nothing. Reported: the real time from the
// last repeat written to the first pass that no longer finds the key held (the mean over the
// iterations, and the longest), and the repeat interval the backend learned.
void BM_LegacyReleaseAfterTheLastRepeat(benchmark::State& state) {
  const auto interval = std::chrono::milliseconds(state.range(0));
  using Clock = std::chrono::steady_clock;
  double totalMs = 0, worstMs = 0;
  int runs = 0;
  for (auto _ : state) {
    auto began = Clock::now();
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      state.SkipWithError("openpty");
      return;
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
      char buf[65536];
      while (!done) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(master, buf, sizeof buf) < 0) break;
      }
    });
    std::atomic<std::int64_t> lastRepeatNs{0};
    std::atomic<bool> repeatsOver{false};
    double delayMs = -1;
    {
      TerminalGuard guard;
      std::string why;
      if (!guard.Open(slave, slave, why)) {
        state.SkipWithError(why.c_str());
        done = true;
        reader.join();
        return;
      }
      TerminalOptions options;
      options.detectTimeout = std::chrono::milliseconds(0);  // no answer: no protocol
      TerminalBackend backend(guard, options);
      Console con(backend);
      backend.Start(con);
      std::thread typist([&] {
        const std::string right = "\x1b[C";
        auto t = Clock::now() + std::chrono::milliseconds(100);
        auto type = [&] {
          std::this_thread::sleep_until(t);
          if (write(master, right.data(), right.size()) < 0) return;
          lastRepeatNs =
              std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                  .count();
        };
        type();
        t += std::chrono::milliseconds(500);
        for (auto end = t + std::chrono::seconds(1); t <= end; t += interval) type();
        repeatsOver = true;
      });
      auto giveUp = Clock::now() + std::chrono::seconds(5);
      while (Clock::now() < giveUp) {
        con.BeginPass();
        bool held = (con.LockKeysDown() & 16) != 0;
        if (repeatsOver && !held) {
          auto now =
              std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                  .count();
          delayMs = static_cast<double>(now - lastRepeatNs) / 1e6;
          break;
        }
        con.Pause(70);
      }
      typist.join();
      state.counters["learned_interval_ms"] =
          std::chrono::duration<double, std::milli>(backend.RepeatInterval()).count();
    }
    done = true;
    reader.join();
    close(master);
    close(slave);
    if (delayMs < 0) {
      state.SkipWithError("the key was never let go");
      return;
    }
    totalMs += delayMs;
    worstMs = std::max(worstMs, delayMs);
    ++runs;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
  }
  state.counters["release_delay_ms"] = totalMs / std::max(runs, 1);
  state.counters["worst_delay_ms"] = worstMs;
}
BENCHMARK(BM_LegacyReleaseAfterTheLastRepeat)
    ->Arg(33)
    ->Arg(40)
    ->Arg(91)
    ->ArgName("repeat_ms")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Taps and a hold against a real game on the backend (bench/TapTrials.h), on a pseudo-terminal
// that answers as a terminal with (range(0) = 1) or without the keyboard protocol: with it each
// key reports its press and its release, without it only its presses and auto-repeats.
void BM_TapsOnATerminal(benchmark::State& state) {
  const bool kitty = state.range(0) != 0;
  bench::TapFigures figures;
  std::mt19937 rng(11);
  for (auto _ : state) {
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      state.SkipWithError("openpty");
      return;
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
      std::string seen;
      bool answered = false;
      char buf[65536];
      while (!done) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0 || answered) continue;
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find("\x1b[c") == std::string::npos) continue;
        std::string reply = std::string(kitty ? "\x1b[?0u" : "") + "\x1b[?62;22c";
        answered = write(master, reply.data(), reply.size()) > 0;
      }
    });
    {
      TerminalGuard guard;
      std::string why;
      if (!guard.Open(slave, slave, why)) {
        state.SkipWithError(why.c_str());
        done = true;
        reader.join();
        return;
      }
      TerminalBackend backend(guard, TerminalOptions{});
      Console con(backend);
      Game g(con);
      backend.SetPassReads([&g] { return PassReadsOf(&g); });
      backend.Start(con);
      if (backend.KittyProtocol() != kitty) state.SkipWithError("the protocol was not as asked");
      auto key = [&](bench::Side side, bool down) {
        std::string bytes = side == bench::Side::Right ? "C" : "D";
        bytes = down || !kitty ? "\x1b[" + bytes : "\x1b[1;1:3" + bytes;
        if (write(master, bytes.data(), bytes.size()) < 0) done = true;
      };
      auto began = std::chrono::steady_clock::now();
      bench::PlayTapTrial(g, key, kitty, rng, figures);
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
    done = true;
    reader.join();
    close(master);
    close(slave);
  }
  bench::ReportTapFigures(state, figures);
}
BENCHMARK(BM_TapsOnATerminal)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("kitty")
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zorb
