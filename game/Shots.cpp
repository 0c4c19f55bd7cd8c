// The blaster's single shot: firing, climbing, the dispatch on the code it meets, and the hit
// handlers for crawler segments, blocks and the snail.
//
// A handler ends the shot and runs in place of the rest of the routine that found the hit.
// While ShotJustFired is 1 the shot has not left the blaster's cell yet, so the handlers leave
// the cell at ShotPos alone: for a point-blank hit it is the blaster's.
#include "game/Enemies.h"
#include "game/Game.h"

namespace zorb {

namespace {

int KeptUnderShot(int code) { return IsScoreDigit(code) ? code : CellEmpty; }

// A segment glyph with no live segment at either of the shot's two cells: the shot ends and the
// stray glyphs are wiped, with no score and no segment counted. Nothing is written at Parked.
void StrayCrawlerHit(Game& g) {
  GameState& s = g.s;
  for (int off : {s.ShotPos - kRowBytes, static_cast<int>(s.ShotPos)}) {
    int code = g.con.GetCell(off);
    if (code == CellZorbBody || code == CellZorbHead) g.con.PutCell(off, CellEmpty);
  }
  s.ShotPos = Parked;
}

}  // namespace

BatAward BatAwardFor(int batRange) {
  if (batRange < 240) return {900, CellDigit9};
  if (batRange < 400) return {600, CellDigit6};
  return {300, CellDigit3};
}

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

  // The top of the field. The bound is 161: a shot is removed by the first advance that finds it
  // in row 2, and in column 1 already in row 3, without looking at the cell above.
  if (s.ShotPos < 161) {
    s.ShotActive = 0;
    g.con.PutCell(s.ShotPos, CellEmpty);
    s.ShotUnder = CellEmpty;
    s.ShotPos = Parked;
    return;
  }
  // A segment has moved onto the shot itself.
  if (here == CellZorbBody || here == CellZorbHead) return CrawlerHit(g);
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

void CrawlerHit(Game& g) {
  GameState& s = g.s;
  CrawlerState& c = s.crawler;
  s.ShotActive = 0;
  if (s.ShotJustFired == 0) g.con.PutCell(s.ShotPos, CellEmpty);

  // The highest-numbered slot at either cell is the one destroyed.
  int hit = 0;
  for (int k = 1; k <= kSegments; ++k)
    if (c.SegPos[k] == s.ShotPos - kRowBytes || c.SegPos[k] == s.ShotPos) hit = k;
  if (hit == 0) return StrayCrawlerHit(g);

  ++s.SegmentsDown;
  c.SegDead[hit] = 1;
  g.con.PutCell(c.SegPos[hit], CellBlock);
  g.con.PutAttr(c.SegPos[hit], s.Pal(PalBlock));
  AddScore(g, c.SegGlyph[hit] == CellZorbBody ? 10 : 100);
  if (c.SegPos[hit] >= kRow18) ++s.LowBlockCount;

  // The diving followers of a diving segment, up to the next head, stop diving and set off to
  // the right. The sweep ends before the last slot.
  if (c.SegDiving[hit] == 1 && hit != kSegments) {
    c.SegUnder[hit] = 0;
    for (int j = hit + 1;
         j <= kSegments - 1 && c.SegGlyph[j] != CellZorbHead && c.SegDiving[j] == 1; ++j) {
      c.SegDiving[j] = 0;
      c.SegStepX[j] = 2;
      c.SegStepY[j] = 0;
      c.SegResumeX[j] = 0;
      c.SegVDir[j] = kRowBytes;
    }
  }
  // The segment behind becomes a head.
  if (hit != kSegments) c.SegGlyph[hit + 1] = CellZorbHead;
  c.SegGlyph[hit] = CellZorbHead;
  c.SegPos[hit] = Parked;
  s.ShotPos = Parked;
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

// The snail's cell becomes a space: the block it covered is lost. The shot's cell is cleared
// unless it is the blaster's (a point-blank hit); positions are compared because the snail's
// own routines enter here too.
void SnailHit(Game& g) {
  GameState& s = g.s;
  g.con.PutCell(s.snail.SnailPos, CellEmpty);
  s.ShotActive = 0;
  s.snail.SnailActive = 0;
  s.snail.SnailPos = Parked;
  if (s.ShotPos != s.BlasterPos) g.con.PutCell(s.ShotPos, CellEmpty);
  s.ShotPos = Parked;
  AddScore(g, 200);
}

}  // namespace zorb
