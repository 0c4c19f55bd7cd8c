// How fast the program runs headless: game passes per second, and a whole scripted run.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "console/headless/ScriptRunner.h"
#include "frontend/FrontEnd.h"
#include "game/StateReport.h"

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
  StartGameForBenchmark(g);
  for (auto _ : state) {
    if (GamePass(g) != PassResult::Continue) StartGameForBenchmark(g);
  }
  state.counters["passes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GamePass)->Arg(0)->Arg(1)->ArgName("continuous_fire");

// The whole program from its start under a script that runs 100,000 passes and prints the state.
void BM_ScriptedRun100kPasses(benchmark::State& state) {
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    ScriptError error;
    auto script = ParseScript("clock 17\nwait 100000 passes\nstate\n", error);
    ScriptRunner runner(std::move(*script), sink);
    Console con(runner);
    Game g(con);
    runner.SetStateReporter([&g] { return StateJson(g); });
    runner.Start(con);
    RunProgram(g);
    benchmark::DoNotOptimize(con.Passes());
  }
  std::fclose(sink);
}
BENCHMARK(BM_ScriptedRun100kPasses)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorb
