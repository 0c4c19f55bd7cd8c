// The attract cycle: the crawl of the title letters, the rise, the legend and its phase, and
// the keys watched in each of them.
#include <gtest/gtest.h>

#include <string>

#include "tests/FrontEndTestSupport.h"

namespace zorb {
namespace {

using test::AttrAt;
using test::KeyedBackend;
using test::RowText;

struct AttractFixture : ::testing::Test {
  KeyedBackend backend;
  Console con{backend};
  Game game{con};
  FrontEnd g{game};
  void SetUp() override {
    test::StartUpAtOnce(g, backend);
    ASSERT_EQ(FrontEndEntry(g), Screen::Attract);
  }
  long long Polls() const { return con.Polls(); }
};

using CrawlTest = AttractFixture;

TEST_F(CrawlTest, OnTheBuiltInFieldTakes189PassesAndLinesUpInRow20) {
  long long before = Polls();
  EXPECT_EQ(CrawlPhase(g), std::nullopt);
  EXPECT_EQ(Polls() - before, 189);
  EXPECT_EQ(RowText(con, 20, 11, 18), "ZORBLING");
  for (int col = 11; col <= 18; ++col) EXPECT_EQ(AttrAt(con, 20, col), 14);
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(g.fe.Title[k].Pos, CellOffset(20, 10 + k)) << k;
  EXPECT_EQ(g.fe.TitleTurn, 8);
}

TEST_F(CrawlTest, RiseTakesTheLettersFromRow20ToRow4) {
  ASSERT_EQ(CrawlPhase(g), std::nullopt);
  ClearForRise(g);
  for (int row = 2; row <= 19; ++row) EXPECT_EQ(RowText(con, row, 2, 27), std::string(26, ' '));
  EXPECT_EQ(RowText(con, 20, 11, 18), "ZORBLING");
  // A banner in the middle of its scroll counts its steps in ScrollStep.
  g.fe.BannerPhase = 1;
  g.fe.ScrollStep = 1;
  long long polls = Polls();
  long long paused = con.PausedCounts();
  EXPECT_EQ(RisePhase(g), std::nullopt);
  EXPECT_EQ(Polls() - polls, 16);
  EXPECT_EQ(con.PausedCounts() - paused, 16 * 4500);
  EXPECT_EQ(g.fe.ScrollStep, 1 + 8);  // a banner step on every odd rise step
  EXPECT_EQ(RowText(con, 4, 11, 18), "ZORBLING");
  for (int col = 11; col <= 18; ++col) EXPECT_EQ(AttrAt(con, 4, col), 14);
  for (int row = 2; row <= 20; ++row) {
    if (row != 4) {
      EXPECT_EQ(RowText(con, row, 2, 27), std::string(26, ' ')) << row;
    }
  }
}

TEST_F(CrawlTest, EndsOnEveryFieldThatRefreshFieldLays) {
  for (std::uint32_t seed : {3u, 1000u, 123456u, 7'654'321u, 15'000'000u, 42u}) {
    con.Rng().SetState(seed);
    RefreshField(g);
    SetUpTitleSegments(g);
    backend.stopAfter = Polls() + 5000;  // far more than any crawl needs
    EXPECT_EQ(CrawlPhase(g), std::nullopt) << seed;
    ASSERT_FALSE(con.Stopped()) << "the crawl did not end, seed " << seed;
    EXPECT_EQ(RowText(con, 20, 11, 18), "ZORBLING") << seed;
  }
}

TEST_F(CrawlTest, ALetterDroppingOntoABlockOverwritesIt) {
  // An empty field with a wall in column 15 of row 2 and a block right below the turn.
  for (int row = 2; row <= 20; ++row)
    for (int col = 2; col <= 27; ++col) con.PutCell(CellOffset(row, col), CellEmpty);
  SetUpTitleSegments(g);
  for (int k = 1; k <= 8; ++k) con.PutCell(g.fe.Title[k].Pos, g.fe.Title[k].Letter);
  con.PutCell(CellOffset(2, 15), CellBlock);
  con.PutCell(CellOffset(3, 14), CellBlock);
  // The lead letter "G" reaches column 14 on the fifth pass and turns down on the sixth.
  long long start = Polls();
  bool seen = false;
  backend.onPoll = [&](Console& c) {
    if (c.Polls() == start + 6) seen = c.ScreenCharAt(3, 14) == 'G';
  };
  con.Rng().SetState(1);
  ASSERT_EQ(CrawlPhase(g), std::nullopt);
  EXPECT_TRUE(seen);
  EXPECT_EQ(con.ScreenCharAt(3, 14), CellEmpty);
  EXPECT_EQ(con.ScreenCharAt(2, 15), CellBlock);
}

TEST_F(CrawlTest, EachPassReadsOneKeyThenStepsTheBannerThenPauses) {
  long long polls = Polls();
  long long paused = con.PausedCounts();
  backend.stopAfter = polls + 10;
  EXPECT_EQ(CrawlPhase(g), Screen::Stop);
  // Ten full passes of eight moves each: ten banner steps and ten pauses of 8000.
  EXPECT_EQ(g.fe.ScrollStep, 11);
  EXPECT_EQ(con.PausedCounts() - paused, 10 * 8000);
}

// Where a key sends the attract cycle, from each of its polling phases.
TEST_F(AttractFixture, KeysInEveryPhase) {
  struct Case {
    const char* phase;
    long long pollInPhase;
    std::string key;
    Screen expected;
  };
  const Case cases[] = {
      {"crawl", 5, " ", Screen::Options},     {"crawl", 1, "I", Screen::Instructions},
      {"rise", 3, "i", Screen::Instructions}, {"rise", 16, " ", Screen::Options},
      {"legend", 1, " ", Screen::Options},    {"legend", 7000, "I", Screen::Instructions},
  };
  for (const Case& c : cases) {
    SetUp();
    // The phases start at these polls: crawl at the next poll, the rise after 189 crawl
    // passes, the legend after its 16 steps.
    long long start = Polls() + 1;
    if (std::string(c.phase) != "crawl") start += 189;
    if (std::string(c.phase) == "legend") start += 16;
    backend.Type(start + c.pollInPhase - 1, "q" + c.key);  // "q" is read and dropped first
    EXPECT_EQ(AttractCycle(g), c.expected) << c.phase << " " << c.pollInPhase;
    EXPECT_EQ(Polls(), start + c.pollInPhase) << c.phase;
    backend.keysAtPoll.clear();
  }
}

using LegendTest = AttractFixture;

TEST_F(LegendTest, ShowsThePiecesAndTheirPoints) {
  ShowLegend(g);
  struct Line {
    int row, col, colour;
    std::string text;
  };
  const Line lines[] = {
      {2, 3, 3, "VORERU RAZORAVI PRESENTS"},
      {6, 3, 5, "\x7F - blaster"},
      {8, 3, 4,
       "\x02 - zorb-head\xF9"
       "100 points"},
      {10, 3, 2,
       "\x01 - zorb-body\xF9"
       "10  points"},
      {12, 3, 8,
       "@ - snail    \xF9"
       "200 points"},
      {14, 2, 9,
       "^\x9D^- bat  \xF9"
       "300-900 points"},
      {16, 2, 6,
       "\x99\x1A - army ant\xF9"
       "1000 points"},
  };
  for (const Line& l : lines) {
    int last = l.col + static_cast<int>(l.text.size()) - 1;
    EXPECT_EQ(RowText(con, l.row, l.col, last), l.text) << l.row;
    for (int col = l.col; col <= last; ++col) EXPECT_EQ(AttrAt(con, l.row, col), l.colour);
    EXPECT_LE(last, 27) << "legend line " << l.row << " runs out of the field";
  }
}

TEST_F(LegendTest, LastsEightyBannerStepsOf150PollsThenLaysANewField) {
  g.fe.PollCount = 77;  // left over from the instruction page: the legend starts afresh
  g.fe.StepCount = 150;
  g.fe.BannerPhase = 1;
  g.fe.ScrollStep = 1;
  for (int k = 1; k <= 8; ++k) g.fe.Title[k].Pos = CellOffset(4, 10 + k);
  int stepsBefore = g.fe.ScrollStep;
  int bannerSteps = 0;
  int lastStep = stepsBefore;
  backend.onPoll = [&](Console&) {
    if (g.fe.ScrollStep != lastStep) ++bannerSteps, lastStep = g.fe.ScrollStep;
  };
  long long polls = Polls();
  long long paused = con.PausedCounts();
  EXPECT_EQ(LegendPhase(g), std::nullopt);
  EXPECT_EQ(Polls() - polls, 80 * 150);
  // The banner steps on polls 150, 300, ...; the step of poll 12000 comes after its poll.
  EXPECT_EQ(bannerSteps, 79);
  EXPECT_EQ(g.fe.ScrollStep - stepsBefore, 80);
  EXPECT_EQ(g.fe.PollCount, 0);
  EXPECT_EQ(g.fe.StepCount, 0);
  // RefreshField ran (its pauses) and the letters are back at the start of a crawl.
  EXPECT_EQ(con.PausedCounts() - paused, 2500 + 26 * 2000);
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(g.fe.Title[k].Pos, 80 + 2 * k);
    EXPECT_EQ(g.fe.Title[k].StepX, 2);
    EXPECT_EQ(g.fe.Title[k].Drop, 0);
  }
}

}  // namespace
}  // namespace zorb
