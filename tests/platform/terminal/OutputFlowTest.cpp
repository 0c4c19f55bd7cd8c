// The rule that keeps a slow link from backing up, fed frames and answers directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/terminal/OutputFlow.h"

namespace zorb {
namespace {

using namespace std::chrono_literals;
using Clock = OutputFlow::Clock;

// A frame of up to n bytes, as much as the flow has room for (a renderer stops at the room);
// returns whether one went and what was written (the frame and any question).
struct Sent {
  bool went;
  std::string written;
};
Sent Frame(OutputFlow& flow, std::size_t n, Clock::time_point now) {
  std::string out;
  std::size_t room = flow.Room(now);
  if (room == 0) return {false, out};
  out.assign(std::min(n, room), 'x');
  flow.Sending(out, now);
  return {true, out};
}

bool Asks(const std::string& written) {
  return written.size() >= OutputFlow::kQuestion.size() &&
         written.compare(written.size() - OutputFlow::kQuestion.size(),
                         OutputFlow::kQuestion.size(), OutputFlow::kQuestion) == 0;
}

TEST(OutputFlow, OffEveryFrameGoesAndNothingIsAsked) {
  OutputFlow flow;
  auto t = Clock::now();
  for (int i = 0; i < 100; ++i) {
    Sent s = Frame(flow, 1000, t);
    EXPECT_TRUE(s.went);
    EXPECT_EQ(s.written.size(), 1000u);
  }
}

// Frames of 100 bytes: a question goes with the frame that passes 128 bytes since the last;
// a frame takes no more than the room left below 512 unanswered bytes, and then the frames
// wait until an answer comes.
TEST(OutputFlow, FramesTakeOnlyTheRoomLeftAndWaitForTheAnswer) {
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  struct Step {
    bool went, asks;
    std::size_t unanswered;
  };
  const Step steps[] = {
      {true, false, 100}, {true, true, 204},  {true, false, 304},  {true, true, 408},
      {true, false, 508}, {true, false, 512}, {false, false, 512}, {false, false, 512},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    Sent s = Frame(flow, 100, t);
    EXPECT_EQ(s.went, steps[i].went) << "frame " << i;
    EXPECT_EQ(Asks(s.written), steps[i].asks) << "frame " << i;
    EXPECT_EQ(flow.Unanswered(), steps[i].unanswered) << "frame " << i;
  }
  // The answer covers what was written up to the first question.
  flow.Answered();
  EXPECT_EQ(flow.Unanswered(), 308u);
  Sent s = Frame(flow, 100, t);
  EXPECT_TRUE(s.went);
  EXPECT_TRUE(Asks(s.written)) << "204 bytes since the last question";
}

// A frame larger than the room (a caller that ignores it) still ends with its question; the
// frames then wait for the answers to the questions out, and ask no other meanwhile.
TEST(OutputFlow, ABacklogWaitsForTheQuestionsOut) {
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  EXPECT_TRUE(Asks(Frame(flow, 300, t).written));
  ASSERT_GT(flow.Room(t), 0u);
  std::string big(4000, 'x');
  flow.Sending(big, t);
  EXPECT_TRUE(Asks(big));
  flow.Answered();
  EXPECT_EQ(flow.Unanswered(), 4000u + OutputFlow::kQuestion.size());
  for (int i = 0; i < 3; ++i) {
    Sent held = Frame(flow, 100, t);
    EXPECT_FALSE(held.went);
    EXPECT_EQ(held.written, "") << "nothing asked alone";
  }
  flow.Answered();
  EXPECT_EQ(flow.Unanswered(), 0u);
  EXPECT_TRUE(Frame(flow, 100, t).went);
}

// The answers come in the order of the questions, and each covers its own: several questions
// can be out, and an answer that comes after its question was taken as read answers that
// question, not the one after it.
TEST(OutputFlow, EachAnswerCoversItsOwnQuestion) {
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Asks(Frame(flow, 124, t).written), i % 2 == 1);
  EXPECT_EQ(flow.QuestionsOut(), 2u);
  EXPECT_EQ(flow.Unanswered(), 504u);
  flow.Answered();
  EXPECT_EQ(flow.Unanswered(), 252u) << "the first covers the first two frames only";

