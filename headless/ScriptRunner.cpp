/*
 * Runs a script against a Console in bursts: lines are carried out one after another until a wait,
 * and the rest follows when that wait is met. Start runs the first burst; after that PassStarting
 * and PollStarting call Step, which counts towards the wait and goes back into RunLines. Reports
 * go to out_ and messages to err_. The run ends through con.Stop, whose status tells a finished
 * script from bad input, a mismatch, a wait not reached or output that cannot be written. Speaker
 * calls are collected on the side for the tones line, and a display, if set, is passed the same
 * events.
 */
#include "headless/ScriptRunner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "console/ExitStatus.h"
#include "console/TextEscapes.h"

namespace zorb {

namespace {

// The fields of a flat JSON object as written by the state line: "key":value pairs whose
// values are numbers or lists of numbers.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& json) {
  // For {"a":1,"b":[2,3]} this gives the pairs a, 1 and b, [2,3]. Values stay text and are not
  // converted.
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t i = 1;  // past '{'
  while (i < json.size() && json[i] != '}') {
    std::size_t keyStart = json.find('"', i);
    std::size_t keyEnd = keyStart == std::string::npos ? keyStart : json.find('"', keyStart + 1);
    // Text that does not go on as a quoted key and a colon ends the reading; the pairs found so
    // far are kept.
    if (keyEnd == std::string::npos || keyEnd + 1 >= json.size() || json[keyEnd + 1] != ':') break;
    std::size_t v = keyEnd + 2, depth = 0, j = v;
    for (; j < json.size(); ++j) {
      if (json[j] == '[') ++depth;
      if (json[j] == ']') --depth;
      // Only a comma or brace outside brackets ends a value, so the commas within a list stay part
      // of it.
      if (depth == 0 && (json[j] == ',' || json[j] == '}')) break;
    }
    fields.emplace_back(json.substr(keyStart + 1, keyEnd - keyStart - 1), json.substr(v, j - v));
    i = j + 1;
  }
  return fields;
}

// A value as a mismatch message quotes it: at most kQuotedMost bytes, so that a huge expected
// value cannot flood standard error.
constexpr std::size_t kQuotedMost = 100;
std::string Quoted(std::string_view value) {
  if (value.size() <= kQuotedMost) return std::string(value);
  return std::string(value.substr(0, kQuotedMost)) + "...";
}

}  // namespace

// Returns an empty string for a match, otherwise a message naming the first field that differs.
std::string CompareStates(const std::string& expected, const std::string& found) {
  // The texts are compared as they stand, so the order of the keys matters as well as the values.
  if (expected == found) return "";
  auto e = Fields(expected);
  auto f = Fields(found);
  // Runs to the end of the longer list. Expecting {"a":1} and finding {"a":1,"b":2} gives
  // "expected nothing more, found b=2".
  for (std::size_t i = 0; i < e.size() || i < f.size(); ++i) {
    std::string ew = i < e.size() ? e[i].first + "=" + e[i].second : "nothing more";
    std::string fw = i < f.size() ? f[i].first + "=" + f[i].second : "nothing more";
    if (ew != fw) return "expected " + Quoted(ew) + ", found " + Quoted(fw);
  }
  // Reached when the texts differ but the fields read from them agree; an empty result here would
  // pass for a match.
  return "expected state " + Quoted(expected) + ", found state " + Quoted(found);
}

// Wraps a parsed script as a LineSource, so both constructors feed the same reading path.
ScriptRunner::ScriptRunner(Script script, std::FILE* out, std::int64_t maxSteps)
    : ScriptRunner(std::make_unique<ParsedLines>(std::move(script)), out, maxSteps) {}

ScriptRunner::ScriptRunner(std::unique_ptr<LineSource> lines, std::FILE* out, std::int64_t maxSteps)
    : lines_(std::move(lines)), out_(out), maxSteps_(maxSteps) {}

