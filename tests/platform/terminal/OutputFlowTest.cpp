// The rule that keeps a slow link from backing up, fed frames and answers directly.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/OutputFlow.h"

namespace zorb {
namespace {

using namespace std::chrono_literals;
using Clock = OutputFlow::Clock;

// A frame of n bytes, sent if the flow lets it go; returns whether it went and what was
// written (the frame and any question, or a question alone).
struct Sent {
  bool went;
  std::string written;
};
Sent Frame(OutputFlow& flow, std::size_t n, Clock::time_point now) {
  std::string out;
  if (!flow.MaySend(now, out)) return {false, out};
  out.assign(n, 'x');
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

// Frames of 100 bytes: a question goes with the frame that passes 256 bytes since the last;
// past 512 unanswered bytes the frames are held back until the answer comes.
TEST(OutputFlow, FramesWaitWhileTooMuchIsUnanswered) {
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  struct Step {
    bool went, asks;
    std::size_t unanswered;
  };
  const Step steps[] = {
      {true, false, 100}, {true, false, 200}, {true, true, 304},   {true, false, 404},
      {true, false, 504}, {true, false, 604}, {false, false, 604}, {false, false, 604},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    Sent s = Frame(flow, 100, t);
    EXPECT_EQ(s.went, steps[i].went) << "frame " << i;
    EXPECT_EQ(Asks(s.written), steps[i].asks) << "frame " << i;
    EXPECT_EQ(flow.Unanswered(), steps[i].unanswered) << "frame " << i;
  }
  // The answer covers what was written up to the question.
  flow.Answered();
  EXPECT_EQ(flow.Unanswered(), 300u);
  Sent s = Frame(flow, 100, t);
  EXPECT_TRUE(s.went);
  EXPECT_TRUE(Asks(s.written)) << "300 bytes since the last question";
}

// One large frame (a redraw) is written whole; once answered up to before it, the rest is more
// than the limit and nothing is out, so a question goes alone and the frames wait for it.
TEST(OutputFlow, ABacklogWithNoQuestionOutAsksOne) {
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  EXPECT_TRUE(Asks(Frame(flow, 300, t).written));
  Sent big = Frame(flow, 4000, t);
  EXPECT_TRUE(big.went);
  EXPECT_FALSE(Asks(big.written)) << "one question at a time";
  flow.Answered();
  Sent held = Frame(flow, 100, t);
  EXPECT_FALSE(held.went);
  EXPECT_EQ(held.written, OutputFlow::kQuestion);
  EXPECT_FALSE(Frame(flow, 100, t).went);
  EXPECT_EQ(Frame(flow, 100, t).written, "") << "asked once";
  flow.Answered();
  EXPECT_EQ(flow.Unanswered(), 0u);
  EXPECT_TRUE(Frame(flow, 100, t).went);
}

// A question that is never answered counts as answered after the wait; after three in a row
// the terminal is not asked again.
TEST(OutputFlow, ATerminalThatStopsAnsweringIsNoLongerAsked) {
  OutputFlow flow;
  flow.SetOn(true);
  auto t = Clock::now();
  for (int missed = 1; missed <= OutputFlow::kMissedAnswers; ++missed) {
    while (Frame(flow, 200, t).went) {
    }
    ASSERT_TRUE(flow.On());
    t += OutputFlow::kAnswerWait + 1ms;
  }
  EXPECT_TRUE(Frame(flow, 200, t).went);
  EXPECT_FALSE(flow.On());
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(Frame(flow, 200, t).went);

  // An answer in between starts the count again.
  OutputFlow answering;
  answering.SetOn(true);
  auto u = Clock::now();
  for (int round = 0; round < 2 * OutputFlow::kMissedAnswers; ++round) {
    while (Frame(answering, 200, u).went) {
    }
    u += OutputFlow::kAnswerWait + 1ms;
    if (round % 2 == 1) answering.Answered();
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
