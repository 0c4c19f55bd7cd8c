// The crawler: entry, turns, chains, dives, the run past the last cell, meeting the shot, and
// reinforcements.
#include <gtest/gtest.h>

#include "tests/GameFixture.h"

namespace zorb {
namespace {

using testing::GameFixture;

// A crawler with every slot off the field and no more entries to come.
struct CrawlerFixture : GameFixture {
  CrawlerFixture() {
    CrawlerState& c = g.s.crawler;
    for (int k = 1; k <= 12; ++k) {
      c.SegPos[k] = Parked;
      c.SegDead[k] = 1;
      c.SegVDir[k] = 80;
    }
    c.NextEntry = 13;
    c.AllEntered = 1;
    c.IdleSlotDelay = 0;
    g.s.ShotPos = Parked;
  }

  // A live segment in slot k, running sideways by stepX.
  void Seg(int k, int pos, int glyph, int stepX) {
    CrawlerState& c = g.s.crawler;
    c.SegPos[k] = static_cast<i16>(pos);
    c.SegGlyph[k] = static_cast<i16>(glyph);
    c.SegDead[k] = 0;
    c.SegStepX[k] = static_cast<i16>(stepX);
    c.SegStepY[k] = 0;
    c.SegResumeX[k] = 0;
    c.SegUnder[k] = CellEmpty;
    c.SegDiving[k] = 0;
    Put(pos, glyph, Pal(PalZorb));
  }

  // Moves slot k, as the pass whose Turn is k does.
  void Step(int k) {
    g.s.Turn = static_cast<i16>(k);
    CrawlerStep(g);
  }

