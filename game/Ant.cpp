// The army ant: two cells wide, it walks straight across one of rows 3 to 17, one column per
// two cycles, and every cell it leaves behind takes the marked-block colour, so that crawler
// segments dive at the blocks it has crossed.
#include "game/Creatures.h"

namespace zorb {

namespace {

// Where the ant would enter row 3: at the left edge walking right, or in columns 39 and 40
// walking left. It enters a row drawn from 3 to 17, as many rows lower.
constexpr int kAntEntryLeft = kRow3;
constexpr int kAntEntryRight = kRow3 + ColumnByte(39);  // 236
// Where its left cell stands, within the row, when its right cell is in column 40.
constexpr int kAntRightmostByte = ColumnByte(39);  // 76

// The ant remembers only blocks; anything else it walks over becomes a space behind it.
i16 Remember(Game& g, int pos) { return static_cast<i16>(BlockOrEmpty(g.con.GetCell(pos))); }

void DrawAnt(Game& g) {
  const AntState& a = g.s.ant;
  g.con.PutAttr(a.AntPos, g.s.Pal(PalAnt));
  g.con.PutAttr(a.AntPos + 2, g.s.Pal(PalAnt));
  if (a.AntDir == kStepRight) {
    g.con.PutCell(a.AntPos, CellAntBody);
    g.con.PutCell(a.AntPos + 2, CellAntHeadRight);
  } else {
    g.con.PutCell(a.AntPos, CellAntHeadLeft);
    g.con.PutCell(a.AntPos + 2, CellAntBody);
  }
}

bool ShotBelowAnt(Game& g) {
  const int pos = g.s.ant.AntPos;
  return g.con.GetCell(pos + kRowBytes) == CellShot ||
         g.con.GetCell(pos + kRowBytes + 2) == CellShot;
}

}  // namespace

void AntAppear(Game& g) {
  AntState& a = g.s.ant;
  a.AntActive = 1;
  int row = g.con.RndBelow(15);
  int side = g.con.RndBelow(2);
  if (side == 0) {
    a.AntPos = static_cast<i16>(kRowBytes * row + kAntEntryLeft);
    a.AntDir = kStepRight;
  } else {
    a.AntPos = static_cast<i16>(kRowBytes * row + kAntEntryRight);
    a.AntDir = kStepLeft;
  }
  a.AntUnder1 = Remember(g, a.AntPos);
  a.AntUnder2 = Remember(g, a.AntPos + 2);
  DrawAnt(g);
}

void AntMoveRight(Game& g) {
  AntState& a = g.s.ant;
  if (a.AntPos % kRowBytes == kAntRightmostByte) {
    AntLeave(g);
    return;
  }
  if (ShotBelowAnt(g)) {
    AntHit(g);
    return;
  }
  g.con.PutAttr(a.AntPos, g.s.Pal(PalMarkedBlock));
  g.con.PutCell(a.AntPos, a.AntUnder1);
  a.AntUnder1 = a.AntUnder2;
  a.AntUnder2 = Remember(g, a.AntPos + 4);
  a.AntPos += 2;
  DrawAnt(g);
}

void AntMoveLeft(Game& g) {
  AntState& a = g.s.ant;
  if (a.AntPos % kRowBytes == kColumn1Byte) {
    AntLeave(g);
    return;
  }
  if (ShotBelowAnt(g)) {
    AntHit(g);
    return;
  }
  g.con.PutAttr(a.AntPos + 2, g.s.Pal(PalMarkedBlock));
  g.con.PutCell(a.AntPos + 2, a.AntUnder2);
  a.AntUnder2 = a.AntUnder1;
  a.AntUnder1 = Remember(g, a.AntPos - 2);
  a.AntPos -= 2;
  DrawAnt(g);
}

void AntLeave(Game& g) {
  AntState& a = g.s.ant;
  g.con.PutAttr(a.AntPos, g.s.Pal(PalMarkedBlock));
  g.con.PutAttr(a.AntPos + 2, g.s.Pal(PalMarkedBlock));
  g.con.PutCell(a.AntPos, a.AntUnder1);
  g.con.PutCell(a.AntPos + 2, a.AntUnder2);
  a.AntActive = 0;
  a.AntUnder1 = CellEmpty;
  a.AntUnder2 = CellEmpty;
}

void AntHit(Game& g) {
  GameState& s = g.s;
  AntLeave(g);
  AddScore(g, 1000);
  g.con.PutCell(s.ShotPos, s.BatDigitsShown == 1 ? s.ShotUnder : CellEmpty);
  s.ShotActive = 0;
  s.ShotPos = Parked;
  s.ant.AntPos = Parked;
}

}  // namespace zorb
