// Losing a blaster (the explosion, the block repair, the reset), bonus blasters, wave ends.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/GameFixture.h"

namespace zorb {
namespace {

using testing::GameFixture;

using Page = std::array<std::uint8_t, kPageBytes>;

// A game in progress on a blank page, with the blaster at `blaster` and no crawler on the field.
struct LossFixture : GameFixture {
  explicit LossFixture(int blaster = kHomeCell) {
    StartOnBlankPage();
    g.s.BlasterPos = static_cast<i16>(blaster);
    Put(blaster, CellBlaster, Pal(PalBlaster));
    g.s.ShotPos = Parked;
    g.s.snail.SnailPos = Parked;
    g.s.bat.BatPos = Parked;
    backend.onClock = [this] { pages.push_back(con.Screen().Bytes()); };
    pausedBefore = con.PausedCounts();
    nowBefore = con.Now();
  }
  std::int64_t Paused() const { return con.PausedCounts() - pausedBefore; }
  int CodeAt(const Page& p, int off) const { return p[off]; }

  std::vector<Page> pages;  // the page at every pause or tone wait
  std::int64_t pausedBefore = 0;
  VirtualNs nowBefore = 0;
};

// A blaster in row 20, column 1: the western cells of the explosion fall at the end of the rows
// above, as their offsets say.
TEST(LoseBlaster, TheExplosionInColumn1WrapsToTheEndOfTheRowsAbove) {
  const int p = CellOffset(20, 1);
  LossFixture f(p);
  EXPECT_EQ(LoseBlaster(f.g), PassResult::Continue);

  ASSERT_EQ(f.pages.size(), 14u);  // two pauses per frame, no block to restore
  const Page& strokes = f.pages[0];
  EXPECT_EQ(f.CodeAt(strokes, p), CellBlastCentre);
  EXPECT_EQ(f.CodeAt(strokes, CellOffset(19, 1)), CellBlastVertical);
  EXPECT_EQ(f.CodeAt(strokes, CellOffset(21, 1)), CellBlastVertical);
  EXPECT_EQ(f.CodeAt(strokes, CellOffset(19, 40)), CellBlastHorizontal);  // west
  EXPECT_EQ(f.CodeAt(strokes, CellOffset(20, 2)), CellBlastHorizontal);
  const Page& diagonals = f.pages[2];  // second frame, after its strokes
  EXPECT_EQ(f.CodeAt(diagonals, CellOffset(18, 40)), CellBlastBackslash);  // north-west
  EXPECT_EQ(f.CodeAt(diagonals, CellOffset(19, 2)), CellBlastSlash);       // north-east
  EXPECT_EQ(f.CodeAt(diagonals, CellOffset(20, 40)), CellBlastSlash);      // south-west
  EXPECT_EQ(f.CodeAt(diagonals, CellOffset(21, 2)), CellBlastBackslash);   // south-east
  for (int i = 0; i < 14; i += 2) {
    EXPECT_EQ(f.CodeAt(f.pages[i + 1], CellOffset(18, 40)), CellEmpty) << i;
    EXPECT_EQ(f.CodeAt(f.pages[i + 1], CellOffset(19, 40)), CellBlastHorizontal) << i;
  }

  // Afterwards: nine blank cells in the blaster's colour, and the new blaster at home.
  std::vector<int> expected = {CellOffset(18, 40), CellOffset(19, 1), CellOffset(19, 2),
                               CellOffset(19, 40), CellOffset(20, 1), CellOffset(20, 2),
                               CellOffset(20, 40), CellOffset(21, 1), CellOffset(21, 2),
                               kHomeCell};
  EXPECT_EQ(f.ChangedCells(), expected);
  for (int off : expected) EXPECT_EQ(f.con.GetAttr(off), f.Pal(PalBlaster)) << off;
  for (int off : f.OccupiedCells()) EXPECT_EQ(off, kHomeCell);
  EXPECT_EQ(f.g.s.BlasterPos, kHomeCell);
  EXPECT_EQ(f.Paused(), 14 * 5000);
}

// In row 25, column 40 the southern and eastern cells lie beyond the last cell and are skipped;
// the north-east cell is the first cell of row 25.
TEST(LoseBlaster, TheExplosionInTheLastCellSkipsTheCellsBeyondThePage) {
  LossFixture f(1998);
  LoseBlaster(f.g);
  EXPECT_EQ(f.CodeAt(f.pages[2], 1920), CellBlastSlash);
  EXPECT_EQ(f.CodeAt(f.pages[0], 1996), CellBlastHorizontal);
  const std::vector<int> expected = {1916, 1918, 1920, kHomeCell, 1996, 1998};
  EXPECT_EQ(f.ChangedCells(), expected);
}

TEST(LoseBlaster, WithSoundOnEachFramePlaysItsTwoTonesAndEachRestoredBlockItsChirp) {
  LossFixture f;
  f.g.s.SoundOn = 1;
  f.Put(CellOffset(5, 5), CellBlockCracked, f.Pal(PalBlock));
  f.Put(CellOffset(6, 5), CellBlockCrumbled, f.Pal(PalBlock));
  LoseBlaster(f.g);
  std::vector<std::string> expected;
  for (int frame = 0; frame < 7; ++frame) {
    expected.push_back("tone 370 1");
    expected.push_back("tone 200 1");
  }
  for (int block = 0; block < 2; ++block) {
    expected.push_back("tone 37 0");
    expected.push_back("tone 50 1");
    expected.push_back("tone 180 1");
  }
  EXPECT_EQ(f.backend.calls, expected);
  EXPECT_EQ(f.Paused(), 0);
  // Each foreground tone waits for the one before, so the loss is paced by the tones: thirteen
  // waits in the explosion, and one in each chirp, whose silence cuts the previous tone short.
  EXPECT_EQ(f.con.Now() - f.nowBefore, 15 * TicksToNs(1));
}

TEST(RestoreBlocks, RepairsDamagedAndMarkedBlocksOfRows2To24ForFivePointsEach) {
  LossFixture f;
  struct Cell {
    int off, code, colour, codeAfter, colourAfter;
  };
  const int block = f.Pal(PalBlock), marked = f.Pal(PalMarkedBlock);
  const Cell cells[] = {
      {CellOffset(2, 1), CellBlockCracked, block, CellBlock, block},
      {CellOffset(10, 7), CellBlock, marked, CellBlock, block},
      {CellOffset(12, 9), CellBlock, block, CellBlock, block},  // intact: left alone
      {CellOffset(24, 40), CellBlockCrumbled, marked, CellBlock, block},
      {CellOffset(25, 3), CellBlockCracked, block, CellBlockCracked, block},  // row 25: left
      {CellOffset(1, 30), CellBlockCracked, 7, CellBlockCracked, 7},          // row 1: left
  };
  for (const Cell& c : cells) f.Put(c.off, c.code, c.colour);
  LoseBlaster(f.g);
  for (const Cell& c : cells) {
    EXPECT_EQ(f.con.GetCell(c.off), c.codeAfter) << c.off;
    EXPECT_EQ(f.con.GetAttr(c.off), c.colourAfter) << c.off;
  }
  EXPECT_EQ(f.g.s.Score, 15.0f);
  EXPECT_EQ(f.g.s.ScoreText, " 0000015");
  // With sound off each restored block pauses once after the fourteen of the explosion.
  EXPECT_EQ(f.Paused(), 17 * 5000);
  // Counted afresh: intact blocks of rows 18 to 24 only.
  EXPECT_EQ(f.g.s.LowBlockCount, 1);
}

// The segment's glyph is what the repair sees; the cracked code it covered comes back after,
// still in the segment's colour.
TEST(RestoreBlocks, ACrackedBlockUnderASegmentIsPutBackUnrepairedInTheSegmentsColour) {
  LossFixture f;
  CrawlerState& c = f.g.s.crawler;
  const int at = CellOffset(20, 12);
  c.SegPos[6] = static_cast<i16>(at);
  c.SegDead[6] = 0;
  c.SegGlyph[6] = CellZorbBody;
  c.SegUnder[6] = CellBlockCracked;
  c.SegDiving[6] = 1;
  c.SegVDir[6] = -80;
  f.Put(at, CellZorbBody, f.Pal(PalZorb));
  LoseBlaster(f.g);
  EXPECT_EQ(f.con.GetCell(at), CellBlockCracked);
  EXPECT_EQ(f.con.GetAttr(at), f.Pal(PalZorb));
  EXPECT_EQ(f.g.s.Score, 0.0f);
  EXPECT_EQ(f.g.s.LowBlockCount, 0);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(c.SegPos[k], Parked) << k;
    EXPECT_EQ(c.SegDead[k], 1) << k;
    EXPECT_EQ(c.SegVDir[k], 80) << k;
    EXPECT_EQ(c.SegDiving[k], 0) << k;
  }
}

TEST(RestoreBlocks, ABonusReachedWhileRepairingSavesTheGameWithOneBlasterLeft) {
  LossFixture f;
  f.g.s.BlastersLeft = 1;
  f.g.s.SpareIconPos = 16;
  f.g.s.Score = 11995;
  f.Put(CellOffset(7, 7), CellBlockCrumbled, f.Pal(PalBlock));
  EXPECT_EQ(LoseBlaster(f.g), PassResult::Continue);
  EXPECT_EQ(f.g.s.BlastersLeft, 1);
  EXPECT_EQ(f.g.s.SpareIconPos, 16);
  EXPECT_EQ(f.g.s.NextBonus, 24000.0f);
  EXPECT_EQ(f.con.GetCell(18), CellEmpty);  // the icon came and went with the loss
  EXPECT_EQ(f.con.GetCell(kHomeCell), CellBlaster);
}

// With six blasters (the lost one included) the threshold is left to the pass after the loss.
TEST(RestoreBlocks, AThresholdReachedWithSixBlastersIsServedByTheNextPass) {
  LossFixture f;
  f.g.s.BlastersLeft = 6;
  f.g.s.SpareIconPos = 26;
  f.g.s.Score = 11995;
  f.Put(CellOffset(7, 7), CellBlockCracked, f.Pal(PalBlock));
  LoseBlaster(f.g);
  EXPECT_EQ(f.g.s.BlastersLeft, 5);
  EXPECT_EQ(f.g.s.NextBonus, 12000.0f);
  GamePass(f.g);
  EXPECT_EQ(f.g.s.BlastersLeft, 6);
  EXPECT_EQ(f.g.s.SpareIconPos, 26);
  EXPECT_EQ(f.con.GetCell(26), CellBlaster);
  EXPECT_EQ(f.g.s.NextBonus, 24000.0f);
}

TEST(LoseBlaster, ThreeLossesTakeTheSpareIconsFromTheRightAndEndTheGame) {
  LossFixture f;
  f.Put(18, CellBlaster, f.Pal(PalBlaster));
  f.Put(20, CellBlaster, f.Pal(PalBlaster));
  EXPECT_EQ(LoseBlaster(f.g), PassResult::Continue);
  EXPECT_EQ(f.con.GetCell(20), CellEmpty);
  EXPECT_EQ(f.con.GetCell(18), CellBlaster);
  EXPECT_EQ(LoseBlaster(f.g), PassResult::Continue);
  EXPECT_EQ(f.con.GetCell(18), CellEmpty);
  EXPECT_EQ(f.g.s.SpareIconPos, 16);
  EXPECT_EQ(f.g.s.BlastersLeft, 1);
  EXPECT_EQ(LoseBlaster(f.g), PassResult::GameOver);
  EXPECT_EQ(f.g.s.BlastersLeft, 0);
  EXPECT_EQ(f.g.s.SpareIconPos, 14);
  EXPECT_EQ(f.con.GetCell(kHomeCell), CellEmpty);  // no new blaster is drawn
}

TEST(LoseBlaster, ResetsTheWaveProgressEndsTheShotAndRemovesTheSnailButNotAnInnocentBat) {
  LossFixture f;
  GameState& s = f.g.s;
  s.SegmentsDown = 7;
  s.Turn = 9;
  s.BlasterHit = 1;
  s.crawler.ReachedBottom = 1;
  s.crawler.ReinforceTimer = 30;
  s.crawler.ReinforceGap = 40;
  s.crawler.NextEntry = 13;
  s.crawler.AllEntered = 1;
  s.crawler.EntryWait = 1;
  s.ShotActive = 1;
  s.ShotPos = static_cast<i16>(CellOffset(9, 3));
  f.Put(s.ShotPos, CellShot, f.Pal(PalShot));
  s.snail.SnailActive = 1;
  s.snail.SnailPos = static_cast<i16>(CellOffset(11, 30));
  f.Put(s.snail.SnailPos, CellSnail, f.Pal(PalSnail));
  s.bat.BatActive = 1;
  s.bat.BatPos = static_cast<i16>(CellOffset(19, 10));
  for (int i = 0; i < 3; ++i) f.Put(s.bat.BatPos + 2 * i, i == 1 ? CellBatBody : CellBatWing);

  LoseBlaster(f.g);
  EXPECT_EQ(s.BlasterHit, 0);
  EXPECT_EQ(s.SegmentsDown, 0);
  EXPECT_EQ(s.Turn, 1);
  EXPECT_EQ(s.crawler.ReachedBottom, 0);
  EXPECT_EQ(s.crawler.ReinforceTimer, 0);
  EXPECT_EQ(s.crawler.ReinforceGap, 40);
  EXPECT_EQ(s.crawler.NextEntry, 1);
  EXPECT_EQ(s.crawler.AllEntered, 0);
  EXPECT_EQ(s.crawler.EntryWait, 1);
  EXPECT_EQ(s.ShotActive, 0);
  EXPECT_EQ(s.ShotPos, Parked);
  EXPECT_EQ(f.con.GetCell(CellOffset(9, 3)), CellEmpty);
  EXPECT_EQ(s.snail.SnailActive, 0);
  EXPECT_EQ(s.snail.SnailPos, Parked);
  EXPECT_EQ(f.con.GetCell(CellOffset(11, 30)), CellEmpty);
  EXPECT_EQ(s.bat.BatActive, 1);
  EXPECT_EQ(f.con.GetCell(CellOffset(19, 11)), CellBatBody);
}

TEST(LoseBlaster, ABatThatCausedTheLossIsRemoved) {
  LossFixture f;
  GameState& s = f.g.s;
  s.bat.BatActive = 1;
  s.bat.KilledByBat = 1;
  s.bat.BatPos = static_cast<i16>(CellOffset(19, 10));
  for (int i = 0; i < 3; ++i) f.Put(s.bat.BatPos + 2 * i, i == 1 ? CellBatBody : CellBatWing);
  LoseBlaster(f.g);
  EXPECT_EQ(s.bat.BatActive, 0);
  EXPECT_EQ(s.bat.KilledByBat, 0);
  EXPECT_EQ(s.bat.BatPos, Parked);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.con.GetCell(CellOffset(19, 10 + i)), CellEmpty);
}