// Speaker calls are kept only while a tones line may still come, so that a long run whose
// script never asks for them does not pile them up.
bool ScriptRunner::KeepingTones() const { return lines_->TonesAhead(); }

void ScriptRunner::Start(Console& con) { RunLines(con); }

void ScriptRunner::Print(Console& con, const std::string& text) {
  // Writing fewer bytes than asked counts as a failure and stops the run.
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) WriteFailed(con);
}

void ScriptRunner::WriteFailed(Console& con) {
  // The message is printed once, however many writes fail after the first.
  if (!writeFailed_) {
    writeFailed_ = true;
    std::fprintf(err_, "zorbling: cannot write %s: %s\n", outName_.c_str(), std::strerror(errno));
  }
  con.Stop(kExitWriteFailed);
}

bool ScriptRunner::FlushOutput(Console& con) {
  // ferror also catches an error left by an earlier write that this flush would not report.
  if (!writeFailed_ && std::fflush(out_) == 0 && !std::ferror(out_)) return true;
  WriteFailed(con);
  return false;
}

// Carries out lines until the next wait, or stops the run at the end of the script.
void ScriptRunner::RunLines(Console& con) {
  // Cleared before any line runs, so that once the script has ended or failed, later steps find no
  // wait and do nothing.
  waiting_ = false;
  ScriptLine l;
  // A run whose output cannot be written has been stopped already.
  while (!writeFailed_ && NextLine(con, l)) {
    if (l.kind == ScriptLine::Kind::WaitPolls || l.kind == ScriptLine::Kind::WaitPasses ||
        l.kind == ScriptLine::Kind::WaitPassesOrPoll) {
      wait_ = std::move(l);
      waiting_ = true;
      // Both counts start afresh for each wait, unlike runSteps_, which goes on through the whole
      // run.
      waitCount_ = 0;
      waitSteps_ = 0;
      return;
    }
    if (!CarryOut(con, l)) return;
  }
}

bool ScriptRunner::NextLine(Console& con, ScriptLine& l) {
  ScriptError error;
  // The status for a bad line unless the source sets another one.
  int status = kExitBadInput;
  switch (lines_->Next(l, error, status)) {
    case LineSource::Result::Line:
      return true;
    case LineSource::Result::End:
      Ended(true, 0);
      con.Stop(kExitOk);
      return false;
    case LineSource::Result::Error:
      break;
  }
  // An error without a message still stops the run with its status but prints nothing.
  if (!error.message.empty()) {
    FlushOutput(con);
    std::fprintf(err_, "zorbling: script line %lld: %s\n", static_cast<long long>(error.lineNumber),
                 error.message.c_str());
  }
  Ended(false, error.lineNumber);
  con.Stop(status);
  return false;
}

void ScriptRunner::Ended(bool asRecorded, std::int64_t line) {
  // The callback is taken out before it is called, so it runs at most once even if the run is
  // ended again from within it.
  if (onEnd_) std::exchange(onEnd_, nullptr)(asRecorded, line);
}

// Returns false when the line has stopped the run, which makes RunLines leave at once.
bool ScriptRunner::CarryOut(Console& con, const ScriptLine& l) {
  switch (l.kind) {
    case ScriptLine::Kind::Clock:
      seconds_ = static_cast<int>(l.number);
      return true;
    case ScriptLine::Kind::Type:
      for (const Key& k : l.keys) con.Keys().Push(k);
      return true;
    case ScriptLine::Kind::Hold:
    case ScriptLine::Kind::Release:
      HoldOrRelease(con, l);
      return true;
    case ScriptLine::Kind::Seed:
      con.ChooseGameSeed(static_cast<std::uint32_t>(l.number));
      return true;
    case ScriptLine::Kind::Dump:
    case ScriptLine::Kind::DumpHex:
    case ScriptLine::Kind::State:
    case ScriptLine::Kind::Observe:
    case ScriptLine::Kind::Tones:
      // A failed write still returns true here; the loop in RunLines sees writeFailed_ and ends.
      Print(con, Report(con, l.kind));
      return true;
    case ScriptLine::Kind::ExpectState:
    case ScriptLine::Kind::ExpectHex:
      return Check(con, l);
    case ScriptLine::Kind::Screenshot:
      return TakeScreenshot(con, l);
    case ScriptLine::Kind::Scores:
      return SetScores(con, l);
    case ScriptLine::Kind::WaitPolls:
    case ScriptLine::Kind::WaitPasses:
    case ScriptLine::Kind::WaitPassesOrPoll:
      break;  // a wait is begun by RunLines
  }
  return true;
}

