// How far the terminal has got with what the program wrote, so that a slow link (a serial line,
// a congested connection) never holds more than a moment's worth of frames, from the first
// screen on: a frame brings no more than the room left, the frames in between are dropped, and
// the next one brings only the latest page's changes.
//
// The program asks the terminal for its status now and then, at the end of a frame. The answer
// comes only once the terminal has read everything written before the question, so it says
// that all of that has arrived. Frames together keep at most kMostUnanswered bytes unanswered
// (the renderer brings what does not fit in a later frame, and keeps what it last sent, so the
// next frame is the difference from that). Answers come in the order of the questions; one
// that has not come after its wait (longer the more was written before it) is taken as read,
// and when it comes after all it still answers its own question, not a later one. A terminal
// that misses kMissedAnswers answers in a row is not asked again. Pure: no I/O, no clock of its
// own; the caller writes what it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <limits>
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
  // A question goes with the frame that takes the output this far past the last question, so
  // that several are out at once and each answer makes room while the link still carries
  // what came after its question.
  static constexpr std::size_t kAskEvery = 128;
  // How long an answer may take, beyond the time the slowest link the picture keeps up with
  // (1200 baud, kSlowestRate bytes a second) takes to carry what was written before the
  // question.
  static constexpr std::chrono::milliseconds kAnswerWait{2000};
  static constexpr std::size_t kSlowestRate = 120;
  static constexpr int kMissedAnswers = 3;
  // Room without limit: the flow is off.
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  // Whether the terminal answers questions (it answered the ones asked at the start). Off, every
  // frame goes whole and nothing is asked.
  void SetOn(bool on);
  bool On() const { return on_; }

  // How many bytes a frame may bring now (kNoLimit when off); 0 while too much is unanswered.
  // Every frame that brings something ends with a question when one is due, so that the
  // answers to those out always make room in the end.
  std::size_t Room(Clock::time_point now);
  // frame (a frame of the renderer's) is about to be written: appends the question to it when
  // one is due.
  void Sending(std::string& frame, Clock::time_point now);
  // The terminal answered the oldest question out.
  void Answered();
  // What the terminal sent since the last write is lost (the program was suspended): nothing
  // is out.
  void Reset();

  // Bytes written that no answer has covered yet.
  std::size_t Unanswered() const { return written_ - answered_; }
  // Questions whose answers have not come (those taken as read included).
  std::size_t QuestionsOut() const { return questions_.size(); }

 private:
  struct Question {
    std::size_t upTo;  // the bytes written up to it, itself included
    Clock::time_point at;
    Clock::duration wait;  // taken as read after this long
    bool takenAsRead = false;
  };
  void Ask(std::string& out, Clock::time_point now);
  void GiveUpOnLateAnswers(Clock::time_point now);

  bool on_ = false;
  std::size_t written_ = 0;    // bytes written so far
  std::size_t answered_ = 0;   // of which the terminal has read this many
  std::size_t askedUpTo_ = 0;  // the bytes written up to the last question, itself included
  std::deque<Question> questions_;
  int missed_ = 0;
};

}  // namespace zorb
