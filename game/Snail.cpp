// The snail: falls from row 2 to row 25, one row per cycle, and may drop a block in each cell
// it leaves. It comes whenever fewer than 10 blocks are counted in the lower rows.
#include "game/Creatures.h"

namespace zorb {

void SnailAppear(Game& g) {
  GameState& s = g.s;
  Console& con = g.con;
  s.snail.SnailPos = static_cast<i16>(kRow2 + 2 * con.RndBelow(40));
  s.snail.SnailUnder = static_cast<i16>(con.GetCell(s.snail.SnailPos));
  con.PutCell(s.snail.SnailPos, CellSnail);
  con.PutAttr(s.snail.SnailPos, s.Pal(PalSnail));
  s.snail.SnailActive = 1;
  s.snail.SnailUnder = static_cast<i16>(BlockOrEmpty(s.snail.SnailUnder));
  if (con.GetCell(s.snail.SnailPos + kRowBytes) == CellShot) SnailHit(g);
}

void SnailMove(Game& g) {
  GameState& s = g.s;
  SnailState& sn = s.snail;
  Console& con = g.con;
  // Leaving the field from row 25: what it covered comes back, in the snail's colour.
  if (sn.SnailPos > kLastByteRow24) {
    sn.SnailActive = 0;
    con.PutCell(sn.SnailPos, sn.SnailUnder);
    con.PutAttr(sn.SnailPos, s.Pal(PalSnail));
    sn.SnailPos = Parked;
    return;
  }
  if (con.GetCell(sn.SnailPos + kRowBytes) == CellShot) {
    SnailHit(g);
    return;
  }
  // A block dropped into an empty cell of the blaster zone counts; a re-made one does not.
  bool counts = sn.SnailUnder == CellEmpty && sn.SnailPos >= kRow18;
  if (con.RndBelow(2) == 0) sn.SnailUnder = CellBlock;
  if (sn.SnailPos > kLastByteRow23) sn.SnailUnder = CellEmpty;  // nothing is dropped from row 24
  if (counts && sn.SnailUnder == CellBlock) ++s.LowBlockCount;
  con.PutCell(sn.SnailPos, sn.SnailUnder);
  if (IsBlockCode(sn.SnailUnder)) con.PutAttr(sn.SnailPos, s.Pal(PalBlock));
  sn.SnailPos += kRowBytes;
  sn.SnailUnder = static_cast<i16>(BlockOrEmpty(con.GetCell(sn.SnailPos)));
  con.PutCell(sn.SnailPos, CellSnail);
  con.PutAttr(sn.SnailPos, s.Pal(PalSnail));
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
