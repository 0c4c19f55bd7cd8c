// Records a run as a headless script from which it can be reproduced exactly.
//
// The recorder is a layer around any backend: the inner backend senses the keys and the clock,
// and the recorder writes down what the program saw, at the step it saw it: a `type` line at
// the poll that returned each key, `hold`/`release` lines at the pass that first sampled each
// change of the keyboard bytes, a `clock` line whenever a read of the clock changes the
// seconds, with `wait N polls` / `wait N passes` lines between. When the run ends, the recorder
// writes the wait that reaches the step where it ended and two `expect` lines, so that a replay
// checks itself. Every line is flushed as it is written, so a recording cut short is still a
// valid script up to its last line. Changes of the keyboard bytes made at a poll (by a script
// driving the run) are written at that poll, and so is a seed chosen for the next game.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "console/Console.h"

namespace zorb {

class Recorder : public Backend {
 public:
  // out stays open for the recorder's lifetime; state gives the state line's JSON object.
  Recorder(Backend& inner, std::FILE* out, std::function<std::string()> state);

  void PassStarting(Console& con) override;
  void PollStarting(Console& con) override;
  void ClockAdvanced(Console& con) override { inner_->ClockAdvanced(con); }
  void ToneCalled(Console& con, int frequency, double durationTicks,
                  const Speaker::Result& result) override {
    inner_->ToneCalled(con, frequency, durationTicks, result);
  }
  void TuneCalled(Console& con, std::string_view text) override { inner_->TuneCalled(con, text); }
  std::string TimeOfDay() override;

  // Runs start (the lines a script carries out before the run's first step, which may hold or
  // release keys outside any step) and writes down the changes it made to the keyboard bytes,
  // so that a replay makes them at the same moment.
  void Begin(Console& con, const std::function<void()>& start);
  // Writes a line the program gives at the step in progress (after the wait that reaches it), so
  // that a replay carries it out at the start of that step, before the program goes on from it:
  // what the run took in from outside the machine, such as a high-score table read from a file.
  void Note(const std::string& line) { Line(line); }
  // Writes the closing wait and the expect lines (once). Called when the run has ended.
  void Finish(Console& con);
  // The lines Finish would write now, without writing them: with the text written so far they
  // make a script of the run up to this moment. Called at a pass or a poll, where a replay can
  // stop too.
  std::string Ending(const Console& con) const;
  // Why the recording could not be written ("" while every line was): a failed write stops the
  // run with status 5.
  const std::string& Problem() const { return problem_; }

 private:
  void Step(bool isPoll);
  std::string PendingWait() const;
  void Line(const std::string& text);
  void KeyChangeLines(std::uint8_t shiftBefore, std::uint8_t locksBefore, Console& con);
  void SeedLine(const Console& con);
  void KeyLines(std::uint8_t before, std::uint8_t after, std::uint8_t mask, const char* verb);

  Backend* inner_;
  std::FILE* out_;
  std::function<std::string()> state_;
  std::int64_t pollsSince_ = 0;        // polls since the last wait written
  std::int64_t passesSince_ = 0;       // passes since the last wait written
  bool anyStep_ = false;               // a poll or a pass has happened
  bool stepIsPoll_ = false;            // the kind of the latest step
  bool waitWritten_ = false;           // the latest step has its wait line already
  int seconds_ = 0;                    // the seconds the replay's clock reads now
  std::optional<std::uint32_t> seed_;  // the game seed chosen, as last written
  bool finished_ = false;
  std::string problem_;
  Console* con_ = nullptr;
};

// The text of a `type` line's quoted string for one key, escaped as the script language reads it.
std::string QuoteKey(const Key& key);

}  // namespace zorb