void ScriptRunner::HoldOrRelease(Console& con, const ScriptLine& l) {
  const KeyBytes now{con.ShiftState(), con.LockKeysDown()};
  KeyBytes b;
  if (l.kind == ScriptLine::Kind::Hold) {
    // held_ still has only the keys held before this line; the new ones are added after the call.
    b = PressHeldKeys(now, l.keyBits, held_);
    held_ |= l.keyBits;
  } else {
    b = ReleaseHeldKeys(now, l.keyBits);
    // The cast is needed because ~ works on an int; release all, with bits 0xFF, leaves held_ at
    // 0.
    held_ &= static_cast<std::uint8_t>(~l.keyBits);
  }
  con.SetShiftState(b.shift);
  con.SetLockKeysDown(b.locks);
}

std::string ScriptRunner::StateObject() const {
  // Without a reporter the line still carries a valid, empty JSON object.
  return stateReporter_ ? stateReporter_() : std::string("{}");
}

std::string ScriptRunner::Report(Console& con, ScriptLine::Kind kind) {
  switch (kind) {
    case ScriptLine::Kind::Dump:
      return DumpGlyphs(con);
    case ScriptLine::Kind::DumpHex:
      return DumpHex(con);
    case ScriptLine::Kind::State:
      return "state " + StateObject() + "\n";
    case ScriptLine::Kind::Observe:
      return "observe " + (observer_ ? observer_() : std::string("{}")) + "\n";
    case ScriptLine::Kind::Tones: {
      std::string text = "tones " + std::to_string(tones_.size()) + "\n";
      for (const std::string& tone : tones_) text += tone;
      // Emptied once reported, so the next tones line lists only the calls made since this one.
      tones_.clear();
      return text;
    }
    default:
      return "";
  }
}

bool ScriptRunner::Check(Console& con, const ScriptLine& l) {
  std::string mismatch;
  if (l.kind == ScriptLine::Kind::ExpectState) {
    mismatch = CompareStates(l.text, StateObject());
  } else {
    std::string crc = HexCrc(con);
    if (crc != l.text) mismatch = "expected hex " + l.text + ", found hex " + crc;
  }
  if (mismatch.empty()) return true;
  // Flushed first, so that the output of earlier lines is out before the message about this one.
  FlushOutput(con);
  std::fprintf(err_, "zorbling: script line %lld: %s\n", static_cast<long long>(l.lineNumber),
               Printable(mismatch).c_str());
  Ended(false, l.lineNumber);
  con.Stop(kExitMismatch);
  return false;
}

bool ScriptRunner::TakeScreenshot(Console& con, const ScriptLine& l) {
  // This reason stands when no writer is set; a writer gets the string to put its own in.
  std::string why = "this program takes no screenshots";
  if (screenshotWriter_ && screenshotWriter_(con, l.path, why)) return true;
  FlushOutput(con);
  std::fprintf(err_, "zorbling: script line %lld: cannot write %s: %s\n",
               static_cast<long long>(l.lineNumber), Printable(l.path).c_str(), why.c_str());
  Ended(false, l.lineNumber);
  con.Stop(kExitBadInput);
  return false;
}

