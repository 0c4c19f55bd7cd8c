// The machine behind the console: page bounds, printing, the key queue, the generator and the
// speaker's waiting rules.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "console/Console.h"
#include "tests/NullBackend.h"

namespace zorb {
namespace {

using testing::NullBackend;

TEST(TextScreen, OffsetsOutsideThePageReadAsSpaceAndIgnoreWrites) {
  TextScreen page;
  page.PutCell(0, 65);
  page.PutAttr(1998, 12);
  EXPECT_EQ(page.GetCell(0), 65);
  EXPECT_EQ(page.GetAttr(1998), 12);
  for (int off : {-1000, -2, 2000, 2078, 4000}) {
    page.PutCell(off, 99);
    page.PutAttr(off, 99);
    EXPECT_EQ(page.GetCell(off), 32) << off;
    EXPECT_EQ(page.GetAttr(off), 0) << off;
  }
  int changed = 0;
  for (auto b : page.Bytes()) changed += b != 0;
  EXPECT_EQ(changed, 2);
}

TEST(ConsolePrinting, WrapsPastColumn40AndNeverWritesBelowRow25) {
  NullBackend b;
  Console con(b);
  con.SetColour(14, 1);
  con.Locate(1, 39);
  con.PrintText("abc", false);
  EXPECT_EQ(con.ScreenCharAt(1, 39), 'a');
  EXPECT_EQ(con.ScreenCharAt(1, 40), 'b');
  EXPECT_EQ(con.ScreenCharAt(2, 1), 'c');
  EXPECT_EQ(con.GetAttr(CellOffset(2, 1)), 0x1E);

  con.Locate(25, 39);
  con.PrintText("xyz", true);  // z would fall on row 26: lost, and nothing scrolls
  EXPECT_EQ(con.ScreenCharAt(25, 40), 'y');
  EXPECT_EQ(con.ScreenCharAt(1, 1), 0);
  con.PrintText("more", false);
  EXPECT_EQ(con.ScreenCharAt(1, 1), 0);

  con.Locate(3, 5);
  con.PrintText("hi", true);
  EXPECT_EQ(con.CursorRow(), 4);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST(ConsolePrinting, ClearScreenUsesTheCurrentColours) {
  NullBackend b;
  Console con(b);
  con.SetColour(7, 0);
  con.Locate(10, 10);
  con.ClearScreen();
  for (int off = 0; off < kPageBytes; off += 2) {
    ASSERT_EQ(con.GetCell(off), 32);
    ASSERT_EQ(con.GetAttr(off), 7);
  }
  EXPECT_EQ(con.CursorRow(), 1);
  EXPECT_EQ(con.CursorCol(), 1);
}

TEST(KeyQueue, HoldsFifteenKeysAndDropsTheRest) {
  KeyQueue q;
  for (int i = 0; i < 20; ++i) q.Push(Key::Char(static_cast<std::uint8_t>('a' + i)));
  EXPECT_EQ(q.Size(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(q.Pop().Is(static_cast<char>('a' + i)));
  EXPECT_TRUE(q.Pop().Empty());
  q.Push(Key::Extended(72));
  Key k = q.Pop();
  EXPECT_EQ(k.Text(), std::string("\0H", 2));
}

// Pushes and pops that carry the queue's head round its ring several times, partly full and
// full, compared with a plain first-in first-out list of at most fifteen keys.
TEST(KeyQueue, KeepsItsOrderAcrossTheWrap) {
  struct Step {
    int push;
    int pop;
  };
  const Step steps[] = {{10, 7}, {10, 3}, {15, 15}, {4, 0}, {14, 5},
                        {1, 1},  {15, 9}, {7, 15},  {0, 3}, {20, 16}};
  KeyQueue q;
  std::deque<Key> model;
  int next = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("push " + std::to_string(s.push) + ", pop " + std::to_string(s.pop));
    for (int i = 0; i < s.push; ++i) {
      Key k = next % 2 ? Key::Extended(static_cast<std::uint8_t>(next))
                       : Key::Char(static_cast<std::uint8_t>(next));
      ++next;
      bool room = model.size() < KeyQueue::kCapacity;
      EXPECT_EQ(q.Push(k), room);
      if (room) model.push_back(k);
    }
    EXPECT_EQ(q.Peek().Text(), model.empty() ? "" : model.front().Text());
    for (int i = 0; i < s.pop; ++i) {
      Key want = model.empty() ? Key{} : model.front();
      if (!model.empty()) model.pop_front();
      EXPECT_EQ(q.Pop().Text(), want.Text());
    }
    EXPECT_EQ(q.Size(), static_cast<int>(model.size()));
  }
}

TEST(Random, FollowsTheGeneratorFromItsFirstState) {
  Random r;
  // x <- (x * 214013 + 1744579) mod 2^24, from 5.
  std::uint32_t x = 5;
  for (int i = 0; i < 1000; ++i) {
    x = static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * 214013 + 1744579) % 16777216);
    ASSERT_DOUBLE_EQ(r.Next(), x / 16777216.0);
  }
  EXPECT_EQ(r.State(), x);
}

TEST(Random, RandomizeReplacesBits8To23Only) {
  Random r;
  r.SetState(0xABCDEF);
  r.Randomize(23);
  EXPECT_EQ(r.State(), (23u << 8) | 0xEFu);
  r.Randomize(-1);  // the 16 bits of the value
  EXPECT_EQ(r.State(), 0xFFFFEFu);
}

TEST(Random, DrawsStayBelowN) {
  Random r;
  r.SetState(0xFFFFFF);
  for (int i = 0; i < 100000; ++i) {
    int v = r.Below(38);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 38);
  }
}

TEST(Speaker, ForegroundWaitsForEveryEarlierTone) {
  Speaker s;
  const VirtualNs tick = TicksToNs(1);
  auto a = s.Tone(370, 1, 0);
  EXPECT_EQ(a.waitUntil, 0);  // nothing was sounding
  auto b = s.Tone(200, 1, 1000);
  EXPECT_EQ(b.waitUntil, tick);  // waits for the first to finish, then returns at once
  EXPECT_EQ(b.tone.start, tick);
  EXPECT_EQ(b.tone.end, 2 * tick);
}

TEST(Speaker, BackgroundQueuesAndWaitsOnlyWhenFull) {
  Speaker s;
  const VirtualNs tick = TicksToNs(1);
  s.SetMode(Speaker::Mode::Background);
  for (int i = 0; i < Speaker::kQueueCapacity; ++i) EXPECT_EQ(s.Tone(300, 1, 0).waitUntil, 0);
  EXPECT_EQ(s.Pending(0), 256);
  auto full = s.Tone(300, 1, 0);
  EXPECT_EQ(full.waitUntil, tick);  // room once the first queued tone has sounded
  EXPECT_EQ(full.tone.start, 256 * tick);
  // Back in foreground, a tone waits for the whole queue.
  s.SetMode(Speaker::Mode::Foreground);
  EXPECT_EQ(s.Tone(200, 1, tick).waitUntil, 257 * tick);
}

TEST(Speaker, DurationZeroSilencesAndEmptiesTheQueue) {
  Speaker s;
  s.SetMode(Speaker::Mode::Background);
  s.Tone(300, 1, 0);
  s.Tone(200, 1, 0);
  auto r = s.Tone(37, 0, 10);
  EXPECT_TRUE(r.silenced);
  EXPECT_EQ(s.Pending(10), 0);
  s.SetMode(Speaker::Mode::Foreground);
  EXPECT_EQ(s.Tone(50, 1, 10).waitUntil, 10);
}

TEST(ConsolePause, CountsOnlyPositivePausesAndChargesTheClock) {
  NullBackend b;
  Pacing p;
  Console con(b, p);
  con.Pause(0);
  con.Pause(-6);
  EXPECT_EQ(con.Now(), 0);
  con.Pause(5000);
  EXPECT_EQ(con.PausedCounts(), 5000);
  EXPECT_EQ(con.Now(), 5000 * p.perCount);
}

}  // namespace
}  // namespace zorb

