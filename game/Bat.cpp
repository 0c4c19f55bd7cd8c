// The bat: three cells wide, it flutters through the blaster's rows 18 to 25 from one side to
// the other, eating the blocks it flies over. Shot, it leaves its award in the field for two
// cycles; the nearer it was to the blaster when the shot was fired, the more it is worth.
#include "game/Enemies.h"

namespace zorb {

namespace {

void DrawBat(Game& g) {
  const int pos = g.s.bat.BatPos;
  for (int i = 0; i < 3; ++i) g.con.PutAttr(pos + 2 * i, g.s.Pal(PalBat));
  g.con.PutCell(pos, CellBatWing);
  g.con.PutCell(pos + 2, CellBatBody);
  g.con.PutCell(pos + 4, CellBatWing);
}

void BlankBat(Game& g) {
  for (int i = 0; i < 3; ++i) g.con.PutCell(g.s.bat.BatPos + 2 * i, CellEmpty);
}

// The blocks under the bat's three cells are eaten.
void EatBlocks(Game& g) {
  for (int i = 0; i < 3; ++i)
    if (IsBlockCode(g.con.GetCell(g.s.bat.BatPos + 2 * i))) --g.s.LowBlockCount;
}

void ClearDigitsAt(Game& g, int pos) {
  for (int i = 0; i < 3; ++i)
    if (IsScoreDigit(g.con.GetCell(pos + 2 * i))) g.con.PutCell(pos + 2 * i, CellEmpty);
}

// The shot meets the bat at one of its cells or directly below one.
bool ShotMeetsBat(const GameState& s) {
  int d = s.ShotPos - s.bat.BatPos;
  return d == 0 || d == 2 || d == 4 || d == kRowBytes || d == kRowBytes + 2 || d == kRowBytes + 4;
}

bool BlasterUnderBat(const GameState& s) {
  int d = s.BlasterPos - s.bat.BatPos;
  return d == 0 || d == 2 || d == 4;
}

}  // namespace

void BatAppear(Game& g) {
  GameState& s = g.s;
  BatState& b = s.bat;
  int side = g.con.RndBelow(2);
  b.BatActive = 1;
  ClearDigitsAt(g, b.BatLastPos);
  if (side == 1) {
    b.BatPos = kRow18;  // row 18, columns 1-3, flying right
    b.BatDir = 2;
  } else {
    b.BatPos = 1432;  // row 18, columns 37-39, flying left
    b.BatDir = -2;
  }
  EatBlocks(g);
  DrawBat(g);
  if (ShotMeetsBat(s)) BatHit(g);
}

void BatMove(Game& g) {
  GameState& s = g.s;
  BatState& b = s.bat;
  Console& con = g.con;
  const int col = b.BatPos % kRowBytes;
  if ((col == 0 && b.BatDir == -2) || (col == 74 && b.BatDir == 2)) {
    b.BatActive = 0;  // gone at the far side
    BlankBat(g);
    return;
  }
  if (ShotMeetsBat(s)) {
    BatHit(g);
    return;
  }
  if (BlasterUnderBat(s)) {
    s.BlasterHit = 1;
    b.KilledByBat = 1;
    return;
  }
  // On rows 19 to 24 the bat keeps its step three times in four; on rows 18 and 25 it always
  // chooses anew, and only steps that keep it inside rows 18 to 25.
  bool keep = false;
  if (b.BatPos >= kRow19 && b.BatPos <= kLastByteRow24) keep = con.RndBelow(4) != 0;
  if (!keep) {
    int pick;
    do {
      pick = con.RndBelow(4);
      if (pick == 0) b.BatStep = -kRowBytes;
    } while ((b.BatPos < kRow19 && (pick == 0 || pick == 2)) ||
             (b.BatPos > kLastByteRow24 && (pick == 1 || pick == 3)));
    if (pick == 1) b.BatStep = kRowBytes;
    if (pick == 2) b.BatStep = static_cast<i16>(b.BatDir - kRowBytes);
    if (pick == 3) b.BatStep = static_cast<i16>(b.BatDir + kRowBytes);
  }
  BlankBat(g);
  b.BatPos += b.BatStep;
  EatBlocks(g);
  DrawBat(g);
}

void BatHit(Game& g) {
  GameState& s = g.s;
  BatState& b = s.bat;
  Console& con = g.con;
  s.ShotActive = 0;
  b.BatActive = 0;
  con.PutCell(s.ShotPos, CellEmpty);
  s.ShotPos = Parked;
  if (s.BatRange == 0) s.BatRange = static_cast<i16>(s.BlasterPos - b.BatPos);
  con.PutCell(b.BatPos + 2, CellDigit0);
  con.PutCell(b.BatPos + 4, CellDigit0);
  s.BatDigitsShown = 1;
  BatAward award = BatAwardFor(s.BatRange);
  con.PutCell(b.BatPos, award.digit);
  AddScore(g, award.points);
}

void BatClearDigits(Game& g) {
  BatState& b = g.s.bat;
  ClearDigitsAt(g, b.BatPos);
  b.BatLastPos = b.BatPos;
  b.BatPos = Parked;
  g.s.BatDigitsShown = 0;
}

}  // namespace zorb
