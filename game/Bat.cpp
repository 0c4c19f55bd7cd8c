// The bat: three cells wide, it flutters through the blaster's rows 18 to 25 from one side to
// the other, eating the blocks it flies over. Shot, it leaves its award in the field for two
// cycles; the nearer it was to the blaster when the shot was fired, the more it is worth.
#include "game/Creatures.h"

namespace zorb {

namespace {

// The bat enters row 18 at the left edge flying right, or in columns 37 to 39 flying left.
constexpr int kBatEntryLeft = kRow18;
constexpr int kBatEntryRight = kRow18 + ColumnByte(37);  // 1432
// Where its left cell stands, within the row, when its right wing is in column 40.
constexpr int kBatRightmostByte = ColumnByte(38);  // 74
// The award by BatRange, the signed offset from the bat to the blaster when the shot was fired:
// 900 below three rows, 600 below five rows, 300 from five rows on.
constexpr int kBatRangeFor900 = 3 * kRowBytes;  // 240
constexpr int kBatRangeFor600 = 5 * kRowBytes;  // 400

void DrawBat(Game& g) {
  const int pos = g.s.bat.BatPos;
  for (int i = 0; i < 3; ++i) g.con.PutAttr(pos + 2 * i, g.s.Pal(PalBat));
  g.con.PutCell(pos, CellBatWing);
  g.con.PutCell(pos + 2, CellBatBody);
  g.con.PutCell(pos + 4, CellBatWing);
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

}  // namespace

bool BlasterUnderBat(const GameState& s) {
  int d = s.BlasterPos - s.bat.BatPos;
  return d == 0 || d == 2 || d == 4;
}

void BatTakesBlaster(GameState& s) {
  s.BlasterHit = 1;
  s.bat.KilledByBat = 1;
}

void BlankBat(Game& g) {
  for (int i = 0; i < 3; ++i) g.con.PutCell(g.s.bat.BatPos + 2 * i, CellEmpty);
}

void BatAppear(Game& g) {
  GameState& s = g.s;
  BatState& b = s.bat;
  int side = g.con.RndBelow(2);
  b.BatActive = 1;
  ClearDigitsAt(g, b.BatLastPos);
  if (side == 1) {
    b.BatPos = kBatEntryLeft;
    b.BatDir = kStepRight;
  } else {
    b.BatPos = kBatEntryRight;
    b.BatDir = kStepLeft;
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
  if ((col == kColumn1Byte && b.BatDir == kStepLeft) ||
      (col == kBatRightmostByte && b.BatDir == kStepRight)) {
    b.BatActive = 0;  // gone at the far side
    BlankBat(g);
    return;
  }
  if (ShotMeetsBat(s)) {
    BatHit(g);
    return;
  }
  if (BlasterUnderBat(s)) {
    BatTakesBlaster(s);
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

BatAward BatAwardFor(int batRange) {
  if (batRange < kBatRangeFor900) return {900, CellDigit9};
  if (batRange < kBatRangeFor600) return {600, CellDigit6};
  return {300, CellDigit3};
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
