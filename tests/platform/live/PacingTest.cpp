// How virtual time is charged: the costs of pauses, polls and passes, and the floor on polls
// that follow a change of the page.
#include <gtest/gtest.h>

#include "console/Console.h"
#include "platform/live/Pacer.h"
#include "tests/NullBackend.h"

namespace zorb {
namespace {

using testing::NullBackend;

TEST(Pacing, PauseOf5000IsOneToneTickAndTwelvePassesATenthOfASecond) {
  Pacing p;
  EXPECT_NEAR(static_cast<double>(5000 * p.perCount), static_cast<double>(TicksToNs(1)), 50'000);
  EXPECT_NEAR(static_cast<double>(12 * p.perPass), 100e6, 10);
  // The banner steps as often in the legend phase (150 polls) as in the crawl (Pause(8000)).
  EXPECT_NEAR(static_cast<double>(150 * p.perPoll), static_cast<double>(8000 * p.perCount),
              0.001 * 8000 * p.perCount);
}

TEST(Pacing, APollAfterAChangeOfThePageComesNoSoonerThanTheFloor) {
  NullBackend b;
  Pacing p;
  Console con(b, p);
  // The notice screen's prompt: recolour, poll, again and again.
  for (int s = 0; s < 10; ++s) {
    for (int k = 0; k < 22; ++k) con.PutAttr(CellOffset(22, 10 + k), (s + k) % 14 + 1);
    con.PollKey();
  }
  EXPECT_EQ(con.Now(), 9 * p.minShownPoll + p.perPoll);  // the first poll had no floor to meet
}

TEST(Pacing, PollsWithoutChangesOrLongAfterOneCostOnlyThePoll) {
  struct Case {
    const char* what;
    int pauseBetween;  // Pause counts between a change and its poll
    int quietPolls;    // polls without a change after it
  };
  const Case cases[] = {
      {"legend phase: a banner step every 150th poll", 0, 149},
      {"crawl: moves, a poll and Pause(8000) per pass", 8000, 0},
      {"rise: Pause(4500) and a poll per step", 4500, 0},
      {"instruction page: a banner step every 200th poll", 0, 199},
  };
  for (const Case& c : cases) {
    NullBackend b;
    Pacing p;
    Console con(b, p);
    for (int step = 0; step < 20; ++step) {
      con.PutCell(CellOffset(23, 3 + step), 'A' + step);
      con.Pause(c.pauseBetween);
      con.PollKey();
      for (int i = 0; i < c.quietPolls; ++i) con.PollKey();
    }
    VirtualNs counted = 20 * ((1 + c.quietPolls) * p.perPoll + c.pauseBetween * p.perCount);
    EXPECT_EQ(con.Now(), counted) << c.what;
  }
}

TEST(Pacing, SpeedScalesEveryCost) {
  Pacing p;
  Pacing fast = p.Scaled(200);
  EXPECT_EQ(fast.perCount, p.perCount / 2);
  EXPECT_EQ(fast.perPoll, p.perPoll / 2);
  EXPECT_EQ(fast.perPass, p.perPass / 2);
  EXPECT_EQ(fast.minShownPoll, p.minShownPoll / 2);
  Pacing slow = p.Scaled(50);
  EXPECT_EQ(slow.perPass, p.perPass * 2);
  EXPECT_EQ(p.Scaled(0).perPass, p.perPass);  // nonsense means normal speed
}

// Real time following the virtual clock: a lag up to kMaxLag is caught up, a longer one is
// given up, and the clock stays re-anchored for what follows.
TEST(Pacing, ThePacerGivesUpALagLongerThanItsLimitAndKeepsTheNewAnchor) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    int v1, now1, due1;  // virtual ms, real ms after the origin, the real ms it is due
    int v2, now2, due2;  // a later call
  };
  const Case cases[] = {
      {"ahead of real time", 10, 5, 10, 30, 12, 30},
      {"behind, within the limit", 10, 60, 10, 30, 61, 30},
      {"behind by exactly the limit", 10, 110, 10, 30, 111, 30},
      {"behind past the limit", 10, 111, 111, 30, 112, 131},
      {"behind twice", 10, 200, 200, 20, 400, 400},
      {"a lag given up stays given up", 0, 500, 500, 400, 600, 900},
  };
  const Pacer::Clock::time_point t0{};
  auto at = [&t0](int ms) { return t0 + milliseconds(ms); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pacer pacer(t0);
    EXPECT_EQ(pacer.Due(c.v1 * 1'000'000LL, at(c.now1)), at(c.due1));
    EXPECT_EQ(pacer.Due(c.v2 * 1'000'000LL, at(c.now2)), at(c.due2));
  }
}

// A watched replay sped up goes on from where it was: virtual time runs rate times as fast
// from the moment of the change, a lag is still given up, and a rate below 1 is 1.
TEST(Pacing, ThePacerRunsFasterFromTheMomentItsRateChanges) {
  using std::chrono::milliseconds;
  struct Case {
    int rate, wantRate;
    int v0, at0;  // virtual ms at real ms when the rate changes
    int v, due;   // a later virtual ms, and the real ms it is due
  };
  const Case cases[] = {
      {1, 1, 100, 100, 150, 150},   {2, 2, 100, 100, 300, 200}, {16, 16, 100, 40, 260, 50},
      {4, 4, 1000, 500, 1000, 500}, {0, 1, 100, 100, 150, 150},
  };
  const Pacer::Clock::time_point t0{};
  auto at = [&t0](int ms) { return t0 + milliseconds(ms); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Pacer pacer(t0);
    pacer.SetRate(c.rate, c.v0 * 1'000'000LL, at(c.at0));
    EXPECT_EQ(pacer.Rate(), c.wantRate);
    EXPECT_EQ(pacer.Due(c.v * 1'000'000LL, at(c.at0)), at(c.due));
  }
  // At 8x, 800 virtual ms due 100 ms after the change; real time 300 ms past that is a lag
  // given up: that moment is due now, and the rate holds from there.
  Pacer pacer(t0);
  pacer.SetRate(8, 0, t0);
  EXPECT_EQ(pacer.Due(800'000'000LL, at(400)), at(400));
  EXPECT_EQ(pacer.Due(1'600'000'000LL, at(400)), at(500));
}

}  // namespace
}  // namespace zorb
