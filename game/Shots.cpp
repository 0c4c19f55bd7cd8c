// The blaster's single shot: firing, climbing, the dispatch on the code it meets, and the hit
// handler for blocks. The creatures' hit handlers live with the creatures (game/Creatures.h).
//
// A handler ends the shot and runs in place of the rest of the routine that found the hit.
// While ShotJustFired is 1 the shot has not left the blaster's cell yet, so the handlers leave
// the cell at ShotPos alone: for a point-blank hit it is the blaster's.
#include "game/Creatures.h"
#include "game/Game.h"

namespace zorb {

namespace {

int KeptUnderShot(int code) { return IsScoreDigit(code) ? code : CellEmpty; }

}  // namespace

bool ShotDispatch(Game& g, int met) {
  switch (met) {
    case CellZorbBody:
    case CellZorbHead:
      CrawlerHit(g);
      return true;
    case CellBlock:
    case CellBlockCracked:
    case CellBlockCrumbled:
      BlockHit(g, met);
      return true;
    case CellSnail:
      SnailHit(g);
      return true;
    case CellAntBody:
    case CellAntHeadRight:
    case CellAntHeadLeft:
      AntHit(g);
      return true;
    case CellBatWing:
    case CellBatBody:
      // A bat glyph with no bat behind it is an empty cell.
      if (g.s.bat.BatActive != 1) return false;
      BatHit(g);
      return true;
    default:
      return false;
  }
}

void FireShot(Game& g) {
  GameState& s = g.s;
  if (s.SoundOn == 1) FireChirp(g);
  s.ShotPos = s.BlasterPos;
  int above = g.con.GetCell(s.BlasterPos - kRowBytes);
  s.ShotActive = 1;
  s.ShotJustFired = 1;
  s.BatRange = s.bat.BatActive == 1 ? static_cast<i16>(s.BlasterPos - s.bat.BatPos) : 0;
  // Point-blank: the handler runs while ShotPos still equals BlasterPos.
  if (ShotDispatch(g, above)) return;
  s.ShotPos = static_cast<i16>(s.BlasterPos - kRowBytes);
  s.ShotUnder = static_cast<i16>(KeptUnderShot(g.con.GetCell(s.ShotPos)));
  g.con.PutCell(s.ShotPos, CellShot);
  g.con.PutAttr(s.ShotPos, s.Pal(PalShot));
}

void AdvanceShot(Game& g) {
  GameState& s = g.s;
  const int above = g.con.GetCell(s.ShotPos - kRowBytes);
  const int here = g.con.GetCell(s.ShotPos);
  s.ShotJustFired = 0;

  // The top of the field: a shot is removed by the first advance that finds it in row 2, and
  // in column 1 already in row 3, without looking at the cell above.
  if (s.ShotPos <= kRow3) {
    s.ShotActive = 0;
    g.con.PutCell(s.ShotPos, CellEmpty);
    s.ShotUnder = CellEmpty;
    s.ShotPos = Parked;
    return;
  }
  // A segment has moved onto the shot itself.
  if (IsSegmentCode(here)) return CrawlerHit(g);
  if (ShotDispatch(g, above)) return;

  // Put back the award digit the shot covered, unless the digits have been cleared meanwhile.
  if (s.ShotUnder != CellEmpty && s.BatDigitsShown == 1)
    g.con.PutAttr(s.ShotPos, s.Pal(PalBat));
  else
    s.ShotUnder = CellEmpty;
  g.con.PutCell(s.ShotPos, s.BatDigitsShown == 1 ? s.ShotUnder : CellEmpty);
  s.ShotPos = static_cast<i16>(s.ShotPos - kRowBytes);
  s.ShotUnder = static_cast<i16>(KeptUnderShot(g.con.GetCell(s.ShotPos)));
  g.con.PutCell(s.ShotPos, CellShot);
  g.con.PutAttr(s.ShotPos, s.Pal(PalShot));
}

void BlockHit(Game& g, int met) {
  GameState& s = g.s;
  s.ShotActive = 0;
  if (s.ShotJustFired == 0) g.con.PutCell(s.ShotPos, CellEmpty);
  const int block = s.ShotPos - kRowBytes;
  if (met == CellBlockCrumbled) {
    // The last stage: the block is gone; its attribute is left as it was.
    g.con.PutCell(block, CellEmpty);
    AddScore(g, 1);
    // The test is on the shot's own cell, one row below the removed block.
    if (s.ShotPos >= kRow18) --s.LowBlockCount;
    s.ShotPos = Parked;
    return;
  }
  // Worn down one stage and redrawn in the block colour, which also takes a mark away.
  g.con.PutCell(block, met == CellBlock ? CellBlockCracked : CellBlockCrumbled);
  g.con.PutAttr(block, s.Pal(PalBlock));
  s.ShotPos = Parked;
  AddScore(g, 1);
}

}  // namespace zorb
