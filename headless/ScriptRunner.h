// Runs a script against the program: the script's lines type keys, hold and release them, set
// the clock and print the page and the state, each at the poll or the pass its wait names.
//
// Headless, nothing else happens: no time is spent and nothing is shown. For a replay, a real
// backend can be given as the display; it then shows the run and paces it, while the keys
// still come from the script.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "console/Console.h"
#include "console/PageDump.h"
#include "headless/Script.h"
#include "headless/ScriptSource.h"

namespace zorb {

// Compares two state objects field by field. Returns "" when they are equal, otherwise the
// mismatch as "expected FIELD=VALUE, found FIELD=VALUE" for the first field that differs.
std::string CompareStates(const std::string& expected, const std::string& found);

class ScriptRunner : public Backend {
 public:
  static constexpr std::int64_t kDefaultMaxSteps = 100'000'000;
  // A tones line reports at most this many speaker calls, the latest since the tones line
  // before it; older ones are dropped, so a bot that never asks for them holds no more.
  static constexpr std::size_t kTonesKept = 65'536;

  ScriptRunner(Script script, std::FILE* out, std::int64_t maxSteps = kDefaultMaxSteps);
  // Lines from any source: a script file's text, or a stream read as the run needs its lines.
  ScriptRunner(std::unique_ptr<LineSource> lines, std::FILE* out,
               std::int64_t maxSteps = kDefaultMaxSteps);

  // The JSON object printed by a state line; the program supplies it, as it knows the game.
  void SetStateReporter(std::function<std::string()> reporter) {
    stateReporter_ = std::move(reporter);
  }
  // The JSON object printed by an observe line: the state and what the screen shows.
  void SetObserver(std::function<std::string()> observer) { observer_ = std::move(observer); }
  // Writes the page as a picture file for a screenshot line; the program supplies it, as the
  // console knows no picture formats. Returns false and says why when it cannot.
  using ScreenshotWriter =
      std::function<bool(const Console& con, const std::string& path, std::string& why)>;
  void SetScreenshotWriter(ScreenshotWriter writer) { screenshotWriter_ = std::move(writer); }
  // Sets the high-score table the run's store answers with next, for a scores line; the program
  // supplies it, as the machine knows no tables. Returns false and says why when it cannot.
  using ScoresSetter = std::function<bool(
      const std::vector<std::pair<std::string, std::string>>& entries, std::string& why)>;
  void SetScoresSetter(ScoresSetter setter) { scoresSetter_ = std::move(setter); }
  // Where errors go (standard error unless set): a replay in a terminal holds them until the
  // terminal is given back.
  void SetErrors(std::FILE* err) { err_ = err; }
  // A backend that shows and paces the run (for replays); none for a headless run.
  void SetDisplay(Backend* display) { display_ = display; }
  // Ends the run with status 3 once it has made this many polls and passes in all (none when
  // 0, the default): for scripts from others, whose waits may each come just under the bound
  // of a wait.
  void SetRunBound(std::int64_t steps) { runBound_ = steps; }
  // Told once where the run's script ended, for a replay being watched: at its end, all its
  // lines carried out and every expect line held (true), or at the line where it first failed
  // (false): an expect line that did not hold, a wait not reached, a line that could not be
  // carried out.
  void SetOnEnd(std::function<void(bool asRecorded, std::int64_t line)> onEnd) {
    onEnd_ = std::move(onEnd);
  }
  // The name of out in messages ("standard output" unless set).
  void SetOutputName(std::string name) { outName_ = std::move(name); }

  // Writes out what is printed and still buffered. When that fails the run is stopped with
  // status 5 and the message is given (once). Returns whether everything was written.
  bool FlushOutput(Console& con);

  // Carries out the lines before the first wait. The console stops if there is no wait.
  void Start(Console& con);

  void PassStarting(Console& con) override;
  void PollStarting(Console& con) override;
  void ClockAdvanced(Console& con) override;
  void ToneCalled(Console& con, int frequency, double durationTicks,
                  const Speaker::Result& result) override;
  void TuneCalled(Console& con, std::string_view text) override;
  std::string TimeOfDay() override;

 private:
  void Step(Console& con, bool isPoll);
  void RunLines(Console& con);
  // Tells the script's end (once) to whoever asked.
  void Ended(bool asRecorded, std::int64_t line);
  // Takes the script's next line into l. False at the end of the script, where the run ends,
  // and at a line that cannot be carried out, where it is stopped with its message.
  bool NextLine(Console& con, ScriptLine& l);
  // Carries out a line other than a wait; false when that stopped the run.
  bool CarryOut(Console& con, const ScriptLine& l);
  // A hold or release line: the keys' bits, and the toggles a press flips.
  void HoldOrRelease(Console& con, const ScriptLine& l);
  // What a dump, state, observe or tones line prints; a tones line begins a new list.
  std::string Report(Console& con, ScriptLine::Kind kind);
  // An expect line: false, the run stopped with the mismatch, when the page or the state
  // differs from what it expects.
  bool Check(Console& con, const ScriptLine& l);
  // A screenshot line: false, the run stopped with the reason, when the file cannot be written.
  bool TakeScreenshot(Console& con, const ScriptLine& l);
  // A scores line: false, the run stopped with the reason, when the table cannot be set.
  bool SetScores(Console& con, const ScriptLine& l);
  std::string StateObject() const;
  void Print(Console& con, const std::string& text);
  void WriteFailed(Console& con);

  std::unique_ptr<LineSource> lines_;
  std::FILE* out_;
  std::FILE* err_ = stderr;
  std::string outName_ = "standard output";
  bool writeFailed_ = false;
  std::int64_t maxSteps_;
  std::int64_t runBound_ = 0;
  std::int64_t runSteps_ = 0;  // polls and passes seen while waiting
  std::function<std::string()> stateReporter_;
  std::function<std::string()> observer_;
  ScreenshotWriter screenshotWriter_;
  ScoresSetter scoresSetter_;
  Backend* display_ = nullptr;
  std::function<void(bool, std::int64_t)> onEnd_;

  ScriptLine wait_;  // the wait in progress, when waiting_
  bool waiting_ = false;
  std::int64_t waitCount_ = 0;  // polls or passes seen by that wait
  std::int64_t waitSteps_ = 0;  // polls and passes together seen by that wait
  int seconds_ = 0;
  std::uint8_t held_ = 0;  // keys held now, by their bits
  bool KeepingTones() const;
  void KeepTone(std::string line);
  std::deque<std::string> tones_;  // the latest speaker calls since the last tones line
};

}  // namespace zorb
