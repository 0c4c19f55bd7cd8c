// The blaster: the held keys sampled by the pass become at most one move of one cell.
#include "game/Game.h"

namespace zorb {

namespace {

// One of the eight moves. The edge test is made on the position before the move, and only when
// it passes is the target cell read, so no move reads outside the page.
void MoveBy(Game& g, int step, bool refusedAtEdge, bool shotBlocks) {
  if (refusedAtEdge) return;
  GameState& s = g.s;
  int target = g.con.GetCell(s.BlasterPos + step);
  if (IsBlockCode(target) || (shotBlocks && target == CellShot)) return;
  g.con.PutCell(s.BlasterPos, CellEmpty);
  s.BlasterPos = static_cast<i16>(s.BlasterPos + step);
  g.con.PutCell(s.BlasterPos, CellBlaster);
  g.con.PutAttr(s.BlasterPos, s.Pal(PalBlaster));
}

bool InColumn1(const Game& g) { return g.s.BlasterPos % kRowBytes == 0; }
bool InColumn40(const Game& g) { return g.s.BlasterPos % kRowBytes == 78; }
bool InRow18(const Game& g) { return g.s.BlasterPos < kRow19; }
bool InRow25(const Game& g) { return g.s.BlasterPos > kLastByteRow24; }

}  // namespace

void MoveLeft(Game& g) { MoveBy(g, -2, InColumn1(g), false); }
void MoveRight(Game& g) { MoveBy(g, +2, InColumn40(g), false); }
void MoveUp(Game& g) { MoveBy(g, -kRowBytes, InRow18(g), true); }
void MoveDown(Game& g) { MoveBy(g, +kRowBytes, InRow25(g), false); }
void MoveUpLeft(Game& g) { MoveBy(g, -82, InColumn1(g) || InRow18(g), false); }
void MoveUpRight(Game& g) { MoveBy(g, -78, InColumn40(g) || InRow18(g), false); }
void MoveDownLeft(Game& g) { MoveBy(g, +78, InColumn1(g) || InRow25(g), false); }
void MoveDownRight(Game& g) { MoveBy(g, +82, InColumn40(g) || InRow25(g), false); }

// Only held keys count, and each condition is an exact comparison: Num Lock with Scroll Lock
// gives no horizontal move, left Shift with Alt (or with Ctrl or right Shift) no vertical one.
// A refused diagonal is not replaced by its horizontal or vertical part.
void SteerBlaster(Game& g) {
  GameState& s = g.s;
  while (s.HeldShifts >= 16) s.HeldShifts = static_cast<i16>(s.HeldShifts - 16);
  const bool left = s.HeldLocks == 32 || s.HeldLocks == 96;
  const bool right = s.HeldLocks == 16 || s.HeldLocks == 80;
  const bool up = s.HeldShifts == 2;
  const bool down = s.HeldShifts == 8;

  if (left && up) return MoveUpLeft(g);
  if (left && down) return MoveDownLeft(g);
  if (right && up) return MoveUpRight(g);
  if (right && down) return MoveDownRight(g);
  if (left) return MoveLeft(g);
  if (right) return MoveRight(g);
  if (up) return MoveUp(g);
  if (down) return MoveDown(g);
}

}  // namespace zorb
