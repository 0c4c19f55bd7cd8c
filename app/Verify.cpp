#include "app/Verify.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/RunScores.h"
#include "console/Console.h"
#include "console/Cp437.h"
#include "console/ExitStatus.h"
#include "frontend/FrontEnd.h"
#include "frontend/Observation.h"
#include "game/StateReport.h"
#include "headless/Script.h"
#include "headless/ScriptRunner.h"
#include "headless/ScriptSource.h"

namespace zorb {

namespace {

// Watches the run between the console and the script's runner: a game starts at its first
// pass and has ended once the front end says so; its initials are in once the high-score entry
// has been left for another screen.
class GameWatcher : public Backend {
 public:
  explicit GameWatcher(Backend& inner) : inner_(inner) {}
  void Watch(const FrontEnd& front) { front_ = &front; }

  void PassStarting(Console& con) override {
    Look(con, true);
    inner_.PassStarting(con);
    seedChosen_ = con.ChosenGameSeed().has_value();
  }
  void PollStarting(Console& con) override {
    Look(con, false);
    inner_.PollStarting(con);
    seedChosen_ = con.ChosenGameSeed().has_value();
  }
  void ClockAdvanced(Console& con) override { inner_.ClockAdvanced(con); }
  void ToneCalled(Console& con, int frequency, double durationTicks,
                  const Speaker::Result& result) override {
    inner_.ToneCalled(con, frequency, durationTicks, result);
  }
  void TuneCalled(Console& con, std::string_view text) override { inner_.TuneCalled(con, text); }
  std::string TimeOfDay() override { return inner_.TimeOfDay(); }

  // After the run: a game that ended at the run's last step counts too.
  void Finish(const Console& con) { Look(con, false); }
  std::vector<VerifiedGame>& Games() { return games_; }

 private:
  void Look(const Console& con, bool pass) {
    if (!front_) return;
    const FrontEnd& g = *front_;
    if (inGame_ && g.gameOver) {
      inGame_ = false;
      VerifiedGame& game = games_.emplace_back();
      game.score = std::llround(g.s.Score);
      game.passes = con.Passes() - firstPass_ + 1;
      game.wave = g.s.Wave;
      game.sound = g.s.SoundOn != 0;
      game.continuousFire = g.s.ContinuousFire != 0;
      game.seeded = seeded_;
      awaitingInitials_ = true;
      sawEntry_ = false;
    }
    if (awaitingInitials_ && g.shown == Shown::Entry) sawEntry_ = true;
    if (awaitingInitials_ && sawEntry_ && g.shown != Shown::Entry) {
      awaitingInitials_ = false;
      games_.back().initials = Utf8Initials(g.fe.HighScores[g.fe.NewestEntry].Initials);
    }
    if (pass && !inGame_ && g.shown == Shown::Game && !g.gameOver) {
      // The game's set-up has used up a seed chosen for it, if one was.
      inGame_ = true;
      awaitingInitials_ = false;
      firstPass_ = con.Passes();
      seeded_ = seedChosen_ && !con.ChosenGameSeed().has_value();
    }
  }

  static std::string Utf8Initials(const std::string& page) {
    std::string out;
    std::size_t keep = page.find_last_not_of(' ');
    for (std::size_t i = 0; keep != std::string::npos && i <= keep; ++i)
      AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(page[i])));
    return out;
  }

  Backend& inner_;
  const FrontEnd* front_ = nullptr;
  std::vector<VerifiedGame> games_;
  bool inGame_ = false;
  bool seedChosen_ = false;
  bool seeded_ = false;
  bool awaitingInitials_ = false;
  bool sawEntry_ = false;
  std::int64_t firstPass_ = 0;
};

// A stream that takes everything and keeps nothing: what the recording's lines print.
std::FILE* Discard() {
  cookie_io_functions_t io{};
  io.write = [](void*, const char*, std::size_t size) -> ssize_t {
    return static_cast<ssize_t>(size);
  };
  return fopencookie(nullptr, "w", io);
}

}  // namespace

Verification VerifyRecording(std::string text, std::int64_t maxRunSteps) {
  Verification v;
  ScriptError e;
  // Checked as a replay is: a line that would write a file is refused.
  std::unique_ptr<ScriptText> lines = ScriptText::Check(std::move(text), e, false);
  if (!lines) {
    v.status = kExitBadInput;
    v.error = "script line " + std::to_string(e.lineNumber) + ": " + e.message;
    return v;
  }
  if (lines->KindBeforeLast() != ScriptLine::Kind::ExpectState ||
      lines->LastKind() != ScriptLine::Kind::ExpectHex) {
    v.status = kExitBadInput;
    v.error =
        "the recording does not end with its two expect lines (state, then hex): it is cut "
        "short or is not a recording";
    return v;
  }
  // A wait ends at the latest when its count is reached, so the counts added up are the least
  // a replay would run: past the bound it is not run at all.
  if (lines->Waited() > maxRunSteps) {
    v.status = kExitWaitNotReached;
    v.error = "the recording waits for more than the bound of " + std::to_string(maxRunSteps) +
              " polls and passes (--max-run-steps), so it is not run";
    return v;
  }

  std::FILE* out = Discard();
  char* errText = nullptr;
  std::size_t errSize = 0;
  std::FILE* err = open_memstream(&errText, &errSize);
  if (!out || !err) {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    std::free(errText);
    throw std::bad_alloc();
  }
  {
    Game* game = nullptr;
    ScriptRunner runner(std::move(lines), out);
    runner.SetErrors(err);
    runner.SetRunBound(maxRunSteps);
    runner.SetStateReporter([&game] { return StateJson(*game); });
    GameWatcher watcher(runner);
    Console con(watcher, Pacing{});
    Game g(con);
    game = &g;
    FrontEnd front(g);
    // The table is kept in memory, from the empty one, as a replay keeps it; a recording made
    // with a table from a file carries it as scores lines, which set this one and no file.
    RunScores scores(nullptr, nullptr);
    front.scores = &scores;
    runner.SetScoresSetter(
        [&scores](const std::vector<std::pair<std::string, std::string>>& entries,
                  std::string& why) { return scores.SetNext(entries, why); });
    watcher.Watch(front);
    runner.SetObserver([&front] { return ObserveJson(front); });
    runner.Start(con);
    if (!con.Stopped()) RunProgram(front);
    watcher.Finish(con);
    v.status = con.ExitStatus();
    v.steps = con.Passes() + con.Polls();
    v.games = std::move(watcher.Games());
  }
  std::fclose(out);
  std::fclose(err);
  std::string message(errText ? errText : "", errSize);
  std::free(errText);
  // The runner's words, as the program would print them, without its name and line end.
  constexpr std::string_view kName = "zorbling: ";
  if (message.compare(0, kName.size(), kName) == 0) message.erase(0, kName.size());
  while (!message.empty() && message.back() == '\n') message.pop_back();
  v.error = v.status == kExitOk ? std::string() : message;
  if (v.status != kExitOk) v.games.clear();
  return v;
}

}  // namespace zorb
