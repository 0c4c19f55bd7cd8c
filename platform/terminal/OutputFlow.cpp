/*
 * Limits output by comparing running byte totals. Sending counts each finished frame and may
 * append a question; Answered then credits the bytes up to the oldest one. Room, asked before a
 * frame is built, first expires overdue questions, so a lost answer cannot block output for good.
 */
#include "platform/terminal/OutputFlow.h"

#include <algorithm>

namespace zorb {

void OutputFlow::SetOn(bool on) {
  on_ = on;
  missed_ = 0;
  Reset();
}

void OutputFlow::Reset() {
  questions_.clear();
  answered_ = written_;
  askedUpTo_ = written_;
}

void OutputFlow::Ask(std::string& out, Clock::time_point now) {
  const std::size_t ahead = written_ - answered_;
  out += kQuestion;
  written_ += kQuestion.size();
  askedUpTo_ = written_;
  // With 480 bytes unanswered, the wait is 480 / 120 = 4 seconds plus the fixed 2.
  auto carry = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(ahead) / kSlowestRate));
  questions_.push_back({written_, now, kAnswerWait + carry});
}

void OutputFlow::GiveUpOnLateAnswers(Clock::time_point now) {
  for (Question& q : questions_) {
    if (q.takenAsRead || now - q.at <= q.wait) continue;
    // No answer: taken as read, and after a few such the terminal is not asked again.
    q.takenAsRead = true;
    answered_ = std::max(answered_, q.upTo);
    if (++missed_ >= kMissedAnswers) {
      on_ = false;
      questions_.clear();
      return;
    }
  }
}

std::size_t OutputFlow::Room(Clock::time_point now) {
  if (!on_) return kNoLimit;
  GiveUpOnLateAnswers(now);
  // Giving up may just have turned the flow off.
  if (!on_) return kNoLimit;
  return Unanswered() < kMostUnanswered ? kMostUnanswered - Unanswered() : 0;
}

void OutputFlow::Sending(std::string& frame, Clock::time_point now) {
  if (!on_) return;
  written_ += frame.size();
  if (written_ - askedUpTo_ >= kAskEvery) Ask(frame, now);
}

void OutputFlow::Answered() {
  if (questions_.empty()) return;
  // A later question may have expired first, so the total must not move back.
  answered_ = std::max(answered_, questions_.front().upTo);
  questions_.pop_front();
  missed_ = 0;
}

}  // namespace zorb
