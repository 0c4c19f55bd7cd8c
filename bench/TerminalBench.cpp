// What playing in a terminal costs: the renderer's frames, the decoder's throughput, and the
// program itself on a pseudo-terminal (bytes written per second and the share of one core).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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
  // Typed keys as the terminal sends them: a kitty key report, or the plain character.
  auto typed = [kitty](char c) {
    return kitty ? "\x1b[" + std::to_string(static_cast<int>(c)) + "u" : std::string(1, c);
  };
  double bytesPerSecond = 0, cpuShare = 0;
  for (auto _ : state) {
    int master = -1;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = static_cast<unsigned short>(state.range(3));
    auto start = std::chrono::steady_clock::now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      execl(ZORBLING_PROGRAM, "zorbling", "--terminal", static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string seen;
    bool answered = false;
    std::int64_t bytes = 0;
    auto end = start + std::chrono::seconds(state.range(0));
    std::string keys[2] = {typed('x'), game ? typed(' ') + typed('n') + typed('y') : ""};
    int sent = 0;
    while (std::chrono::steady_clock::now() < end) {
      auto elapsed = std::chrono::steady_clock::now() - start;
      if (answered && sent < 2 && elapsed > std::chrono::milliseconds(500 + 500 * sent)) {
        if (!keys[sent].empty() && write(master, keys[sent].data(), keys[sent].size()) < 0)
          state.SkipWithError("write");
        ++sent;
      }
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 50);
      char buf[65536];
      for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) {
        bytes += n;
        if (answered) continue;
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find("\x1b[c") == std::string::npos) continue;
        std::string reply = std::string(kitty ? "\x1b[?0u" : "") + "\x1b[?62;22c";
        answered = write(master, reply.data(), reply.size()) > 0;
      }
    }
    const char* quit = kitty ? "\x1b[99;5u" : "\x03";
    if (write(master, quit, std::string_view(quit).size()) < 0) state.SkipWithError("write");
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(master);
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    bytesPerSecond = static_cast<double>(bytes) / wall;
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
