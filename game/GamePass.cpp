#include <string>

#include "game/Game.h"

namespace zorb {

namespace {

// The seconds of the time of day, the seed of every reseed.
int ClockSeconds(Console& con) {
  std::string t = con.TimeOfDay();
  if (t.size() < 2) return 0;
  return (t[t.size() - 2] - '0') * 10 + (t[t.size() - 1] - '0');
}

void SetStartingValues(GameState& s) {
  s.BlasterPos = kHomeCell;
  s.Turn = 1;
  s.BlastersLeft = 3;
  s.crawler.IdleSlotDelay = 70;
  s.SpareIconPos = 20;
  s.NextBonus = 12000;
  s.crawler.NextEntry = 1;
  s.bat.BatLastPos = Parked;
  s.ant.AntChance = 8000;
  s.crawler.HeadCount = 1;
  for (int k = 1; k <= 12; ++k) {
    s.crawler.SegDead[k] = 1;
    s.crawler.SegVDir[k] = 80;
    s.crawler.SegPos[k] = Parked;
  }
}

}  // namespace

PassResult StartGame(Game& g) {
  StartGameForBenchmark(g);
  for (;;) {
    PassResult r = GamePass(g);
    if (r != PassResult::Continue) return r;
  }
}

void StartGameForBenchmark(Game& g) {
  g.con.Randomize(ClockSeconds(g.con));
  g.con.Locate(1, 1, false);
  SetStartingValues(g.s);
  DrawPalette(g);
  g.con.SetColour(g.s.Pal(PalStatus), 0);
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

  // 4. Paint the blaster again if something has covered it.
  if (con.GetCell(s.BlasterPos) != CellBlaster) {
    con.PutCell(s.BlasterPos, CellBlaster);
    con.PutAttr(s.BlasterPos, s.Pal(PalBlaster));
  }

  // 16. The army ant's draw, made in every pass whatever follows.
  (void)con.RndBelow(s.ant.AntChance);

  // 18. The title letters move on one colour per cycle.
  if (s.Turn == 1) CycleTitleColours(g);

  // 19. The pass ends by moving on to the next slot.
  s.Turn = static_cast<i16>(s.Turn == 12 ? 1 : s.Turn + 1);
  return PassResult::Continue;
}

void CycleTitleColours(Game& g) {
  for (int off = 32; off <= 46; off += 2) {
    int a = g.con.GetAttr(off);
    g.con.PutAttr(off, a == 15 ? 1 : a + 1);
  }
}

}  // namespace zorb