bool ScriptRunner::SetScores(Console& con, const ScriptLine& l) {
  // The reason given when no setter is there to be asked.
  std::string why = "this program keeps no high-score table";
  if (scoresSetter_ && scoresSetter_(l.scores, why)) return true;
  FlushOutput(con);
  std::fprintf(err_, "zorbling: script line %lld: %s\n", static_cast<long long>(l.lineNumber),
               Printable(why).c_str());
  con.Stop(kExitBadInput);
  return false;
}

void ScriptRunner::Step(Console& con, bool isPoll) {
  if (!waiting_) return;
  // A bound of 0 or less means no limit. Only steps taken during a wait count, and exactly
  // runBound_ of them are allowed; the next one stops the run.
  if (runBound_ > 0 && ++runSteps_ > runBound_) {
    FlushOutput(con);
    std::fprintf(err_,
                 "zorbling: script line %lld: the run was stopped at its bound of %lld polls and "
                 "passes (--max-run-steps)\n",
                 static_cast<long long>(wait_.lineNumber), static_cast<long long>(runBound_));
    waiting_ = false;
    Ended(false, wait_.lineNumber);
    con.Stop(kExitWaitNotReached);
    return;
  }
  ++waitSteps_;
  // Polls count for a wait on polls, passes for both kinds of wait on passes.
  bool counts = isPoll == (wait_.kind == ScriptLine::Kind::WaitPolls);
  bool endsAtPoll = isPoll && wait_.kind == ScriptLine::Kind::WaitPassesOrPoll;
  // With "wait 3 passes" and the steps pass, poll, pass, pass, the count goes 1, 1, 2, 3 and the
  // wait ends at the fourth step. The lines after it run inside this call, before the step itself
  // goes on.
  if ((counts && ++waitCount_ == wait_.number) || endsAtPoll) {
    RunLines(con);
    return;
  }
  // Counts steps of both kinds, so a wait for polls cannot hang while only passes come. A wait met
  // on the last allowed step still succeeds, since that is tested first.
  if (waitSteps_ >= maxSteps_) {
    FlushOutput(con);
    std::fprintf(err_, "zorbling: script line %lld: wait not reached after %lld steps\n",
                 static_cast<long long>(wait_.lineNumber), static_cast<long long>(maxSteps_));
    waiting_ = false;
    Ended(false, wait_.lineNumber);
    con.Stop(kExitWaitNotReached);
  }
}

void ScriptRunner::PassStarting(Console& con) {
  // The script goes first, so the display sees the keys and clock its lines have just set, and is
  // left out if they stopped the run.
  Step(con, false);
  if (display_ && !con.Stopped()) display_->PassStarting(con);
}

void ScriptRunner::PollStarting(Console& con) {
  Step(con, true);
  if (display_ && !con.Stopped()) display_->PollStarting(con);
}

void ScriptRunner::ClockAdvanced(Console& con) {
  if (display_) display_->ClockAdvanced(con);
}

void ScriptRunner::KeepTone(std::string line) {
  if (!KeepingTones()) return;
  // Keeps the latest kTonesKept calls: when full, the oldest makes room.
  if (tones_.size() == kTonesKept) tones_.pop_front();
  tones_.push_back(std::move(line));
}

void ScriptRunner::ToneCalled(Console& con, int frequency, double durationTicks,
                              const Speaker::Result& result) {
  // The duration is cut to whole ticks, so 1.9 is written as 1.
  KeepTone("tone " + std::to_string(frequency) + " " +
           std::to_string(static_cast<long long>(durationTicks)) + "\n");
  if (display_) display_->ToneCalled(con, frequency, durationTicks, result);
}

void ScriptRunner::TuneCalled(Console& con, std::string_view text) {
  KeepTone("play " + std::string(text) + "\n");
  if (display_) display_->TuneCalled(con, text);
}

std::string ScriptRunner::TimeOfDay() {
  char buf[16];
  // Hours and minutes are fixed, and the seconds stay as the last clock line set them: clock 5
  // gives 00:00:05 until the next one.
  std::snprintf(buf, sizeof buf, "00:00:%02d", seconds_);
  return buf;
}

}  // namespace zorb
