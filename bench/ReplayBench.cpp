// What a jump back costs a replay being watched: the run started over from the recording and
// taken at full speed, without frames or waits, through the live backend's loop, to the end of
// a long recording (30 games, about 269,000 passes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/Session.h"
#include "app/WatchedReplay.h"
#include "platform/live/LiveBackend.h"

namespace zorb {
namespace {

// The live backend with nothing to pump, show or wait for: the loop's own cost.
class BareLive : public LiveBackend {
 public:
  VirtualNs end = 0;  // the game's clock when the last frame was asked for (the end)

 protected:
  void Pump(Console&) override {}
  std::optional<Clock::time_point> PresentFrame(Console& con) override {
    end = con.Now();
    return std::nullopt;
  }
  void WaitUntil(Console&, Clock::time_point) override {}
};

// The whole program under a script of 30 games with continuous fire, recorded; written to
// path.
bool RecordThirtyGames(const std::string& dir, const std::string& path) {
  std::string text = "clock 17\ntype \"x\"\nwait 3 polls\ntype \" ny\"\n";
  for (int game = 1; game < 30; ++game)
    text += "wait 3 polls\nwait 1 polls\ntype \"\\r\"\nwait 1 polls\ntype \" ny\"\n";
  text += "wait 3 polls\n";
  std::string script = dir + "/games.zs";
  std::ofstream(script) << text;
  Options options;
  options.headless = true;
  options.script = script;
  options.record = path;
  Session session;
  std::string error;
  int status = 0;
  if (!session.Prepare(options, error, status)) return false;
  std::FILE* sink = std::fopen("/dev/null", "w");
  status = Play(session, nullptr, Pacing{}, sink, sink);
  std::fclose(sink);
  std::remove(script.c_str());
  return status == 0;
}

void BM_JumpBackToTheEnd(benchmark::State& state) {
  char dir[] = "/tmp/zorbling-bench-XXXXXX";
  if (!mkdtemp(dir)) return state.SkipWithError("no temporary folder");
  std::string recording = std::string(dir) + "/games-recorded.zs";
  if (!RecordThirtyGames(dir, recording)) return state.SkipWithError("the recording failed");
  VirtualNs clock = 0;
  for (auto _ : state) {
    Options options;
    options.replay = recording;
    Session session;
    std::string error;
    int status = 0;
    if (!session.Prepare(options, error, status)) return state.SkipWithError(error.c_str());
    BareLive live;
    live.SetKeysOnlyQuit(true);
    // A jump to a pass beyond the end: the whole run at full speed, as after a jump back.
    live.Replay().GoToPass(std::int64_t{1} << 40, {});
    HeldOutput out, err;
    if (PlayLive(session, live, Pacing{}, out, err, {}) != 0)
      return state.SkipWithError("the replay did not play as recorded");
    clock = live.end;
  }
  std::remove(recording.c_str());
  rmdir(dir);
  // The game's clock the run covers, in seconds.
  state.counters["game_s"] = static_cast<double>(clock) / 1e9;
}
BENCHMARK(BM_JumpBackToTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zorb
