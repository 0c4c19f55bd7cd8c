// The snail: falls from row 2 to row 25, one row per cycle, and may drop a block in each cell
// it leaves. It comes whenever fewer than 10 blocks are counted in the lower rows.
#include "game/Enemies.h"

namespace zorb {

namespace {
int BlockOrSpace(int code) { return IsBlockCode(code) ? code : CellEmpty; }
}  // namespace

void SnailAppear(Game& g) {
  GameState& s = g.s;
  Console& con = g.con;
  s.snail.SnailPos = static_cast<i16>(kRow2 + 2 * con.RndBelow(40));
  s.snail.SnailUnder = static_cast<i16>(con.GetCell(s.snail.SnailPos));
  con.PutCell(s.snail.SnailPos, CellSnail);
  con.PutAttr(s.snail.SnailPos, s.Pal(PalSnail));
  s.snail.SnailActive = 1;
  s.snail.SnailUnder = static_cast<i16>(BlockOrSpace(s.snail.SnailUnder));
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
  if (sn.SnailPos > 1839) sn.SnailUnder = CellEmpty;  // nothing is dropped from row 24
  if (counts && sn.SnailUnder == CellBlock) ++s.LowBlockCount;
  con.PutCell(sn.SnailPos, sn.SnailUnder);
  if (IsBlockCode(sn.SnailUnder)) con.PutAttr(sn.SnailPos, s.Pal(PalBlock));
  sn.SnailPos += kRowBytes;
  sn.SnailUnder = static_cast<i16>(BlockOrSpace(con.GetCell(sn.SnailPos)));
  con.PutCell(sn.SnailPos, CellSnail);
  con.PutAttr(sn.SnailPos, s.Pal(PalSnail));
}

}  // namespace zorb
