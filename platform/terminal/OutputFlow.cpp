/*
 * Running byte counts, written, asked up to and answered, decide when to ask and when to hold
 * frames.
 */
#include "platform/terminal/OutputFlow.h"

namespace zorb {

void OutputFlow::SetOn(bool on) {
  on_ = on;
  missed_ = 0;
  Reset();
}

void OutputFlow::Reset() {
  asked_ = false;
  answered_ = written_;
  askedUpTo_ = written_;
}

void OutputFlow::Ask(std::string& out, Clock::time_point now) {
  out += kQuestion;
  written_ += kQuestion.size();
  askedUpTo_ = written_;
  askedAt_ = now;
  asked_ = true;
}

bool OutputFlow::MaySend(Clock::time_point now, std::string& out) {
  if (!on_) return true;
  if (asked_ && now - askedAt_ > kAnswerWait) {
    // No answer: taken as read, and after a few such the terminal is not asked again.
    answered_ = askedUpTo_;
    asked_ = false;
    if (++missed_ >= kMissedAnswers) {
      on_ = false;
      return true;
    }
  }
  if (Unanswered() <= kMostUnanswered) return true;
  // With no question out, neither an answer nor the timeout could lower the count, and frames
  // would stay held.
  if (!asked_) Ask(out, now);
  return false;
}

void OutputFlow::Sending(std::string& frame, Clock::time_point now) {
  if (!on_) return;
  // Counted before Ask, so the answer covers this frame too: 300 bytes from zero make askedUpTo_
  // 304.
  written_ += frame.size();
  if (!asked_ && written_ - askedUpTo_ >= kAskEvery) Ask(frame, now);
}

void OutputFlow::Answered() {
  // An answer that comes after its wait ran out, with no new question out, leaves missed_ as it
  // is.
  if (!asked_) return;
  answered_ = askedUpTo_;
  asked_ = false;
  missed_ = 0;
}

}  // namespace zorb