// The pass: a segment on the blaster's cell costs it, and the wave does not end in that pass
// even when its last segment has just been destroyed.
TEST(GamePassLoss, ASegmentOnTheBlasterCostsItBeforeTheWaveCanEnd) {
  LossFixture f;
  GameState& s = f.g.s;
  s.crawler.SegPos[5] = kHomeCell;
  s.crawler.SegDead[5] = 0;
  s.SegmentsDown = 12;
  s.Turn = 4;
  EXPECT_EQ(GamePass(f.g), PassResult::Continue);
  EXPECT_EQ(s.BlastersLeft, 2);
  EXPECT_EQ(s.SegmentsDown, 0);
  EXPECT_EQ(s.crawler.HeadCount, 1);  // still the first wave
  EXPECT_EQ(s.Turn, 1);
}

TEST(GamePassLoss, TheLastBlasterLostEndsTheGame) {
  LossFixture f;
  f.g.s.BlastersLeft = 1;
  f.g.s.crawler.SegPos[12] = kHomeCell;
  EXPECT_EQ(GamePass(f.g), PassResult::GameOver);
}

TEST(GamePassLoss, TheTwelfthSegmentDownEndsTheWaveAndTheNextPassStartsAtTurn1) {
  LossFixture f;
  f.g.s.SegmentsDown = 12;
  f.g.s.Turn = 8;
  EXPECT_EQ(GamePass(f.g), PassResult::Continue);
  EXPECT_EQ(f.g.s.crawler.HeadCount, 2);
  EXPECT_EQ(f.g.s.Turn, 1);
  EXPECT_EQ(f.g.s.SegmentsDown, 0);
}

struct BonusCase {
  int blasters;
  int blastersAfter;
  bool iconAdded;
};

TEST(AwardBonusBlaster, GivesABlasterUpToSevenAndAlwaysMovesTheThresholdOn) {
  const BonusCase cases[] = {{3, 4, true}, {6, 7, true}, {7, 7, false}};
  for (const BonusCase& c : cases) {
    GameFixture f;
    f.g.s.BlastersLeft = static_cast<i16>(c.blasters);
    f.g.s.SpareIconPos = static_cast<i16>(16 + 2 * (c.blasters - 1));
    f.g.s.NextBonus = 24000;
    AwardBonusBlaster(f.g);
    EXPECT_EQ(f.g.s.NextBonus, 36000.0f) << c.blasters;
    EXPECT_EQ(f.g.s.BlastersLeft, c.blastersAfter) << c.blasters;
    EXPECT_EQ(f.g.s.SpareIconPos, 16 + 2 * (c.blastersAfter - 1)) << c.blasters;
    const int icon = 16 + 2 * (c.blasters);
    EXPECT_EQ(f.con.GetCell(icon), c.iconAdded ? CellBlaster : CellEmpty) << c.blasters;
    EXPECT_EQ(f.con.GetAttr(icon), 7) << "the icon's colour is the board's";
  }
}

// One award per pass: a score two thresholds ahead is served over two passes.
TEST(AwardBonusBlaster, ThePassAwardsAtMostOnePerPass) {
  LossFixture f;
  f.g.s.Score = 24000;
  GamePass(f.g);
  EXPECT_EQ(f.g.s.NextBonus, 24000.0f);
  EXPECT_EQ(f.g.s.BlastersLeft, 4);
  GamePass(f.g);
  EXPECT_EQ(f.g.s.NextBonus, 36000.0f);
  EXPECT_EQ(f.g.s.BlastersLeft, 5);
  GamePass(f.g);
  EXPECT_EQ(f.g.s.BlastersLeft, 5);
}

// Wave n: HeadCount n up to 12 then 1 again, IdleSlotDelay 70 falling by 6 to 4 and then -2,
// AntChance 8000 shrinking by 1/1.1 while above 1000, to 983 in wave 23.
TEST(EndWave, DifficultyOverTwentyThreeWaves) {
  LossFixture f;
  CrawlerState& c = f.g.s.crawler;
  int chance = 8000;
  for (int wave = 1; wave <= 30; ++wave) {
    const int heads = (wave - 1) % 12 + 1;
    const int delay = wave <= 13 ? 70 - 6 * (wave - 1) : -2;
    ASSERT_EQ(c.HeadCount, heads) << wave;
    ASSERT_EQ(c.IdleSlotDelay, delay) << wave;
    ASSERT_EQ(f.g.s.ant.AntChance, chance) << wave;
    if (chance > 1000) chance = static_cast<int>(std::lround(chance / 1.1));
    EndWave(f.g);
  }
  EXPECT_EQ(NextAntChance(8000), 7273);
  EXPECT_EQ(NextAntChance(1081), 983);
}

TEST(EndWave, KnownAntChances) {
  LossFixture f;
  int chanceAt[24] = {};
  for (int wave = 1; wave <= 23; ++wave) {
    chanceAt[wave] = f.g.s.ant.AntChance;
    EndWave(f.g);
  }
  EXPECT_EQ(chanceAt[1], 8000);
  EXPECT_EQ(chanceAt[2], 7273);
  EXPECT_EQ(chanceAt[12], 2805);
  EXPECT_EQ(chanceAt[22], 1081);
  EXPECT_EQ(chanceAt[23], 983);
  EXPECT_EQ(f.g.s.ant.AntChance, 983);
}

TEST(EndWave, MovesEveryColourOnAndLeavesTheFieldWhereItIs) {
  LossFixture f;
  GameState& s = f.g.s;
  s.Palette[PalBlaster] = 15;
  s.Palette[PalBlock] = 4;
  s.Palette[PalMarkedBlock] = 14;
  f.Put(kHomeCell, CellBlaster, 15);
  f.Put(CellOffset(8, 8), CellBlock, 4);
  f.Put(CellOffset(9, 8), CellBlockCracked, 14);
  s.ShotActive = 1;
  s.ShotPos = static_cast<i16>(CellOffset(15, 21));
  f.Put(s.ShotPos, CellShot, s.Pal(PalShot));
  s.snail.SnailActive = 0;
  s.snail.SnailPos = 0;
  s.crawler.SegDiving[3] = 1;
  s.crawler.SegVDir[3] = -80;
  const Page before = f.con.Screen().Bytes();
  EndWave(f.g);
  EXPECT_EQ(s.Pal(PalBlaster), 1);
  EXPECT_EQ(f.con.GetAttr(kHomeCell), 1);
  EXPECT_EQ(f.con.GetAttr(CellOffset(8, 8)), s.Pal(PalBlock));
  EXPECT_EQ(f.con.GetAttr(CellOffset(9, 8)), s.Pal(PalMarkedBlock));
  for (int off = 0; off < kPageBytes; off += 2) ASSERT_EQ(f.con.GetCell(off), before[off]) << off;
  EXPECT_EQ(s.ShotActive, 1);
  EXPECT_EQ(s.snail.SnailPos, Parked);
  EXPECT_EQ(s.crawler.SegDiving[3], 0);
  EXPECT_EQ(s.crawler.SegVDir[3], 80);
  EXPECT_EQ(s.crawler.NextEntry, 1);
}

}  // namespace
}  // namespace zorb
