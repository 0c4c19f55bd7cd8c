// What happens to the game as a whole: a lost blaster (the explosion, the repair of damaged
// blocks, the crawler sent back to the top), bonus blasters, and the start of a harder wave.
#include <cmath>

#include "game/Creatures.h"
#include "game/Game.h"

namespace zorb {

namespace {

// The explosion and restoration tones pace their animation; with sound off a pause keeps the
// same pace.
void SoundOrPause(Game& g, void (*effect)(Game&)) {
  if (g.s.SoundOn == 1)
    effect(g);
  else
    g.con.Pause(5000);
}

// The nine cells of the explosion around the lost blaster, taken at their offsets as they are:
// in column 1 or 40 the cells of that side fall at the far end of the neighbouring rows. Cells
// beyond the last cell of the page are not written, which the page itself sees to.
struct Blast {
  int n, s, w, e, nw, ne, sw, se;
  explicit Blast(int p)
      : n(p + kStepUp),
        s(p + kStepDown),
        w(p + kStepLeft),
        e(p + kStepRight),
        nw(p + kStepUpLeft),
        ne(p + kStepUpRight),
        sw(p + kStepDownLeft),
        se(p + kStepDownRight) {}
};

void Explode(Game& g, int p) {
  Console& con = g.con;
  const Blast b(p);
  const int colour = g.s.Pal(PalBlaster);
  con.PutCell(p, CellBlastCentre);
  for (int off : {b.n, b.s, b.w, b.e, b.nw, b.ne, b.sw, b.se}) con.PutAttr(off, colour);
  for (int frame = 0; frame < 7; ++frame) {
    con.PutCell(b.n, CellBlastVertical);
    con.PutCell(b.s, CellBlastVertical);
    con.PutCell(b.w, CellBlastHorizontal);
    con.PutCell(b.e, CellBlastHorizontal);
    SoundOrPause(g, BlastToneHigh);
    for (int off : {b.nw, b.ne, b.sw, b.se}) con.PutCell(off, CellEmpty);
    SoundOrPause(g, BlastToneLow);
    con.PutCell(b.nw, CellBlastBackslash);
    con.PutCell(b.se, CellBlastBackslash);
    con.PutCell(b.ne, CellBlastSlash);
    con.PutCell(b.sw, CellBlastSlash);
    for (int off : {b.n, b.s, b.w, b.e}) con.PutCell(off, CellEmpty);
  }
  for (int off : {b.nw, b.ne, b.sw, b.se, p}) con.PutCell(off, CellEmpty);
}

// The crawler's progress in this wave starts over: no segment down, none entered, the
// reinforcements not started, and Turn back at slot 1.
void RestartWaveProgress(GameState& s) {
  CrawlerState& c = s.crawler;
  s.SegmentsDown = 0;
  s.Turn = 1;
  c.ReachedBottom = 0;
  c.ReinforceTimer = 0;
  c.NextEntry = 1;
  c.AllEntered = 0;
}

}  // namespace

// Every cracked, crumbled or marked block of rows 2 to 24 becomes an intact plain block, 5 points
// each. A bonus blaster can be given after any cell, as long as fewer than six blasters are held
// (counting the one just lost); a threshold passed with more is left to the pass.
void RestoreBlocks(Game& g) {
  GameState& s = g.s;
  Console& con = g.con;
  for (int c = kRow2; c <= kLastCellRow24; c += 2) {
    const int code = con.GetCell(c);
    if (code == CellBlockCracked || code == CellBlockCrumbled ||
        (code == CellBlock && con.GetAttr(c) == s.Pal(PalMarkedBlock))) {
      con.PutCell(c, CellBlock);
      con.PutAttr(c, s.Pal(PalBlock));
      AddScore(g, 5);
      SoundOrPause(g, RestoreChirp);
    }
    if (s.Score >= s.NextBonus && s.BlastersLeft < kMostBlasters - 1) AwardBonusBlaster(g);
  }
}

PassResult LoseBlaster(Game& g) {
  GameState& s = g.s;
  CrawlerState& c = s.crawler;
  Console& con = g.con;
  const int p = s.BlasterPos;

  s.BlasterHit = 0;
  con.PutAttr(p, s.Pal(PalBlaster));

  RestartWaveProgress(s);

  // The snail goes, whether or not it was the cause; what it covered is not put back.
  s.snail.SnailActive = 0;
  if (s.snail.SnailPos != Parked) con.PutCell(s.snail.SnailPos, CellEmpty);
  s.snail.SnailPos = Parked;

  // The bat goes only if it was the cause.
  if (s.bat.KilledByBat == 1) {
    s.bat.KilledByBat = 0;
    s.bat.BatActive = 0;
    BlankBat(g);
    s.bat.BatPos = Parked;
  }

  Explode(g, p);

  if (s.ShotActive == 1) {
    s.ShotActive = 0;
    con.PutCell(s.ShotPos, CellEmpty);
    s.ShotPos = Parked;
  }

  RestoreBlocks(g);

  s.LowBlockCount = 0;
  for (int off = kRow18; off <= kLastCellRow24; off += 2)
    if (con.GetCell(off) == CellBlock) ++s.LowBlockCount;

  // What the segments covered comes back, in the segments' colour.
  for (int k = 1; k <= kSegments; ++k)
    if (c.SegPos[k] != Parked) con.PutCell(c.SegPos[k], c.SegUnder[k]);

  s.BlasterPos = kHomeCell;
  ParkSegments(c);

  con.PutCell(s.SpareIconPos, CellEmpty);
  s.SpareIconPos = static_cast<i16>(s.SpareIconPos - 2);
  --s.BlastersLeft;
  if (s.BlastersLeft == 0) return PassResult::GameOver;

  con.PutCell(kHomeCell, CellBlaster);
  con.PutAttr(kHomeCell, s.Pal(PalBlaster));
  return PassResult::Continue;
}

// The threshold always moves on; the blaster comes only while fewer than seven are held. Its
// icon needs no colour: the board gave those cells the blaster's.
void AwardBonusBlaster(Game& g) {
  GameState& s = g.s;
  s.NextBonus += kBonusEvery;
  if (s.BlastersLeft >= kMostBlasters) return;
  s.SpareIconPos = static_cast<i16>(s.SpareIconPos + 2);
  ++s.BlastersLeft;
  g.con.PutCell(s.SpareIconPos, CellBlaster);
}

// The next wave: one more head (wrapping after twelve), less idling, a likelier army ant and
// every colour moved on by one. The field itself stays as it is.
void EndWave(Game& g) {
  GameState& s = g.s;
  CrawlerState& c = s.crawler;
  RestartWaveProgress(s);
  if (s.Wave < INT16_MAX) ++s.Wave;
  if (c.IdleSlotDelay > 0) c.IdleSlotDelay = static_cast<i16>(c.IdleSlotDelay - 6);
  ++c.HeadCount;
  if (c.HeadCount == kSegments + 1) c.HeadCount = 1;
  if (s.snail.SnailActive == 0) s.snail.SnailPos = Parked;
  ParkSegments(c);
  AdvancePalette(g);
  g.con.SetColour(s.Pal(PalStatus), 0);
  if (s.ant.AntChance > 1000) s.ant.AntChance = NextAntChance(s.ant.AntChance);
}

// The product is taken in single precision and rounded to the nearest whole number, halves to
// even.
i16 NextAntChance(int chance) {
  const float scaled = static_cast<float>(chance) * 0.9090909f;
  return static_cast<i16>(std::nearbyint(scaled));
}

}  // namespace zorb
