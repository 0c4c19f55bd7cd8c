// The snail, the bat and the army ant: how they come, move, eat or mark blocks, and are shot.
#include <gtest/gtest.h>

#include "tests/GameFixture.h"

namespace zorb {
namespace {

using testing::GameFixture;
using testing::PlaceShot;

// Sets the generator so that its next draws floor(Rnd * n) give the wanted values, in order.
struct Draw {
  int n;
  int want;
};
void NextDraws(Console& con, std::initializer_list<Draw> draws) {
  for (std::uint32_t s = 0;; ++s) {
    Random r;
    r.SetState(s);
    bool all = true;
    for (const Draw& d : draws) all = all && r.Below(d.n) == d.want;
    if (all) {
      con.Rng().SetState(s);
      return;
    }
  }
}
void NextDraw(Console& con, int n, int want) { NextDraws(con, {{n, want}}); }

// A fresh game on a blank page, with enough low blocks counted that no snail comes.
void QuietStart(GameFixture& f) {
  f.StartOnBlankPage();
  f.g.s.LowBlockCount = 50;
}

void PlaceSnail(GameFixture& f, int pos, int under) {
  f.g.s.snail.SnailActive = 1;
  f.g.s.snail.SnailPos = static_cast<i16>(pos);
  f.g.s.snail.SnailUnder = static_cast<i16>(under);
  f.Put(pos, CellSnail, f.Pal(PalSnail));
}

TEST(Snail, AnotherComesInThePassThePreviousOneLeaves) {
  GameFixture f;
  f.StartOnBlankPage();
  PlaceSnail(f, CellOffset(25, 5), CellEmpty);
  f.g.s.Turn = 12;
  ASSERT_EQ(GamePass(f.g), PassResult::Continue);
  EXPECT_EQ(f.g.s.snail.SnailActive, 1);
  EXPECT_LT(f.g.s.snail.SnailPos, CellOffset(3, 1));  // a new one, in row 2
  EXPECT_EQ(f.con.GetCell(CellOffset(25, 5)), CellEmpty);
  EXPECT_EQ(f.con.GetAttr(CellOffset(25, 5)), f.Pal(PalSnail));
}

TEST(Snail, CountsOnlyBlocksDroppedIntoEmptyCellsOfRows18To23) {
  struct Case {
    int row;
    int under;
    bool drop;
    int code;   // left in the cell the snail leaves
    int count;  // change of LowBlockCount
  };
  const Case cases[] = {
      {17, CellEmpty, true, CellBlock, 0},
      {18, CellEmpty, true, CellBlock, 1},
      {23, CellEmpty, true, CellBlock, 1},
      {20, CellEmpty, false, CellEmpty, 0},
      {20, CellBlockCracked, true, CellBlock, 0},
      {20, CellBlockCracked, false, CellBlockCracked, 0},
      {24, CellEmpty, true, CellEmpty, 0},
      {24, CellBlock, false, CellEmpty, 0},
  };
  for (const Case& c : cases) {
    GameFixture f;
    f.g.s.LowBlockCount = 5;
    const int at = CellOffset(c.row, 12);
    PlaceSnail(f, at, c.under);
    NextDraw(f.con, 2, c.drop ? 0 : 1);
    SnailMove(f.g);
    EXPECT_EQ(f.con.GetCell(at), c.code) << c.row << " " << c.under;
    if (IsBlockCode(c.code)) {
      EXPECT_EQ(f.con.GetAttr(at), f.Pal(PalBlock));
    }
    EXPECT_EQ(f.g.s.LowBlockCount, 5 + c.count) << c.row << " " << c.under;
    EXPECT_EQ(f.g.s.snail.SnailPos, at + 80);
    EXPECT_EQ(f.con.GetCell(at + 80), CellSnail);
  }
}

TEST(Snail, AppearingRightAboveTheShotIsDestroyedAtOnce) {
  GameFixture f;
  PlaceShot(f, CellOffset(3, 9));
  NextDraw(f.con, 40, 8);  // column 9
  SnailAppear(f.g);
  EXPECT_EQ(f.g.s.snail.SnailActive, 0);
  EXPECT_EQ(f.g.s.snail.SnailPos, Parked);
  EXPECT_EQ(f.g.s.ShotActive, 0);
  EXPECT_EQ(f.g.s.Score, 200.0f);
  EXPECT_EQ(f.con.GetCell(CellOffset(2, 9)), CellEmpty);
  EXPECT_EQ(f.con.GetCell(CellOffset(3, 9)), CellEmpty);
}

TEST(Bat, TheFirstComesOnThe37thPassWithTurn1) {
  GameFixture f;
  QuietStart(f);
  for (int pass = 1; pass <= 36 * 12; ++pass) {
    ASSERT_EQ(GamePass(f.g), PassResult::Continue);
    ASSERT_EQ(f.g.s.bat.BatActive, 0) << pass;
  }
  ASSERT_EQ(f.g.s.Turn, 1);
  GamePass(f.g);
  EXPECT_EQ(f.g.s.bat.BatActive, 1);
  EXPECT_EQ(f.g.s.bat.BatTimer, 0);
}

TEST(Bat, EntersAndLeavesOnEitherSide) {
  struct Case {
    int side;   // the draw
    int enter;  // BatPos at its appearance
    int dir;
    int leave;  // the BatPos it leaves from
  };
  const Case cases[] = {{1, CellOffset(18, 1), 2, CellOffset(22, 38)},
                        {0, CellOffset(18, 37), -2, CellOffset(20, 1)}};
  for (const Case& c : cases) {
    GameFixture f;
    f.g.s.ShotPos = Parked;
    f.g.s.BlasterPos = kHomeCell;
    NextDraw(f.con, 2, c.side);
    BatAppear(f.g);
    EXPECT_EQ(f.g.s.bat.BatPos, c.enter);
    EXPECT_EQ(f.g.s.bat.BatDir, c.dir);
    EXPECT_EQ(f.con.GetCell(c.enter), CellBatWing);
    EXPECT_EQ(f.con.GetCell(c.enter + 2), CellBatBody);
    EXPECT_EQ(f.con.GetCell(c.enter + 4), CellBatWing);
    // Put it at the far side: its next move takes it off the field, blanking all three cells.
    f.con.PutCell(c.enter, CellEmpty);
    f.con.PutCell(c.enter + 2, CellEmpty);
    f.con.PutCell(c.enter + 4, CellEmpty);
    f.g.s.bat.BatPos = static_cast<i16>(c.leave);
    for (int i = 0; i < 3; ++i) f.Put(c.leave + 2 * i, i == 1 ? CellBatBody : CellBatWing);
    BatMove(f.g);
    EXPECT_EQ(f.g.s.bat.BatActive, 0);
    EXPECT_EQ(f.g.s.bat.BatPos, c.leave);
    EXPECT_TRUE(f.OccupiedCells().empty());
  }
}

TEST(Bat, StaysInRows18To25AndEatsTheBlocksItLandsOn) {
  GameFixture f;
  f.g.s.ShotPos = Parked;
  f.g.s.BlasterPos = 0;
  for (int col = 1; col <= 40; ++col) f.Put(CellOffset(19, col), CellBlock, f.Pal(PalBlock));
  f.g.s.LowBlockCount = 40;
  NextDraw(f.con, 2, 1);
  BatAppear(f.g);
  int eaten = 0;
  for (int move = 0; move < 400 && f.g.s.bat.BatActive == 1; ++move) {
    const int before = f.g.s.bat.BatPos;
    BatMove(f.g);
    if (f.g.s.bat.BatActive == 0) break;
    const int pos = f.g.s.bat.BatPos;
    ASSERT_GE(pos, CellOffset(18, 1));
    ASSERT_LE(pos, CellOffset(25, 38));
    const int step = pos - before;
    ASSERT_TRUE(step == -80 || step == 80 || step == 2 - 80 || step == 2 + 80) << step;
    if (pos / 80 == 18) eaten += 3;
  }
  EXPECT_EQ(f.g.s.bat.BatActive, 0);  // it has crossed the field
  int left = 0;
  for (int col = 1; col <= 40; ++col) left += f.con.GetCell(CellOffset(19, col)) == CellBlock;
  EXPECT_EQ(f.g.s.LowBlockCount, left);
  EXPECT_LT(left, 40);
}

TEST(Bat, IsWorthMoreTheCloserItWasWhenTheShotWasFired) {
  struct Case {
    int batRange;  // as FireShot took it; 0: no bat was on the field then
    int points;
    int digit;
  };
  const int bat = CellOffset(20, 10);
  const int blaster = CellOffset(25, 10);  // five rows below: 400 when taken at the hit
  const Case cases[] = {{80, 900, CellDigit9},  {180, 900, CellDigit9}, {242, 600, CellDigit6},
                        {400, 300, CellDigit3}, {-84, 900, CellDigit9}, {0, 300, CellDigit3}};
  for (const Case& c : cases) {
    GameFixture f;
    f.g.s.BlasterPos = blaster;
    f.g.s.bat.BatActive = 1;
    f.g.s.bat.BatPos = bat;
    f.g.s.BatRange = static_cast<i16>(c.batRange);
    PlaceShot(f, bat + 82);
    BatHit(f.g);
    EXPECT_EQ(f.g.s.Score, static_cast<float>(c.points)) << c.batRange;
    EXPECT_EQ(f.con.GetCell(bat), c.digit);
    EXPECT_EQ(f.con.GetCell(bat + 2), CellDigit0);
    EXPECT_EQ(f.con.GetCell(bat + 4), CellDigit0);
    EXPECT_EQ(f.con.GetCell(bat + 82), CellEmpty);
    EXPECT_EQ(f.g.s.BatDigitsShown, 1);
    EXPECT_EQ(f.g.s.bat.BatActive, 0);
    EXPECT_EQ(f.g.s.ShotPos, Parked);
  }
}

TEST(BatAward, DependsOnTheSignedRangeTakenWhenTheShotWasFired) {
  struct Case {
    int range;
    int points;
    int digit;
  };
  const Case cases[] = {{-400, 900, CellDigit9}, {0, 900, CellDigit9},   {80, 900, CellDigit9},
                        {180, 900, CellDigit9},  {239, 900, CellDigit9}, {240, 600, CellDigit6},
                        {242, 600, CellDigit6},  {399, 600, CellDigit6}, {400, 300, CellDigit3},
                        {560, 300, CellDigit3}};
  for (const Case& c : cases) {
    BatAward a = BatAwardFor(c.range);
    EXPECT_EQ(a.points, c.points) << c.range;
    EXPECT_EQ(a.digit, c.digit) << c.range;
  }
}

TEST(Bat, ItsDigitsAreClearedAndAnyLeftAreClearedByTheNextBat) {
  GameFixture f;
  const int at = CellOffset(22, 5);
  f.g.s.bat.BatPos = at;
  f.g.s.BatDigitsShown = 1;
  f.Put(at, CellDigit6, f.Pal(PalBat));
  f.Put(at + 2, CellShot, f.Pal(PalShot));  // a shot passing over the middle digit
  f.Put(at + 4, CellDigit0, f.Pal(PalBat));
  BatClearDigits(f.g);
  EXPECT_EQ(f.con.GetCell(at), CellEmpty);
  EXPECT_EQ(f.con.GetCell(at + 2), CellShot);
  EXPECT_EQ(f.con.GetCell(at + 4), CellEmpty);
  EXPECT_EQ(f.g.s.bat.BatLastPos, at);
  EXPECT_EQ(f.g.s.bat.BatPos, Parked);
  EXPECT_EQ(f.g.s.BatDigitsShown, 0);

  f.Put(at + 4, CellDigit3, f.Pal(PalBat));  // a digit the shot put back afterwards
  f.g.s.ShotPos = Parked;
  BatAppear(f.g);
  EXPECT_EQ(f.con.GetCell(at + 4), CellEmpty);
}

// The blaster is lost to the bat only in one of the bat's own three cells: the bat's move stops
// there, and the pass's collision test finds it there, but only while the bat is on the field.
TEST(Bat, CostsTheBlasterOnlyFromItsOwnThreeCells) {
  struct Case {
    int offset;  // BlasterPos - BatPos
    bool costs;
  };
  const Case cases[] = {{-2, false}, {0, true},    {2, true},   {4, true},
                        {6, false},  {-80, false}, {80, false}, {82, false}};
  const int bat = CellOffset(21, 10);
  for (const Case& c : cases) {
    // The bat's move.
    {
      GameFixture f;
      f.g.s.ShotPos = Parked;
      f.g.s.BlasterPos = static_cast<i16>(bat + c.offset);
      f.g.s.bat.BatActive = 1;
      f.g.s.bat.BatPos = bat;
      f.g.s.bat.BatDir = 2;
      BatMove(f.g);
      EXPECT_EQ(f.g.s.BlasterHit, c.costs ? 1 : 0) << c.offset;
      EXPECT_EQ(f.g.s.bat.KilledByBat, c.costs ? 1 : 0) << c.offset;
      if (c.costs) {
        EXPECT_EQ(f.g.s.bat.BatPos, bat) << c.offset;  // it does not move
      }
    }
    // The pass's collision test, with the bat on the field and with only its glyphs left.
    for (int active : {1, 0}) {
      GameFixture f;
      QuietStart(f);
      GameState& s = f.g.s;
      s.Turn = 2;  // no steering, no shot, no bat move in this pass
      s.BlasterPos = static_cast<i16>(bat + c.offset);
      s.bat.BatActive = static_cast<i16>(active);
      s.bat.BatPos = bat;
      for (int i = 0; i < 3; ++i) f.Put(bat + 2 * i, i == 1 ? CellBatBody : CellBatWing);
      ASSERT_EQ(GamePass(f.g), PassResult::Continue);
      const bool lost = c.costs && active == 1;
      EXPECT_EQ(s.BlastersLeft, lost ? 2 : 3) << c.offset << " active " << active;
      EXPECT_EQ(s.bat.BatPos, lost ? Parked : bat) << c.offset << " active " << active;
    }
  }
}

TEST(Shot, MeetsEachCreatureThroughItsHandler) {
  struct Case {
    int code;
    int batActive;
    float score;
  };
  const Case cases[] = {{CellSnail, 0, 200},        {CellAntBody, 0, 1000},
                        {CellAntHeadLeft, 0, 1000}, {CellAntHeadRight, 0, 1000},
                        {CellBatBody, 1, 900},      {CellBatWing, 1, 900},
                        {CellBatBody, 0, 0}};
  for (const Case& c : cases) {
    GameFixture f;
    const int shot = CellOffset(12, 20);
    PlaceShot(f, shot);
    f.Put(shot - 80, c.code, 7);
    f.g.s.snail.SnailPos = shot - 80;
    f.g.s.ant.AntPos = c.code == CellAntHeadRight ? shot - 82 : shot - 80;
    f.g.s.bat.BatActive = static_cast<i16>(c.batActive);
    f.g.s.bat.BatPos = c.code == CellBatBody ? shot - 82 : shot - 80;
    f.g.s.BatRange = 80;
    AdvanceShot(f.g);
    EXPECT_EQ(f.g.s.Score, c.score) << c.code;
    EXPECT_EQ(f.g.s.ShotActive, c.score > 0 ? 0 : 1) << c.code;
  }
}

TEST(Ant, CrossesInThirtyEightMovesMarkingWhatItLeavesAndLeavesOnTheNext) {
  for (int side : {0, 1}) {
    GameFixture f;
    const int row = 7;  // drawn as row - 3
    f.Put(CellOffset(row, 10), CellBlockCracked, f.Pal(PalBlock));
    f.Put(CellOffset(row, 11), CellZorbBody, f.Pal(PalZorb));  // not a block: not put back
    NextDraws(f.con, {{15, row - 3}, {2, side}});
    AntAppear(f.g);
    const AntState& a = f.g.s.ant;
    EXPECT_EQ(a.AntPos, side == 0 ? CellOffset(row, 1) : CellOffset(row, 39));
    int moves = 0;
    while (a.AntActive == 1 && moves < 100) {
      ++moves;
      if (a.AntDir == 2)
        AntMoveRight(f.g);
      else
        AntMoveLeft(f.g);
    }
    EXPECT_EQ(moves, 39) << side;
    EXPECT_EQ(f.con.GetCell(CellOffset(row, 10)), CellBlockCracked);
    EXPECT_EQ(f.con.GetAttr(CellOffset(row, 10)), f.Pal(PalMarkedBlock));
    EXPECT_EQ(f.con.GetCell(CellOffset(row, 11)), CellEmpty);
    for (int col = 1; col <= 40; ++col)
      EXPECT_EQ(f.con.GetAttr(CellOffset(row, col)), f.Pal(PalMarkedBlock)) << col;
  }
}

TEST(Ant, AMarkedBlockMakesASegmentDiveAndLosesItsMarkUnderIt) {
  GameFixture f;
  f.StartOnBlankPage();
  const int block = CellOffset(6, 20);
  f.Put(block, CellBlock, f.Pal(PalMarkedBlock));
  const int below = CellOffset(8, 19);  // on the way down: covered, then put back unmarked
  f.Put(below, CellBlock, f.Pal(PalMarkedBlock));
  CrawlerState& c = f.g.s.crawler;
  c.SegDead[1] = 0;
  c.SegPos[1] = static_cast<i16>(block - 2);
  c.SegStepX[1] = 2;
  c.SegStepY[1] = 0;
  c.SegGlyph[1] = CellZorbHead;
  c.SegUnder[1] = CellEmpty;
  c.NextEntry = 13;
  c.AllEntered = 1;
  f.g.s.Turn = 1;
  CrawlerStep(f.g);
  EXPECT_EQ(c.SegDiving[1], 1);
  EXPECT_EQ(c.SegPos[1], block - 2 + 80);  // the turn takes it down one row
  for (int i = 0; i < 2; ++i) {
    f.g.s.Turn = 1;
    CrawlerStep(f.g);  // straight down, one row per step
  }
  EXPECT_EQ(c.SegPos[1], block - 2 + 3 * 80);
  EXPECT_EQ(f.con.GetCell(below), CellBlock);
  EXPECT_EQ(f.con.GetAttr(below), f.Pal(PalBlock));
  EXPECT_EQ(f.con.GetAttr(block), f.Pal(PalMarkedBlock));  // the block it turned at is untouched
}

TEST(Ant, NeverComesWhileBatTimerIsAboveZero) {
  GameFixture f;
  QuietStart(f);
  f.g.s.ant.AntChance = 1;  // every draw is 0
  for (int pass = 1; pass <= 36 * 12; ++pass) {
    GamePass(f.g);
    ASSERT_EQ(f.g.s.ant.AntActive, 0) << pass;
  }
  GamePass(f.g);  // the first bat comes, BatTimer is 0 again, and so may the ant
  EXPECT_EQ(f.g.s.bat.BatActive, 1);
  EXPECT_EQ(f.g.s.ant.AntActive, 1);
}

}  // namespace
}  // namespace zorb
