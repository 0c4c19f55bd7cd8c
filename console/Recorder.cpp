/*
 * Wraps a backend and writes what the program saw as script lines. Step counts each pass or poll
 * first, then the inner backend acts, and the keyboard bytes, the chosen seed and the front key
 * are examined after it. Line is the way out for every line, and it puts the pending wait before
 * the first line of a step. Finish closes the script once.
 */
#include "console/Recorder.h"

#include <cerrno>
#include <cstring>

#include "console/ExitStatus.h"
#include "console/HeldKeyNames.h"
#include "console/PageDump.h"
#include "console/TextEscapes.h"

namespace zorb {

std::string QuoteKey(const Key& key) {
  std::string out;
  if (key.len == 2) {
    out += "\\0";
    AppendQuotedByte(out, key.c[1]);
  } else if (key.len == 1) {
    AppendQuotedByte(out, key.c[0]);
  }
  return out;
}

Recorder::Recorder(Backend& inner, std::FILE* out, std::function<std::string()> state)
    : inner_(&inner), out_(out), state_(std::move(state)) {}

// The count is in the unit of the latest step. After 3 passes and then 2 polls with nothing
// written, this gives "wait 2 polls"; the passes in between need no line.
std::string Recorder::PendingWait() const {
  if (!anyStep_ || waitWritten_) return {};
  std::int64_t n = stepIsPoll_ ? pollsSince_ : passesSince_;
  return "wait " + std::to_string(n) + (stepIsPoll_ ? " polls\n" : " passes\n");
}

void Recorder::Line(const std::string& text) {
  if (!problem_.empty()) return;
  if (std::string wait = PendingWait(); !wait.empty()) {
    std::fputs(wait.c_str(), out_);
    // Both counts restart, because a wait in one unit also covers the steps of the other kind.
    pollsSince_ = passesSince_ = 0;
    waitWritten_ = true;
  }
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  if (std::fflush(out_) != 0 || std::ferror(out_)) {
    problem_ = std::strerror(errno);
    // A non-empty problem_ is also the flag that stops further writing, so it must not stay empty
    // here.
    if (problem_.empty()) problem_ = "write error";
    if (con_) con_->Stop(kExitWriteFailed);
  }
}

void Recorder::Step(bool isPoll) {
  (isPoll ? pollsSince_ : passesSince_) += 1;
  anyStep_ = true;
  stepIsPoll_ = isPoll;
  waitWritten_ = false;
}

void Recorder::KeyLines(std::uint8_t before, std::uint8_t after, std::uint8_t mask,
                        const char* verb) {
  std::string line = verb;
  // Bits 1 to 128 are tested one at a time. With before 1, after 2 and both in the mask, the
  // release call names bit 1 and the hold call bit 2.
  for (int bit = 1; bit < 256; bit <<= 1) {
    bool changed = (before & bit) != (after & bit);
    bool wanted = std::string_view(verb) == "hold" ? (after & bit) != 0 : (after & bit) == 0;
    if ((mask & bit) && changed && wanted)
      line += std::string(" ") + HeldKeyName(static_cast<std::uint8_t>(bit));
  }
  if (line != verb) Line(line);
}

void Recorder::PassStarting(Console& con) {
  con_ = &con;
  Step(false);
  // The bytes as the game left them, which a replay has too, and as the keys now make them.
  std::uint8_t shiftBefore = con.ShiftState(), locksBefore = con.LockKeysDown();
  inner_->PassStarting(con);
  if (con.Stopped()) return Finish(con);
  KeyChangeLines(shiftBefore, locksBefore, con);
  SeedLine(con);
}

// A seed chosen for the next game is written once; one used up by a game start needs no line.
void Recorder::SeedLine(const Console& con) {
  std::optional<std::uint32_t> chosen = con.ChosenGameSeed();
  if (chosen && chosen != seed_) Line("seed " + std::to_string(*chosen));
  seed_ = chosen;
}

void Recorder::KeyChangeLines(std::uint8_t shiftBefore, std::uint8_t locksBefore, Console& con) {
  std::uint8_t shiftAfter = con.ShiftState(), locksAfter = con.LockKeysDown();
  // Shift keys show in ShiftState, lock keys in LockKeysDown (their toggles follow on their own).
  KeyLines(shiftBefore, shiftAfter, kShiftKeys, "release");
  KeyLines(locksBefore, locksAfter, kLockKeys, "release");
  KeyLines(shiftBefore, shiftAfter, kShiftKeys, "hold");
  KeyLines(locksBefore, locksAfter, kLockKeys, "hold");
}

void Recorder::Begin(Console& con, const std::function<void()>& start) {
  con_ = &con;
  std::uint8_t shiftBefore = con.ShiftState(), locksBefore = con.LockKeysDown();
  start();
  KeyChangeLines(shiftBefore, locksBefore, con);
}

void Recorder::PollStarting(Console& con) {
  con_ = &con;
  // Counting comes first, so that lines written from here on get a wait that includes this poll.
  Step(true);
  std::uint8_t shiftBefore = con.ShiftState(), locksBefore = con.LockKeysDown();
  inner_->PollStarting(con);
  if (con.Stopped()) return Finish(con);
  KeyChangeLines(shiftBefore, locksBefore, con);
  SeedLine(con);
  // Peek leaves the key in the queue for the program to take.
  Key next = con.Keys().Peek();
  if (!next.Empty()) Line("type \"" + QuoteKey(next) + "\"");
}

std::string Recorder::TimeOfDay() {
  std::string t = inner_->TimeOfDay();
  const int s = SecondsOf(t);
  // seconds_ starts at 0, so a first reading of 0 seconds writes no line.
  if (s != seconds_) {
    seconds_ = s;
    Line("clock " + std::to_string(s));
  }
  return t;
}

void Recorder::Finish(Console& con) {
  if (finished_) return;
  finished_ = true;
  Line("expect state " + state_());
  Line("expect hex " + HexCrc(con));
}

std::string Recorder::Ending(const Console& con) const {
  return PendingWait() + "expect state " + state_() + "\nexpect hex " + HexCrc(con) + "\n";
}

}  // namespace zorb
