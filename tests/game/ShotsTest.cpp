// The shot: firing, climbing, the top of the field, and the hit handlers for segments, blocks
// and the snail.
#include <gtest/gtest.h>

#include "tests/GameFixture.h"

namespace zorb {
namespace {

using testing::GameFixture;
using testing::PlaceShot;

// A blaster at `pos` with nothing in flight.
void PlaceBlaster(GameFixture& f, int pos) {
  f.g.s.BlasterPos = static_cast<i16>(pos);
  f.Put(pos, CellBlaster, f.Pal(PalBlaster));
  f.g.s.ShotActive = 0;
  f.g.s.ShotPos = Parked;
}

// A live crawler segment in slot k.
void PlaceSegment(GameFixture& f, int k, int pos, int glyph) {
  CrawlerState& c = f.g.s.crawler;
  c.SegPos[k] = static_cast<i16>(pos);
  c.SegDead[k] = 0;
  c.SegGlyph[k] = static_cast<i16>(glyph);
  f.Put(pos, glyph, f.Pal(PalZorb));
}

void ParkAllSegments(GameFixture& f) {
  for (int k = 1; k <= 12; ++k) {
    f.g.s.crawler.SegPos[k] = Parked;
    f.g.s.crawler.SegDead[k] = 1;
  }
}

TEST(FireShot, StartsAShotInTheCellAboveTheBlaster) {
  GameFixture f;
  ParkAllSegments(f);
  PlaceBlaster(f, kHomeCell);
  FireShot(f.g);
  EXPECT_EQ(f.g.s.ShotActive, 1);
  EXPECT_EQ(f.g.s.ShotJustFired, 1);
  EXPECT_EQ(f.g.s.ShotPos, kHomeCell - 80);
  EXPECT_EQ(f.con.GetCell(kHomeCell - 80), CellShot);
  EXPECT_EQ(f.con.GetAttr(kHomeCell - 80), f.Pal(PalShot));
  EXPECT_EQ(f.g.s.ShotUnder, CellEmpty);
  EXPECT_EQ(f.g.s.BatRange, 0);
  EXPECT_TRUE(f.backend.calls.empty());  // sound is off
}

TEST(FireShot, TakesTheBatRangeWhenABatIsOnTheField) {
  GameFixture f;
  ParkAllSegments(f);
  PlaceBlaster(f, kHomeCell);
  f.g.s.bat.BatActive = 1;
  f.g.s.bat.BatPos = static_cast<i16>(kHomeCell - 3 * 80 - 2);
  FireShot(f.g);
  EXPECT_EQ(f.g.s.BatRange, 242);
}

TEST(FireShot, ChirpsInTheBackgroundWhenSoundIsOn) {
  GameFixture f;
  ParkAllSegments(f);
  PlaceBlaster(f, kHomeCell);
  f.g.s.SoundOn = 1;
  FireShot(f.g);
  const std::vector<std::string> chirp = {"tone 37 0",  "play MB",    "tone 300 1",
                                          "tone 200 1", "tone 100 1", "play MF"};
  EXPECT_EQ(f.backend.calls, chirp);
  EXPECT_EQ(f.con.GetSpeaker().GetMode(), Speaker::Mode::Foreground);
  EXPECT_EQ(f.con.Now(), 0);  // the pass does not wait for the chirp
}

// Holding fire under a marked block in row 18 wears it down in three point-blank hits, one
// point each, and the fourth shot goes through the gap.
TEST(BlockHit, WearsABlockDownThroughItsThreeStagesPointBlank) {
  GameFixture f;
  ParkAllSegments(f);
  const int blaster = kRow18 + 20;
  const int block = blaster - 80;
  PlaceBlaster(f, blaster);
  f.Put(block, CellBlock, f.Pal(PalMarkedBlock));
  f.g.s.LowBlockCount = 5;

  const int stages[] = {CellBlockCracked, CellBlockCrumbled, CellEmpty};
  for (int i = 0; i < 3; ++i) {
    FireShot(f.g);
    EXPECT_EQ(f.g.s.ShotActive, 0) << i;
    EXPECT_EQ(f.g.s.ShotPos, Parked) << i;
    EXPECT_EQ(f.con.GetCell(block), stages[i]) << i;
    EXPECT_EQ(f.con.GetCell(blaster), CellBlaster) << i;  // the blaster's cell is left alone
    EXPECT_EQ(f.g.s.Score, static_cast<float>(i + 1)) << i;
    if (i < 2) {
      EXPECT_EQ(f.con.GetAttr(block), f.Pal(PalBlock)) << i;  // the mark is gone
    }
  }
  // The shot stood at the blaster's cell, in row 18: the block counted among the low ones.
  EXPECT_EQ(f.g.s.LowBlockCount, 4);
  EXPECT_EQ(f.g.s.ScoreText, " 0000003");

  FireShot(f.g);
  EXPECT_EQ(f.g.s.ShotActive, 1);
  EXPECT_EQ(f.g.s.ShotPos, block);
  EXPECT_EQ(f.con.GetCell(block), CellShot);
}

TEST(BlockHit, AShotInFlightBlanksItsCellAndCountsTheBlockByItsOwnRow) {
  struct Case {
    int shot;
    int lowAfter;
  };
  // The crumbled block is in row 17 in the second case, but the shot stands in row 18.
  for (Case c : {Case{kRow18 - 80 + 10, 5}, Case{kRow18 + 10, 4}}) {
    GameFixture f;
    ParkAllSegments(f);
    PlaceBlaster(f, kHomeCell);
    PlaceShot(f, c.shot);
    f.Put(c.shot - 80, CellBlockCrumbled, f.Pal(PalBlock));
    f.g.s.LowBlockCount = 5;
    AdvanceShot(f.g);
    EXPECT_EQ(f.con.GetCell(c.shot), CellEmpty);
    EXPECT_EQ(f.con.GetCell(c.shot - 80), CellEmpty);
    EXPECT_EQ(f.con.GetAttr(c.shot - 80), f.Pal(PalBlock));  // the attribute stays
    EXPECT_EQ(f.g.s.LowBlockCount, c.lowAfter);
    EXPECT_EQ(f.g.s.ShotActive, 0);
    EXPECT_EQ(f.g.s.ShotPos, Parked);
  }
}

// The shot is removed by the first advance that finds it below offset 161, without a look at
// the cell above: in row 2, and at row 3, column 1.
TEST(AdvanceShot, LeavesTheFieldBelowOffset161WithoutATestOfTheCellAbove) {
  struct Case {
    int shot;
    bool removed;
  };
  for (Case c : {Case{160, true}, Case{158, true}, Case{80, true}, Case{162, false}}) {
    GameFixture f;
    ParkAllSegments(f);
    PlaceShot(f, c.shot);
    f.g.s.ShotUnder = CellDigit9;
    PlaceSegment(f, 1, c.shot - 80, CellZorbHead);
    AdvanceShot(f.g);
    EXPECT_EQ(f.g.s.ShotActive, 0) << c.shot;
    EXPECT_EQ(f.g.s.ShotPos, Parked) << c.shot;
    EXPECT_EQ(f.con.GetCell(c.shot), CellEmpty) << c.shot;
    if (c.removed) {
      EXPECT_EQ(f.g.s.ShotUnder, CellEmpty) << c.shot;
      EXPECT_EQ(f.g.s.SegmentsDown, 0) << c.shot;
      EXPECT_EQ(f.con.GetCell(c.shot - 80), CellZorbHead) << c.shot;
    } else {
      EXPECT_EQ(f.g.s.SegmentsDown, 1) << c.shot;  // row 3, column 2 still tests row 2
      EXPECT_EQ(f.con.GetCell(c.shot - 80), CellBlock) << c.shot;
    }
  }
}

TEST(AdvanceShot, ClimbsOneRowAndPutsBackAnAwardDigitOnlyWhileTheDigitsAreShown) {
  for (int shown : {1, 0}) {
    GameFixture f;
    ParkAllSegments(f);
    const int at = CellOffset(15, 8);
    f.Put(at - 80, CellDigit6, f.Pal(PalBat));
    PlaceShot(f, at);
    f.g.s.BatDigitsShown = static_cast<i16>(shown);
    AdvanceShot(f.g);
    EXPECT_EQ(f.g.s.ShotPos, at - 80);
    EXPECT_EQ(f.g.s.ShotUnder, CellDigit6);
    EXPECT_EQ(f.con.GetCell(at - 80), CellShot);
    EXPECT_EQ(f.con.GetAttr(at - 80), f.Pal(PalShot));
    EXPECT_EQ(f.g.s.ShotJustFired, 0);
    AdvanceShot(f.g);
    EXPECT_EQ(f.con.GetCell(at - 80), shown ? CellDigit6 : CellEmpty) << shown;
    EXPECT_EQ(f.con.GetAttr(at - 80), shown ? f.Pal(PalBat) : f.Pal(PalShot)) << shown;
    EXPECT_EQ(f.g.s.ShotPos, at - 160);
  }
}

TEST(AdvanceShot, OverwritesAnythingElseItEntersAndDoesNotPutItBack) {
  GameFixture f;
  ParkAllSegments(f);
  const int at = CellOffset(12, 8);
  f.Put(at - 80, CellBatBody, f.Pal(PalBat));  // a bat glyph with no bat: an empty cell
  PlaceShot(f, at);
  AdvanceShot(f.g);
  EXPECT_EQ(f.g.s.ShotUnder, CellEmpty);
  AdvanceShot(f.g);
  EXPECT_EQ(f.con.GetCell(at - 80), CellEmpty);
}

TEST(CrawlerHit, APointBlankHitLeavesABlockAndTheBlasterCell) {
  for (int glyph : {CellZorbBody, CellZorbHead}) {
    GameFixture f;
    ParkAllSegments(f);
    const int blaster = CellOffset(20, 30);
    PlaceBlaster(f, blaster);
    PlaceSegment(f, 4, blaster - 80, glyph);
    f.g.s.LowBlockCount = 3;
    FireShot(f.g);
    const CrawlerState& c = f.g.s.crawler;
    EXPECT_EQ(f.con.GetCell(blaster), CellBlaster);
    EXPECT_EQ(f.con.GetCell(blaster - 80), CellBlock);
    EXPECT_EQ(f.con.GetAttr(blaster - 80), f.Pal(PalBlock));
    EXPECT_EQ(f.g.s.Score, glyph == CellZorbBody ? 10.0f : 100.0f);
    EXPECT_EQ(f.g.s.SegmentsDown, 1);
    EXPECT_EQ(f.g.s.LowBlockCount, 4);
    EXPECT_EQ(c.SegDead[4], 1);
    EXPECT_EQ(c.SegPos[4], Parked);
    EXPECT_EQ(c.SegGlyph[4], CellZorbHead);
    EXPECT_EQ(c.SegGlyph[5], CellZorbHead);  // the segment behind leads from now on
    EXPECT_EQ(f.g.s.ShotPos, Parked);
    EXPECT_EQ(f.g.s.ShotActive, 0);
  }
}

TEST(CrawlerHit, ASegmentStandingOnTheShotItselfIsHitAndTheHighestSlotWins) {
  GameFixture f;
  ParkAllSegments(f);
  const int at = CellOffset(10, 10);
  PlaceShot(f, at);
  PlaceSegment(f, 7, at, CellZorbBody);  // has moved onto the shot
  PlaceSegment(f, 3, at - 80, CellZorbHead);
  AdvanceShot(f.g);
  const CrawlerState& c = f.g.s.crawler;
  EXPECT_EQ(c.SegDead[7], 1);
  EXPECT_EQ(c.SegDead[3], 0);
  EXPECT_EQ(f.con.GetCell(at), CellBlock);
  EXPECT_EQ(f.g.s.Score, 10.0f);
  EXPECT_EQ(f.g.s.LowBlockCount, 0);  // row 10 is above the low rows
}

TEST(CrawlerHit, ADivingSegmentsFollowersStopDivingUpToTheNextHead) {
  GameFixture f;
  ParkAllSegments(f);
  CrawlerState& c = f.g.s.crawler;
  const int at = CellOffset(14, 6);
  PlaceShot(f, at);
  PlaceSegment(f, 2, at - 80, CellZorbHead);
  for (int k = 3; k <= 6; ++k) PlaceSegment(f, k, CellOffset(14 - k, 6), CellZorbBody);
  PlaceSegment(f, 6, CellOffset(8, 6), CellZorbHead);
  for (int k = 2; k <= 6; ++k) {
    c.SegDiving[k] = 1;
    c.SegStepX[k] = 0;
    c.SegStepY[k] = 80;
    c.SegResumeX[k] = -2;
    c.SegVDir[k] = -80;
  }
  c.SegUnder[2] = CellBlockCracked;
  AdvanceShot(f.g);
  EXPECT_EQ(c.SegUnder[2], 0);
  EXPECT_EQ(c.SegDiving[2], 1);  // the destroyed slot keeps its own flag
  for (int k = 3; k <= 5; ++k) {
    EXPECT_EQ(c.SegDiving[k], 0) << k;
    EXPECT_EQ(c.SegStepX[k], 2) << k;
    EXPECT_EQ(c.SegStepY[k], 0) << k;
    EXPECT_EQ(c.SegResumeX[k], 0) << k;
    EXPECT_EQ(c.SegVDir[k], 80) << k;
  }
  EXPECT_EQ(c.SegDiving[6], 1);  // a head ends the sweep
  EXPECT_EQ(c.SegGlyph[3], CellZorbHead);
}

// The sweep stops before slot 12, even when slot 12 dives behind a diving body.
TEST(CrawlerHit, TheDivingSweepNeverReachesSlot12) {
  GameFixture f;
  ParkAllSegments(f);
  CrawlerState& c = f.g.s.crawler;
  const int at = CellOffset(20, 6);
  PlaceShot(f, at);
  PlaceSegment(f, 10, at - 80, CellZorbBody);
  PlaceSegment(f, 11, CellOffset(18, 6), CellZorbBody);
  PlaceSegment(f, 12, CellOffset(17, 6), CellZorbBody);
  for (int k = 10; k <= 12; ++k) c.SegDiving[k] = 1;
  AdvanceShot(f.g);
  EXPECT_EQ(c.SegDiving[11], 0);
  EXPECT_EQ(c.SegDiving[12], 1);
}

// A segment glyph with no segment behind it: the shot ends, the glyph goes, nothing scores.
TEST(CrawlerHit, AStrayGlyphEndsTheShotWithoutScoreOrCount) {
  GameFixture f;
  ParkAllSegments(f);
  const int at = CellOffset(9, 9);
  PlaceShot(f, at);
  f.Put(at - 80, CellZorbBody, f.Pal(PalZorb));
  f.g.s.SegmentsDown = 4;
  AdvanceShot(f.g);
  EXPECT_EQ(f.con.GetCell(at - 80), CellEmpty);
  EXPECT_EQ(f.con.GetCell(at), CellEmpty);
  EXPECT_EQ(f.g.s.ShotActive, 0);
  EXPECT_EQ(f.g.s.ShotPos, Parked);
  EXPECT_EQ(f.g.s.SegmentsDown, 4);
  EXPECT_EQ(f.g.s.Score, 0.0f);
  EXPECT_EQ(f.g.s.ScoreText, "");  // no score was shown
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(f.g.s.crawler.SegPos[k], Parked) << k;
}

TEST(CrawlerHit, AStrayGlyphPointBlankLeavesTheBlaster) {
  GameFixture f;
  ParkAllSegments(f);
  PlaceBlaster(f, kHomeCell);
  f.Put(kHomeCell - 80, CellZorbHead, f.Pal(PalZorb));
  FireShot(f.g);
  EXPECT_EQ(f.con.GetCell(kHomeCell - 80), CellEmpty);
  EXPECT_EQ(f.con.GetCell(kHomeCell), CellBlaster);
  EXPECT_EQ(f.g.s.ShotActive, 0);
  EXPECT_EQ(f.g.s.ShotPos, Parked);
}

TEST(SnailHit, TheSnailsCellBecomesASpaceAndTheShotsCellTooUnlessItIsTheBlasters) {
  for (bool pointBlank : {true, false}) {
    GameFixture f;
    ParkAllSegments(f);
    PlaceBlaster(f, kHomeCell);
    const int shot = pointBlank ? kHomeCell : CellOffset(10, 21);
    if (!pointBlank) PlaceShot(f, shot);
    f.g.s.ShotPos = static_cast<i16>(shot);
    f.g.s.ShotActive = 1;
    f.g.s.snail.SnailActive = 1;
    f.g.s.snail.SnailPos = static_cast<i16>(shot - 80);
    f.g.s.snail.SnailUnder = CellBlock;
    f.Put(shot - 80, CellSnail, f.Pal(PalSnail));
    SnailHit(f.g);
    EXPECT_EQ(f.con.GetCell(shot - 80), CellEmpty) << pointBlank;  // the block under it is lost
    EXPECT_EQ(f.con.GetCell(shot), pointBlank ? CellBlaster : CellEmpty) << pointBlank;
    EXPECT_EQ(f.g.s.snail.SnailActive, 0);
    EXPECT_EQ(f.g.s.snail.SnailPos, Parked);
    EXPECT_EQ(f.g.s.ShotActive, 0);
    EXPECT_EQ(f.g.s.ShotPos, Parked);
    EXPECT_EQ(f.g.s.Score, 200.0f);
  }
}

// --- The firing rule, through whole passes ---

struct FireCase {
  const char* what;
  int locks;
  int continuous;
  bool fires;
};

TEST(FiringRule, CapsLockOrInsertHeldOrContinuousFireLaunchesAShotOnOddPasses) {
  const FireCase cases[] = {
      {"nothing held", 0, 0, false},
      {"Caps Lock", 64, 0, true},
      {"Caps Lock with Num Lock", 96, 0, true},
      {"Caps Lock with Scroll Lock", 80, 0, true},
      {"Insert alone", 128, 0, true},
      {"Num Lock alone", 32, 0, false},
      {"continuous fire", 0, 1, true},
  };
  for (const FireCase& c : cases) {
    for (int turn = 1; turn <= 12; ++turn) {
      GameFixture f;
      f.StartOnBlankPage();
      f.Put(kHomeCell, CellBlaster, f.Pal(PalBlaster));
      f.g.s.Turn = static_cast<i16>(turn);
      f.g.s.ContinuousFire = static_cast<i16>(c.continuous);
      f.con.SetLockKeysDown(static_cast<std::uint8_t>(c.locks));
      GamePass(f.g);
      const bool fired = c.fires && turn % 2 == 1;
      EXPECT_EQ(f.g.s.ShotActive, fired ? 1 : 0) << c.what << " turn " << turn;
    }
  }
}

TEST(FiringRule, ContinuousFireStartsAShotInThePassThePreviousOneEnded) {
  GameFixture f;
  f.StartOnBlankPage();
  f.Put(kHomeCell, CellBlaster, f.Pal(PalBlaster));
  f.g.s.ContinuousFire = 1;
  PlaceShot(f, 162 + 40);  // row 3: the next advance finds row 2 above it
  f.Put(82 + 40, CellBlockCrumbled, f.Pal(PalBlock));
  f.g.s.Turn = 3;
  GamePass(f.g);
  EXPECT_EQ(f.con.GetCell(82 + 40), CellEmpty);  // the old shot ended on the block
  EXPECT_EQ(f.g.s.ShotActive, 1);                // and a new one is already out
  EXPECT_EQ(f.g.s.ShotPos, kHomeCell - 80);
}

TEST(FiringRule, TwoPointBlankHitsInOnePassBothScore) {
  GameFixture f;
  f.StartOnBlankPage();
  f.Put(kHomeCell, CellBlaster, f.Pal(PalBlaster));
  PlaceShot(f, CellOffset(10, 5));
  f.Put(CellOffset(9, 5), CellBlock, f.Pal(PalBlock));
  f.Put(kHomeCell - 80, CellBlockCracked, f.Pal(PalBlock));
  f.con.SetLockKeysDown(64);
  f.g.s.Turn = 5;
  GamePass(f.g);
  EXPECT_EQ(f.g.s.Score, 2.0f);
  EXPECT_EQ(f.con.GetCell(CellOffset(9, 5)), CellBlockCracked);
  EXPECT_EQ(f.con.GetCell(kHomeCell - 80), CellBlockCrumbled);
}

}  // namespace
}  // namespace zorb