namespace zorb {
namespace {

// Stops the run from a hook: from the n-th pause, or from the n-th poll.
class StoppingBackend : public Backend {
 public:
  void PassStarting(Console&) override { ++passHooks; }
  void PollStarting(Console& con) override {
    ++pollHooks;
    if (pollHooks == stopAtPoll) con.Stop(0);
  }
  void ClockAdvanced(Console& con) override {
    if (++pauses == stopAtPause) con.Stop(0);
  }
  std::string TimeOfDay() override { return "00:00:00"; }
  int passHooks = 0, pollHooks = 0, pauses = 0;
  int stopAtPoll = 0, stopAtPause = 0;
};

TEST(ConsoleStop, ARunStoppedBetweenStepsEndsAtTheNextStepItsBackendSees) {
  StoppingBackend b;
  b.stopAtPause = 1;
  Console con(b);
  con.Pause(10);
  EXPECT_TRUE(con.Stopped());
  con.BeginPass();  // the ending step: counted, and the backend sees it
  con.PollKey();    // nothing after it
  con.BeginPass();
  EXPECT_EQ(con.Passes(), 1);
  EXPECT_EQ(con.Polls(), 0);
  EXPECT_EQ(b.passHooks, 1);
}

TEST(ConsoleStop, ARunStoppedInsideAStepEndsThere) {
  StoppingBackend b;
  b.stopAtPoll = 2;
  Console con(b);
  con.PollKey();
  con.PollKey();
  EXPECT_TRUE(con.Stopped());
  con.PollKey();
  con.BeginPass();
  EXPECT_EQ(con.Polls(), 2);
  EXPECT_EQ(con.Passes(), 0);
  EXPECT_EQ(b.pollHooks, 2);
}

}  // namespace
}  // namespace zorb
