// How far the terminal has got with what the program wrote, so that a slow link (a serial line,
// a congested connection) never holds more than a moment's worth of frames: when the output
// backs up, the frames in between are dropped and the next one brings only the latest page's
// changes.
//
// The program asks the terminal for its status now and then, at the end of a frame. The answer
// comes only once the terminal has read everything written before the question, so it says
// that all of that has arrived. While more than kMostUnanswered bytes are unanswered no frame
// is written (the renderer keeps what it last sent, so the next frame is the difference from
// that). A terminal that stops answering is taken to have read everything after kAnswerWait;
// one that misses kMissedAnswers answers in a row is not asked again. Pure: no I/O, no clock of
// its own; the caller writes what it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace zorb {

class OutputFlow {
 public:
  using Clock = std::chrono::steady_clock;

  // The question (device status); its answer is InputEvent::Kind::StatusReport.
  static constexpr std::string_view kQuestion = "\x1b[5n";
  // At 9600 baud (960 bytes a second) about half a second.
  static constexpr std::size_t kMostUnanswered = 512;
  // A question goes with the frame that takes the output this far past the last question.
  static constexpr std::size_t kAskEvery = 256;
  static constexpr std::chrono::milliseconds kAnswerWait{2000};
  static constexpr int kMissedAnswers = 3;

  // Whether the terminal answers questions (it answered the ones asked at the start). Off, every
  // frame goes and nothing is asked.
  void SetOn(bool on);
  bool On() const { return on_; }

  // Whether a frame may be written now. If not, and no question is out, appends one to out,
  // which must be written.
  bool MaySend(Clock::time_point now, std::string& out);
  // frame (a frame of the renderer's) is about to be written: appends the question to it when
  // one is due.
  void Sending(std::string& frame, Clock::time_point now);
  // The terminal answered the question.
  void Answered();
  // What the terminal sent since the last write is lost (the program was suspended): nothing
  // is out.
  void Reset();

  // Bytes written that no answer has covered yet.
  std::size_t Unanswered() const { return written_ - answered_; }

 private:
  void Ask(std::string& out, Clock::time_point now);

  bool on_ = false;
  bool asked_ = false;         // a question is out
  std::size_t written_ = 0;    // bytes written so far
  std::size_t answered_ = 0;   // of which the terminal has read this many
  std::size_t askedUpTo_ = 0;  // the bytes written up to the last question, itself included
  Clock::time_point askedAt_{};
  int missed_ = 0;
};

}  // namespace zorb
