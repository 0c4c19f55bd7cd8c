// The blaster: the held keys sampled by the pass become at most one move of one cell.
#include "console/HeldKeyNames.h"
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

bool InColumn1(const Game& g) { return g.s.BlasterPos % kRowBytes == kColumn1Byte; }
bool InColumn40(const Game& g) { return g.s.BlasterPos % kRowBytes == kColumn40Byte; }
bool InRow18(const Game& g) { return g.s.BlasterPos < kRow19; }
bool InRow25(const Game& g) { return g.s.BlasterPos > kLastByteRow24; }

}  // namespace

void MoveLeft(Game& g) { MoveBy(g, kStepLeft, InColumn1(g), false); }
void MoveRight(Game& g) { MoveBy(g, kStepRight, InColumn40(g), false); }
void MoveUp(Game& g) { MoveBy(g, kStepUp, InRow18(g), true); }
void MoveDown(Game& g) { MoveBy(g, kStepDown, InRow25(g), false); }
void MoveUpLeft(Game& g) { MoveBy(g, kStepUpLeft, InColumn1(g) || InRow18(g), false); }
void MoveUpRight(Game& g) { MoveBy(g, kStepUpRight, InColumn40(g) || InRow18(g), false); }
void MoveDownLeft(Game& g) { MoveBy(g, kStepDownLeft, InColumn1(g) || InRow25(g), false); }
void MoveDownRight(Game& g) { MoveBy(g, kStepDownRight, InColumn40(g) || InRow25(g), false); }

// Only held keys count, and each condition is an exact comparison: Num Lock with Scroll Lock
// gives no horizontal move, left Shift with Alt (or with Ctrl or right Shift) no vertical one;
// Caps Lock (fire) may be held with Num Lock or Scroll Lock. ShiftState's toggle bits, Scroll
// Lock's and above, are dropped first. A refused diagonal is not replaced by its horizontal or
// vertical part.
void SteerBlaster(Game& g) {
  GameState& s = g.s;
  while (s.HeldShifts >= kScrollLock) s.HeldShifts = static_cast<i16>(s.HeldShifts - kScrollLock);
  const bool left = s.HeldLocks == kNumLock || s.HeldLocks == (kNumLock | kCapsLock);
  const bool right = s.HeldLocks == kScrollLock || s.HeldLocks == (kScrollLock | kCapsLock);
  const bool up = s.HeldShifts == kLeftShift;
  const bool down = s.HeldShifts == kAlt;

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
