// How fast the program runs headless: game passes per second, and a whole scripted run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "frontend/FrontEnd.h"
#include "game/StateReport.h"
#include "headless/ScriptRunner.h"

namespace zorb {
namespace {

// A backend that only counts: the cost of the game itself, with the console's bookkeeping.
class CountingBackend : public Backend {
 public:
  void PassStarting(Console&) override {}
  void PollStarting(Console&) override {}
  std::string TimeOfDay() override { return "00:00:17"; }
};

// Passes of a game in progress: the start of a game is set up once, then timed pass by pass.
void BM_GamePass(benchmark::State& state) {
  CountingBackend backend;
  Console con(backend);
  Game g(con);
  g.s.ContinuousFire = static_cast<i16>(state.range(0));
  SetUpGame(g);
  for (auto _ : state) {
    if (GamePass(g) != PassResult::Continue) SetUpGame(g);
  }
  state.counters["passes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GamePass)->Arg(0)->Arg(1)->ArgName("continuous_fire");

// The whole program from its start under a script: through the notice screen into a game with
// continuous fire, and after each game over (the next poll) through the high-score entry and the
// options into the next one, for 30 games. Reported per 100,000 passes.
std::string ThirtyGames() {
  std::string text = "clock 17\ntype \"x\"\nwait 3 polls\ntype \" ny\"\n";
  for (int game = 1; game < 30; ++game)
    text += "wait 3 polls\nwait 1 polls\ntype \"\\r\"\nwait 1 polls\ntype \" ny\"\n";
  return text + "wait 3 polls\n";
}

void BM_ScriptedRun(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::int64_t passes = 0;
  for (auto _ : state) {
    ScriptError error;
    auto script = ParseScript(ThirtyGames(), error);
    ScriptRunner runner(std::move(*script), sink);
    Console con(runner);
    Game g(con);
    runner.SetStateReporter([&g] { return StateJson(g); });
    runner.Start(con);
    RunProgram(g);
    passes += con.Passes();
  }
  std::fclose(sink);
  state.counters["passes/run"] =
      benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
  state.counters["s/100k passes"] = benchmark::Counter(
      static_cast<double>(passes) / 1e5, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScriptedRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorb
