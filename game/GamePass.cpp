#include "console/HeldKeyNames.h"
#include "game/Creatures.h"
#include "game/Game.h"

namespace zorb {

int ClockSeconds(Console& con) { return SecondsOf(con.TimeOfDay()); }

namespace {

void SetStartingValues(GameState& s) {
  s.BlasterPos = kHomeCell;
  s.Turn = 1;
  s.BlastersLeft = 3;
  s.crawler.IdleSlotDelay = 70;
  s.SpareIconPos = kStartSpareIconPos;
  s.NextBonus = kBonusEvery;
  s.crawler.NextEntry = 1;
  s.bat.BatLastPos = Parked;
  s.ant.AntChance = 8000;
  s.crawler.HeadCount = 1;
  s.Wave = 1;
  ParkSegments(s.crawler);
}

// A game reads a few things the game before it left: the palette (its draw avoids the colours
// the table still holds), the crawler's slot tables and the army ant's remembered cells, which
// the screens between games keep. A game started from a chosen seed
// starts from what a program's first game finds instead, so that it is the game that seed
// gives in a fresh program, whatever was played before it.
void ForgetEarlierGames(GameState& s) {
  const GameState fresh;
  s.Palette = fresh.Palette;
  s.crawler = fresh.crawler;
  s.ant.AntUnder1 = fresh.ant.AntUnder1;
  s.ant.AntUnder2 = fresh.ant.AntUnder2;
}

}  // namespace

PassResult StartGame(Game& g) {
  SetUpGame(g);
  for (;;) {
    PassResult r = GamePass(g);
    if (r != PassResult::Continue) return r;
  }
}

void SetUpGame(Game& g) {
  if (g.con.RandomizeForGame(ClockSeconds(g.con))) ForgetEarlierGames(g.s);
  g.con.Locate(1, 1, false);
  SetStartingValues(g.s);
  DrawPalette(g);
  g.con.SetColour(g.s.Pal(PalStatus), 0);
  BuildBoard(g);
  g.con.SetColour(g.s.Pal(PalStatus), 0);
}

PassResult GamePass(Game& g) {
  GameState& s = g.s;
  Console& con = g.con;

  // 1. Sample the keyboard bytes.
  con.BeginPass();
  if (con.Stopped()) return PassResult::Stopped;
  s.HeldLocks = con.LockKeysDown();
  s.HeldShifts = con.ShiftState();

  // 2. The blaster moves at most twice per cycle.
  if (SteersThisPass(g)) SteerBlaster(g);

  // 3. On odd passes the shot climbs, and a new one may follow one that has just ended. Any
  // lock key combination with Caps Lock held, or Insert held, asks for fire.
  if (FiresThisPass(g)) {
    if (s.HeldLocks > kCapsLock) s.HeldLocks = kCapsLock;
    if (s.ShotActive == 1) AdvanceShot(g);
    if (s.ShotActive == 0 && (s.HeldLocks == kCapsLock || s.ContinuousFire == 1)) FireShot(g);
  }

  // 4. Paint the blaster again if something has covered it.
  if (con.GetCell(s.BlasterPos) != CellBlaster) {
    con.PutCell(s.BlasterPos, CellBlaster);
    con.PutAttr(s.BlasterPos, s.Pal(PalBlaster));
  }

  // 5-7. The bat comes 37 cycles after the last one has gone, and moves once per cycle.
  if (s.Turn == 1 && s.bat.BatActive == 0) ++s.bat.BatTimer;
  if (s.bat.BatTimer == 37 && s.bat.BatActive == 0) {
    s.bat.BatTimer = 0;
    BatAppear(g);
  }
  if (s.bat.BatActive == 1 && s.Turn == 6) BatMove(g);

  // 8-9. The snail falls once per cycle, and a new one comes while few blocks are low.
  if (s.snail.SnailActive == 1 && s.Turn == kSegments) SnailMove(g);
  if (s.LowBlockCount < 10 && s.snail.SnailActive == 0) SnailAppear(g);

  // 10. A segment, the snail or the bat on the blaster's cell costs the blaster.
  for (int k = 1; k <= kSegments; ++k)
    if (s.crawler.SegPos[k] == s.BlasterPos) s.BlasterHit = 1;
  if (s.snail.SnailActive == 1 && s.snail.SnailPos == s.BlasterPos) {
    s.BlasterHit = 1;
    s.snail.SnailActive = 0;
  }
  if (s.bat.BatActive == 1 && BlasterUnderBat(s)) BatTakesBlaster(s);

  // 11-12. A lost blaster or a finished wave ends the pass; the next one starts with Turn 1.
  if (s.BlasterHit == 1) return LoseBlaster(g);
  if (s.SegmentsDown == kSegments) {
    EndWave(g);
    return PassResult::Continue;
  }

  // 13. At most one bonus blaster per pass.
  if (s.Score >= s.NextBonus) AwardBonusBlaster(g);

  // 14. A bat's award stays for two cycles.
  if (s.BatDigitsShown == 1 && s.bat.BatTimer == 2) BatClearDigits(g);

  // 15. Once the crawler has reached the bottom, reinforcements come on their own count.
  if (s.crawler.ReachedBottom == 1 && s.Turn == 3) {
    ++s.crawler.ReinforceTimer;
    if (s.crawler.ReinforceTimer > s.crawler.ReinforceGap) Reinforce(g);
  }

  // 16. The army ant's draw, made in every pass whatever follows; it comes only while
  // BatTimer is 0.
  if (con.RndBelow(s.ant.AntChance) == 0 && s.bat.BatTimer == 0 && s.ant.AntActive == 0)
    AntAppear(g);

  // 17. The ant steps every second time Turn is 3.
  if (s.Turn == 3) {
    ++s.ant.AntPace;
    if (s.ant.AntPace == 2) {
      s.ant.AntPace = 0;
      if (s.ant.AntActive == 1) {
        if (s.ant.AntDir == kStepRight)
          AntMoveRight(g);
        else
          AntMoveLeft(g);
      }
    }
  }

  // 18. The title letters move on one colour per cycle.
  if (s.Turn == 1) CycleTitleColours(g);

  // 19. One crawler segment moves, and Turn moves on unless that segment ran into the shot.
  CrawlerStep(g);
  return PassResult::Continue;
}

void CycleTitleColours(Game& g) {
  for (int off = kTitleFirstCell; off <= kTitleLastCell; off += 2)
    g.con.PutAttr(off, NextColour(g.con.GetAttr(off)));
}

}  // namespace zorb