  int Pos(int k) const { return g.s.crawler.SegPos[k]; }
  int Glyph(int k) const { return g.s.crawler.SegGlyph[k]; }
};

TEST(CrawlerStep, AHeadTurnsDownAtABlockAndItsBodiesFollowAndStayBodies) {
  CrawlerFixture f;
  const int row5 = CellOffset(5, 1);
  f.Seg(1, row5 + 18, CellZorbHead, 2);  // column 10
  f.Seg(2, row5 + 16, CellZorbBody, 2);
  f.Seg(3, row5 + 14, CellZorbBody, 2);
  f.Put(row5 + 20, CellBlock, f.Pal(PalBlock));  // column 11

  // Each cycle moves every slot once. The head drops at the block and runs back left; each
  // body drops in the same cell one cycle later.
  const int expected[4][3] = {
      {row5 + 80 + 18, row5 + 18, row5 + 16},
      {row5 + 80 + 16, row5 + 80 + 18, row5 + 18},
      {row5 + 80 + 14, row5 + 80 + 16, row5 + 80 + 18},
      {row5 + 80 + 12, row5 + 80 + 14, row5 + 80 + 16},
  };
  for (int cycle = 0; cycle < 4; ++cycle) {
    for (int k = 1; k <= 3; ++k) f.Step(k);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(f.Pos(k), expected[cycle][k - 1]) << "cycle " << cycle << " slot " << k;
      EXPECT_EQ(f.Glyph(k), k == 1 ? CellZorbHead : CellZorbBody) << "cycle " << cycle;
      EXPECT_EQ(f.con.GetCell(f.Pos(k)), f.Glyph(k)) << "cycle " << cycle << " slot " << k;
    }
  }
  EXPECT_EQ(f.con.GetCell(row5 + 20), CellBlock);  // the block is never entered sideways
  // Nothing is left behind: the row the chain left is empty again.
  for (int col = 1; col <= 40; ++col) {
    if (col != 11) {
      EXPECT_EQ(f.con.GetCell(row5 + 2 * (col - 1)), CellEmpty) << col;
    }
  }
}

TEST(CrawlerStep, ABodyWhoseLeaderWasShotIsDrawnAsAHead) {
  CrawlerFixture f;
  const int row9 = CellOffset(9, 1);
  f.Seg(1, row9 + 30, CellZorbHead, 2);
  f.Seg(2, row9 + 28, CellZorbBody, 2);
  // The shot meets the head from below.
  f.g.s.ShotActive = 1;
  f.g.s.ShotPos = static_cast<i16>(row9 + 80 + 30);
  f.Put(f.g.s.ShotPos, CellShot, f.Pal(PalShot));
  AdvanceShot(f.g);
  EXPECT_EQ(f.Pos(1), Parked);
  EXPECT_EQ(f.con.GetCell(row9 + 30), CellBlock);
  f.Step(2);  // the block left in its leader's cell turns it down
  EXPECT_EQ(f.Pos(2), row9 + 80 + 28);
  EXPECT_EQ(f.con.GetCell(f.Pos(2)), CellZorbHead);
}

TEST(CrawlerStep, ABodyThatGoesStraightOnWhereItsLeaderTurnedBecomesAHeadForGood) {
  CrawlerFixture f;
  const int row7 = CellOffset(7, 1);
  f.Seg(1, row7 + 10, CellZorbHead, 2);
  f.Seg(2, row7 + 8, CellZorbBody, 2);
  f.Put(row7 + 12, CellBlock, f.Pal(PalBlock));
  f.Step(1);  // the head drops at the block
  f.Step(2);  // the body steps into the head's old cell
  EXPECT_EQ(f.Glyph(2), CellZorbBody);
  f.con.PutCell(row7 + 12, CellEmpty);  // the block is shot away before the body gets there
  f.Step(1);
  f.Step(2);
  EXPECT_EQ(f.Pos(2), row7 + 12);  // straight on
  EXPECT_EQ(f.Glyph(2), CellZorbHead);
  EXPECT_EQ(f.con.GetCell(row7 + 12), CellZorbHead);
  // Even back behind its old leader it stays a head.
  f.g.s.crawler.SegPos[1] = static_cast<i16>(row7 + 14);
  f.g.s.crawler.SegStepX[1] = 2;
  f.g.s.crawler.SegStepY[1] = 0;
  f.Step(2);
  EXPECT_EQ(f.Pos(2), row7 + 14);
  EXPECT_EQ(f.Glyph(2), CellZorbHead);
}

struct EdgeCase {
  const char* what;
  int pos;
  int stepX;
  int vDir;
  int expectedPos;
  int expectedVDir;
};

TEST(CrawlerStep, TurnsAtTheSideEdgesAndBouncesBetweenRows18And25) {
  const EdgeCase cases[] = {
      {"column 40 moving right, row 10", CellOffset(10, 40), 2, 80, CellOffset(11, 40), 80},
      {"column 1 moving left, row 10", CellOffset(10, 1), -2, 80, CellOffset(11, 1), 80},
      {"column 1 moving right: no turn", CellOffset(10, 1), 2, 80, CellOffset(10, 2), 80},
      {"row 25 turns upward", CellOffset(25, 40), 2, 80, CellOffset(24, 40), -80},
      {"climbing on row 18 turns downward", CellOffset(18, 1), -2, -80, CellOffset(19, 1), 80},
      {"climbing on row 19 keeps climbing", CellOffset(19, 1), -2, -80, CellOffset(18, 1), -80},
      {"climbing in row 12 (a reinforcement) turns down", CellOffset(12, 40), 2, -80,
       CellOffset(13, 40), 80},
  };
  for (const EdgeCase& c : cases) {
    CrawlerFixture f;
    f.Seg(1, c.pos, CellZorbHead, c.stepX);
    f.g.s.crawler.SegVDir[1] = static_cast<i16>(c.vDir);
    f.Step(1);
    EXPECT_EQ(f.Pos(1), c.expectedPos) << c.what;
    EXPECT_EQ(f.g.s.crawler.SegVDir[1], c.expectedVDir) << c.what;
  }
}

TEST(CrawlerStep, DoesNotTurnAtCreaturesTheShotOrTheBlaster) {
  for (int code : {CellSnail, CellBatWing, CellBatBody, CellAntBody, CellAntHeadLeft, CellBlaster,
                   CellDigit3, 0}) {
    CrawlerFixture f;
    const int pos = CellOffset(20, 10);
    f.Seg(1, pos, CellZorbHead, 2);
    f.Put(pos + 2, code, 7);
    f.Step(1);
    EXPECT_EQ(f.Pos(1), pos + 2) << code;
    EXPECT_EQ(f.g.s.crawler.SegUnder[1], CellEmpty) << code;  // not remembered
    f.Step(1);
    EXPECT_EQ(f.con.GetCell(pos + 2), CellEmpty) << code;
  }
}

TEST(CrawlerStep, TurnsAtAnotherSegmentAndMovesOntoItWhenDroppingARow) {
  CrawlerFixture f;
  const int pos = CellOffset(8, 10);
  f.Seg(1, pos, CellZorbHead, 2);
  f.Seg(5, pos + 2, CellZorbBody, -2);
  f.Seg(6, pos + 80, CellZorbHead, -2);  // right below: the drop lands on it
  f.Step(1);
  EXPECT_EQ(f.Pos(1), pos + 80);
  EXPECT_EQ(f.con.GetCell(pos + 80), CellZorbHead);
}

TEST(CrawlerStep, FirstArrivalOnRow25StartsTheReinforcementCount) {
  CrawlerFixture f;
  f.Seg(1, CellOffset(24, 5), CellZorbHead, 2);
  f.Step(1);
  EXPECT_EQ(f.g.s.crawler.ReachedBottom, 0);  // it reads its position before the move
  f.Step(1);
  EXPECT_EQ(f.g.s.crawler.ReachedBottom, 0);
  f.g.s.crawler.SegPos[1] = static_cast<i16>(CellOffset(25, 5));
  f.Step(1);
  EXPECT_EQ(f.g.s.crawler.ReachedBottom, 1);
  EXPECT_EQ(f.g.s.crawler.ReinforceGap, 70);
  f.g.s.crawler.ReinforceGap = 40;
  f.Step(1);
  EXPECT_EQ(f.g.s.crawler.ReinforceGap, 40);  // only the first arrival sets it
}

// A marked block ahead starts a dive: straight down one row per step, covering and restoring
// the blocks below (without their mark); on row 25 it ends with one step right, and the next
// turn goes up.
TEST(CrawlerStep, ADiveAtAMarkedBlockEndsOnRow25WithAStepRightAndAClimb) {
  CrawlerFixture f;
  const int start = CellOffset(21, 10);
  f.Seg(1, start, CellZorbHead, 2);
  f.Put(start + 2, CellBlock, f.Pal(PalMarkedBlock));
  f.Put(CellOffset(23, 10), CellBlockCracked, f.Pal(PalMarkedBlock));

  f.Step(1);
  EXPECT_EQ(f.g.s.crawler.SegDiving[1], 1);
  EXPECT_EQ(f.Pos(1), CellOffset(22, 10));
  f.Step(1);
  EXPECT_EQ(f.Pos(1), CellOffset(23, 10));
  EXPECT_EQ(f.g.s.crawler.SegUnder[1], CellBlockCracked);
  f.Step(1);
  EXPECT_EQ(f.Pos(1), CellOffset(24, 10));
  EXPECT_EQ(f.con.GetCell(CellOffset(23, 10)), CellBlockCracked);
  EXPECT_EQ(f.con.GetAttr(CellOffset(23, 10)), f.Pal(PalBlock));
  f.Step(1);
  EXPECT_EQ(f.Pos(1), CellOffset(25, 10));
  EXPECT_EQ(f.g.s.crawler.SegDiving[1], 1);
  f.Step(1);  // the dive ends
  EXPECT_EQ(f.g.s.crawler.SegDiving[1], 0);
  EXPECT_EQ(f.Pos(1), CellOffset(25, 11));
  EXPECT_EQ(f.g.s.crawler.SegVDir[1], -80);
  f.Put(CellOffset(25, 13), CellBlock, f.Pal(PalBlock));
  f.Step(1);
  EXPECT_EQ(f.Pos(1), CellOffset(25, 12));
  f.Step(1);  // the turn at the block goes up
  EXPECT_EQ(f.Pos(1), CellOffset(24, 12));
  EXPECT_EQ(f.con.GetCell(start + 2), CellBlock);  // the marked block itself was never entered
}

TEST(CrawlerStep, AMarkedBlockIsSeenByTheAttributeOfTheCellAheadWhenMovingLeft) {
  for (int stepX : {2, -2}) {
    CrawlerFixture f;
    const int pos = CellOffset(6, 20);
    f.Seg(1, pos, CellZorbHead, stepX);
    f.Put(pos + stepX, CellBlockCrumbled, f.Pal(PalMarkedBlock));
    f.Step(1);
    EXPECT_EQ(f.g.s.crawler.SegDiving[1], 1) << stepX;
  }
  CrawlerFixture f;  // a plain block only turns the segment
  f.Seg(1, CellOffset(6, 20), CellZorbHead, -2);
  f.Put(CellOffset(6, 19), CellBlock, f.Pal(PalBlock));
  f.Step(1);
  EXPECT_EQ(f.g.s.crawler.SegDiving[1], 0);
}

// A dive that ends in row 25, column 40 sends the segment one cell right, past the last cell.
// It runs on unseen over offsets 2000 to 2078 and comes back up at the last cell.
TEST(CrawlerStep, RunsPastTheLastCellUnseenAndComesBackAtRow25Column40) {
  CrawlerFixture f;
  f.Seg(1, 1998, CellZorbHead, 0);
  CrawlerState& c = f.g.s.crawler;
  c.SegDiving[1] = 1;
  c.SegStepY[1] = 80;
  c.SegResumeX[1] = 2;
  f.Step(1);
  EXPECT_EQ(f.Pos(1), 2000);
  EXPECT_EQ(f.con.GetCell(1998), CellEmpty);
  const auto page = f.con.Screen().Bytes();
  for (int pos = 2002; pos <= 2078; pos += 2) {
    f.Step(1);
    ASSERT_EQ(f.Pos(1), pos);
  }
  EXPECT_EQ(f.con.Screen().Bytes(), page);  // nothing was written on the way
  f.Step(1);                                // column 78 of the offset: the edge rule turns it up
  EXPECT_EQ(f.Pos(1), 1998);
  EXPECT_EQ(f.con.GetCell(1998), CellZorbHead);
  f.Step(1);
  EXPECT_EQ(f.Pos(1), 1996);  // and on leftwards
}

TEST(CrawlerStep, MovingOntoTheShotEndsInAHitWithoutAdvancingTurn) {
  CrawlerFixture f;
  const int pos = CellOffset(12, 12);
  f.Seg(2, pos + 4, CellZorbHead, 2);  // its leader, one cell ahead after its own move
  f.Seg(3, pos, CellZorbBody, 2);
  f.g.s.crawler.SegUnder[3] = CellBlockCracked;
  f.g.s.ShotActive = 1;
  f.g.s.ShotJustFired = 0;
  f.g.s.ShotPos = static_cast<i16>(pos + 2);
  f.Put(pos + 2, CellShot, f.Pal(PalShot));
  f.Step(3);
  EXPECT_EQ(f.g.s.Turn, 3);
  EXPECT_EQ(f.g.s.crawler.SegDead[3], 1);
  EXPECT_EQ(f.g.s.crawler.SegUnder[3], CellBlockCracked);  // not updated
  EXPECT_EQ(f.con.GetCell(pos), CellBlockCracked);         // what it covered is back
  EXPECT_EQ(f.con.GetCell(pos + 2), CellBlock);
  EXPECT_EQ(f.g.s.ShotActive, 0);
  EXPECT_EQ(f.g.s.SegmentsDown, 1);
  EXPECT_EQ(f.g.s.Score, 10.0f);
  // Turn advances normally otherwise, 12 wrapping to 1.
  f.Seg(12, CellOffset(12, 30), CellZorbHead, 2);
  f.Step(12);
  EXPECT_EQ(f.g.s.Turn, 1);
}

TEST(CrawlerStep, AnEmptySlotIdlesForIdleSlotDelayCounts) {
  for (int delay : {70, 4, 0, -2}) {
    CrawlerFixture f;
    f.g.s.crawler.IdleSlotDelay = static_cast<i16>(delay);
    f.Step(5);
    EXPECT_EQ(f.con.PausedCounts(), delay > 0 ? delay : 0) << delay;
    EXPECT_EQ(f.g.s.Turn, 6);
    EXPECT_TRUE(f.OccupiedCells().empty());
  }
}

// Wave 1: slot 1 enters as a head in row 2, each slot after it 13 passes later in the same cell,
// and the twelve form one unbroken chain.
TEST(EnterSegment, TheFirstWaveEntersAsOneChainOneSlotEvery13Passes) {
  GameFixture f;
  f.StartOnBlankPage();
  f.con.Rng().SetState(4321);
  CrawlerState& c = f.g.s.crawler;
  int enteredAt[13] = {};
  for (int pass = 1; pass <= 12 * 13; ++pass) {
    const int before = c.NextEntry;
    CrawlerStep(f.g);
    if (c.NextEntry != before) enteredAt[before] = pass;
  }
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(enteredAt[k], 1 + 13 * (k - 1)) << k;
  EXPECT_EQ(c.AllEntered, 1);
  EXPECT_EQ(c.NextEntry, 13);
  EXPECT_EQ(c.SegGlyph[1], CellZorbHead);
  for (int k = 2; k <= 12; ++k) {
    EXPECT_EQ(c.SegGlyph[k], CellZorbBody) << k;
    // Each body stands where its leader stood one move earlier.
    EXPECT_EQ(c.SegPos[k] + c.SegStepX[k] + c.SegStepY[k], c.SegPos[k - 1]) << k;
  }
  int segments = 0;
  for (int off : f.OccupiedCells()) segments += f.con.GetCell(off) == CellZorbBody ? 1 : 0;
  EXPECT_EQ(segments, 11);
}

TEST(EnterSegment, AHeadMakesTwoDrawsDirectionFirstAndABodyNone) {
  GameFixture f;
  f.StartOnBlankPage();
  CrawlerState& c = f.g.s.crawler;
  c.HeadCount = 2;
  f.con.Rng().SetState(777);
  Random expected;
  expected.SetState(777);
  const int dir = expected.Below(2);
  const int column = expected.Below(38);

  f.g.s.Turn = 2;
  EnterSegment(f.g);
  EXPECT_EQ(f.con.GetRandomState(), expected.State());
  EXPECT_EQ(c.SegGlyph[2], CellZorbHead);
  EXPECT_EQ(c.EntryDir, dir);
  EXPECT_EQ(c.SegPos[2], kRow2 + 2 * column);
  EXPECT_EQ(c.SegStepX[2], dir == 0 ? 2 : -2);
  EXPECT_EQ(f.con.GetCell(c.SegPos[2]), CellZorbHead);
  EXPECT_EQ(f.con.GetAttr(c.SegPos[2]), f.Pal(PalZorb));
  EXPECT_EQ(c.SegDead[2], 0);
  EXPECT_EQ(c.EntryWait, 1);

  f.g.s.Turn = 3;
  EnterSegment(f.g);
  EXPECT_EQ(f.con.GetRandomState(), expected.State());
  EXPECT_EQ(c.SegGlyph[3], CellZorbBody);
  EXPECT_EQ(c.SegPos[3], c.SegPos[2]);
  EXPECT_EQ(c.SegStepX[3], c.SegStepX[2]);
}

// A slot keeps its fields across lives: its first step writes its old SegUnder into the entry
// cell, and a slot whose last move was vertical takes SegResumeX instead of its new step.
TEST(EnterSegment, TheFirstStepOfANewLifeUsesWhatTheSlotRemembers) {
  // A seed whose head enters moving right, away from column 1.
  std::uint32_t seed = 0;
  int entry = 0;
  for (;; ++seed) {
    Random r;
    r.SetState(seed);
    const int dir = r.Below(2);
    entry = kRow2 + 2 * r.Below(38);
    if (dir == 0 && entry > kRow2) break;
  }
  GameFixture f;
  f.StartOnBlankPage();
  CrawlerState& c = f.g.s.crawler;
  c.SegUnder[1] = CellBlockCrumbled;
  c.SegStepY[1] = 80;
  c.SegResumeX[1] = -2;
  f.con.Rng().SetState(seed);
  f.g.s.Turn = 1;
  CrawlerStep(f.g);
  EXPECT_EQ(c.SegPos[1], entry - 2);  // left, as its last life would have gone on
  EXPECT_EQ(f.con.GetCell(entry), CellBlockCrumbled);
  EXPECT_EQ(f.con.GetAttr(entry), f.Pal(PalBlock));
  EXPECT_EQ(f.con.GetCell(entry - 2), CellZorbHead);
}

TEST(EntryWait, AfterALossItIsReleasedOnTurn2AndSlot1EntersOneCycleLate) {
  GameFixture f;
  f.StartOnBlankPage();
  CrawlerState& c = f.g.s.crawler;
  c.EntryWait = 1;  // left over from the last entry before the loss
  int enteredAt = 0;
  for (int pass = 1; pass <= 13 && enteredAt == 0; ++pass) {
    CrawlerStep(f.g);
    if (c.NextEntry == 2) enteredAt = pass;
    if (pass == 1) {
      EXPECT_EQ(c.EntryWait, 1);
    } else if (pass < 13) {
      EXPECT_EQ(c.EntryWait, 0) << pass;
    }
  }
  EXPECT_EQ(enteredAt, 13);
}

TEST(Reinforce, RevivesTheHighestEmptySlotInRow18AndTheGapFallsTo5) {
  CrawlerFixture f;
  CrawlerState& c = f.g.s.crawler;
  for (int k = 1; k <= 12; ++k) c.SegDead[k] = 0;
  c.SegDead[4] = 1;
  c.SegDead[9] = 1;
  c.ReinforceGap = 70;
  c.ReinforceTimer = 71;
  f.g.s.SegmentsDown = 2;
  f.con.Rng().SetState(99);
  Random r;
  r.SetState(99);
  const bool left = r.Below(2) == 0;

  Reinforce(f.g);
  EXPECT_EQ(c.ReinforceTimer, 0);
  EXPECT_EQ(c.ReinforceGap, 65);
  EXPECT_EQ(c.SegDead[9], 0);
  EXPECT_EQ(c.SegDead[4], 1);
  EXPECT_EQ(c.SegPos[9], left ? kRow18 : kRow18 + 78);
  EXPECT_EQ(c.SegStepX[9], left ? 2 : -2);
  EXPECT_EQ(f.con.GetCell(c.SegPos[9]), CellZorbHead);
  EXPECT_EQ(f.con.GetAttr(c.SegPos[9]), f.Pal(PalZorb));
  EXPECT_EQ(f.g.s.SegmentsDown, 1);
  EXPECT_EQ(f.con.GetRandomState(), r.State());

  // The gap falls by 5 with every reinforcement, to 5, and stays there.
  int gap = 65;
  for (int i = 0; i < 20; ++i) {
    c.SegDead[1] = 1;
    Reinforce(f.g);
    gap = gap == 5 ? 5 : gap - 5;
    ASSERT_EQ(c.ReinforceGap, gap) << i;
  }
  EXPECT_EQ(c.ReinforceGap, 5);
}

TEST(Reinforce, WithEverySlotAliveOnlyTheTimerIsReset) {
  CrawlerFixture f;
  CrawlerState& c = f.g.s.crawler;
  for (int k = 1; k <= 12; ++k) c.SegDead[k] = 0;
  c.ReinforceGap = 45;
  c.ReinforceTimer = 46;
  f.g.s.SegmentsDown = 3;
  const auto rng = f.con.GetRandomState();
  Reinforce(f.g);
  EXPECT_EQ(c.ReinforceTimer, 0);
  EXPECT_EQ(c.ReinforceGap, 45);
  EXPECT_EQ(f.g.s.SegmentsDown, 3);
  EXPECT_EQ(f.con.GetRandomState(), rng);
  EXPECT_TRUE(f.OccupiedCells().empty());
}

}  // namespace
}  // namespace zorb