  // The second is taken as read once its wait is over; a third is asked with the next frame.
  t += std::chrono::seconds(30);
  EXPECT_TRUE(Asks(Frame(flow, 300, t).written));
  EXPECT_EQ(flow.Unanswered(), 300u + OutputFlow::kQuestion.size());
  ASSERT_EQ(flow.QuestionsOut(), 2u);
  // The second's answer, late: the third is still out, and what it covers still unanswered.
  flow.Answered();
  EXPECT_EQ(flow.QuestionsOut(), 1u);
  EXPECT_EQ(flow.Unanswered(), 300u + OutputFlow::kQuestion.size());
  flow.Answered();
  EXPECT_EQ(flow.Unanswered(), 0u);
}

// An answer may take as long as a slow link takes to carry what was written before its
// question: at 2400 baud (240 bytes a second) 500 bytes take about 2.1 s, and the question is
// not given up on after the 2 s any answer may take, nor is a frame written meanwhile.
TEST(OutputFlow, TheWaitForAnAnswerGrowsWithWhatWasWrittenBeforeIt) {
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  EXPECT_TRUE(Asks(Frame(flow, 508, t).written));
  EXPECT_EQ(flow.Room(t), 0u);
  const auto carry = std::chrono::milliseconds(1000 * 508 / OutputFlow::kSlowestRate);
  for (auto after : {OutputFlow::kAnswerWait + 100ms, OutputFlow::kAnswerWait + carry - 10ms}) {
    Sent s = Frame(flow, 100, t + after);
    EXPECT_FALSE(s.went) << std::chrono::duration<double>(after).count() << " s";
    EXPECT_TRUE(flow.On());
  }
  EXPECT_TRUE(Frame(flow, 100, t + OutputFlow::kAnswerWait + carry + 100ms).went)
      << "taken as read at last";
}

// Longer than any question is waited for: the answer's own wait and the time the slowest link
// takes to carry the most that can be written before a question.
constexpr auto kLongestWait =
    OutputFlow::kAnswerWait + std::chrono::milliseconds(1000 * (OutputFlow::kMostUnanswered + 200) /
                                                        OutputFlow::kSlowestRate);

// A question that is never answered counts as answered after the wait; after three in a row
// the terminal is not asked again.
TEST(OutputFlow, ATerminalThatStopsAnsweringIsNoLongerAsked) {
  // Frames of 200 bytes until the room is used up: two questions go with them.
  auto fill = [](OutputFlow& flow, Clock::time_point t) {
    for (int i = 0; i < 100 && flow.On() && Frame(flow, 200, t).went; ++i) {
    }
  };
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  fill(flow, t);
  ASSERT_EQ(flow.QuestionsOut(), 2u);
  t += kLongestWait;
  EXPECT_GT(flow.Room(t), 0u) << "both taken as read";
  EXPECT_TRUE(flow.On()) << "two answers missed";
  fill(flow, t);
  t += kLongestWait;
  EXPECT_EQ(flow.Room(t), OutputFlow::kNoLimit);
  EXPECT_FALSE(flow.On()) << "the third missed";
  for (int i = 0; i < 20; ++i) {
    Sent s = Frame(flow, 200, t);
    EXPECT_TRUE(s.went);
    EXPECT_EQ(s.written.size(), 200u) << "whole, and nothing asked";
  }

  // An answer in between starts the count again.
  OutputFlow answering;
  answering.SetOn(true);
  auto u = Clock::now();
  for (int round = 0; round < 2 * OutputFlow::kMissedAnswers; ++round) {
    fill(answering, u);
    answering.Answered();
    u += kLongestWait;
  }
  EXPECT_TRUE(answering.On());
}

// After a suspension nothing is out, and an answer that comes late changes nothing.
TEST(OutputFlow, AResetForgetsTheQuestionOut) {
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  while (Frame(flow, 100, t).went) {
  }
  flow.Reset();
  EXPECT_EQ(flow.Unanswered(), 0u);
  flow.Answered();
  EXPECT_EQ(flow.Unanswered(), 0u);
  EXPECT_TRUE(Frame(flow, 100, t).went);
}

}  // namespace
}  // namespace zorb
