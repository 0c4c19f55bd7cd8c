// The blaster's key decoding, its eight moves, their edge tests and the codes that stop them.
#include <gtest/gtest.h>

#include "console/HeldKeyNames.h"
#include "tests/GameFixture.h"

namespace zorb {
namespace {

using testing::GameFixture;

constexpr int kNum = kNumLock, kScroll = kScrollLock, kCaps = kCapsLock;

// One set of held keys and the cell the blaster must end in. Positions are page offsets: two bytes
// to a cell and 80 to a row, so 1998 is row 25, column 40.
struct SteerCase {
  const char* what;
  int from;
  // Goes into HeldLocks, while the next field goes into HeldShifts. The two are decoded apart,
  // which lets one key of each combine into a diagonal.
  int locks;
  int shifts;
  // The same as `from` when the move is refused or the keys mean nothing.
  int to;
};

// Each case starts on an empty page with the blaster at `from`.
TEST(SteerBlaster, DecodesTheHeldKeysByExactComparison) {
  // This cell is in row 25, the lowest the blaster may reach, so cases that need room to move down
  // start 80 lower in offset, in row 24.
  const int home = kHomeCell;
  // A diagonal adds both steps: from home - 80, Num Lock and Alt give +80 - 2, which is home - 2.
  // Where either part is blocked the whole move is refused, and the free part is not made instead.
  const SteerCase cases[] = {
      {"no key", home, 0, 0, home},
      {"Num Lock: left", home, kNum, 0, home - 2},
      {"Scroll Lock: right", home, kScroll, 0, home + 2},
      {"left Shift: up", home, 0, kLeftShift, home - 80},
      {"Alt at row 25: refused", home, 0, kAlt, home},
      {"Alt in row 24: down", home - 80, 0, kAlt, home},
      {"Num Lock with Caps Lock (96): still left", home, kNum | kCaps, 0, home - 2},
      {"Scroll Lock with Caps Lock (80): still right", home, kScroll | kCaps, 0, home + 2},
      {"Num Lock with Scroll Lock: neither", home, kNum | kScroll, 0, home},
      {"Num Lock with Insert: neither", home, kNum | kInsert, 0, home},
      {"right Shift alone: nothing", home, 0, kRightShift, home},
      {"Ctrl alone: nothing", home, 0, kCtrl, home},
      {"left Shift with Alt: neither", home, 0, kLeftShift | kAlt, home},
      {"left Shift with Ctrl: neither", home, 0, kLeftShift | kCtrl, home},
      {"toggles on are dropped: left Shift", home, 0, kLeftShift | 16 | 32 | 64 | 128, home - 80},
      {"Num Lock and left Shift: up-left", home, kNum, kLeftShift, home - 82},
      {"Scroll Lock and left Shift: up-right", home, kScroll, kLeftShift, home - 78},
      {"Num Lock and Alt in row 24: down-left", home - 80, kNum, kAlt, home - 2},
      {"Scroll Lock and Alt in row 24: down-right", home - 80, kScroll, kAlt, home + 2},
      {"Num Lock and Alt at row 25: refused, not replaced by left", home, kNum, kAlt, home},
      {"Scroll Lock and Alt at row 25: refused", home, kScroll, kAlt, home},
      {"up-left in row 18: refused, not replaced by left", kRow18 + 40, kNum, kLeftShift,
       kRow18 + 40},
      {"left Shift in row 18: refused", kRow18 + 40, 0, kLeftShift, kRow18 + 40},
      {"left Shift in row 19: up to row 18", kRow19 + 40, 0, kLeftShift, kRow18 + 40},
      {"Num Lock in column 1: refused", 1920, kNum, 0, 1920},
      {"Scroll Lock in column 40: refused", 1998, kScroll, 0, 1998},
      {"up-left in column 1: refused", 1840, kNum, kLeftShift, 1840},
      {"up-right in column 40: refused", 1918, kScroll, kLeftShift, 1918},
      {"down-left in column 1: refused", 1840, kNum, kAlt, 1840},
      {"down-right in column 40: refused", 1838, kScroll, kAlt, 1838},
  };
  // A new fixture for each case keeps the cells and held keys of one from reaching the next.
  for (const SteerCase& c : cases) {
    GameFixture f;
    f.g.s.BlasterPos = static_cast<i16>(c.from);
    // The position and the page are separate state, so both must be set for the blaster to stand
    // at `from`.
    f.Put(c.from, CellBlaster, f.Pal(PalBlaster));
    f.g.s.HeldLocks = static_cast<i16>(c.locks);
    f.g.s.HeldShifts = static_cast<i16>(c.shifts);
    SteerBlaster(f.g);
    EXPECT_EQ(f.g.s.BlasterPos, c.to) << c.what;
    EXPECT_EQ(f.con.GetCell(c.to), CellBlaster) << c.what;
    EXPECT_EQ(f.con.GetAttr(c.to), f.Pal(PalBlaster)) << c.what;
    // After a refused move `from` still holds the blaster, so it is checked for emptiness only
    // when the blaster has left it.
    if (c.to != c.from) {
      EXPECT_EQ(f.con.GetCell(c.from), CellEmpty) << c.what;
    }
    EXPECT_EQ(f.OccupiedCells(), std::vector<int>{c.to}) << c.what;  // the blaster is all there is
  }
}

// A move called directly, without key decoding, and the change in offset it makes when nothing
// stops it.
struct MoveCase {
  const char* what;
  void (*move)(Game&);
  int step;
};

// Sideways is 2 and a row is 80, so up-left is -80 - 2 = -82 and down-left is 80 - 2 = 78.
const MoveCase kMoves[] = {
    {"MoveLeft", MoveLeft, -2},
    {"MoveRight", MoveRight, 2},
    {"MoveUp", MoveUp, -80},
    {"MoveDown", MoveDown, 80},
    {"MoveUpLeft", MoveUpLeft, -82},
    {"MoveUpRight", MoveUpRight, -78},
    {"MoveDownLeft", MoveDownLeft, 78},
    {"MoveDownRight", MoveDownRight, 82},
};

// From row 21, column 20 every move is inside the zone; only the target's code decides.
TEST(BlasterMoves, EveryBlockStageStopsEveryMoveAndOnlyMoveUpIsStoppedByTheShot) {
  // Offset 20 * 80 + 19 * 2 = 1638, with a free neighbour on every side.
  const int from = CellOffset(21, 20);
  const int codes[] = {CellBlock,    CellBlockCracked, CellBlockCrumbled, CellShot,
                       CellZorbHead, CellZorbBody,     CellSnail,         CellBatWing,
                       CellAntBody,  CellDigit9,       CellEmpty};
  for (const MoveCase& m : kMoves) {
    for (int code : codes) {
      GameFixture f;
      f.g.s.BlasterPos = static_cast<i16>(from);
      f.Put(from, CellBlaster, f.Pal(PalBlaster));
      // A marked block stops the blaster like any other: only the code counts.
      f.Put(from + m.step, code, f.Pal(PalMarkedBlock));
      m.move(f.g);
      // Only MoveUp has a step of -80. The upward diagonals, -82 and -78, go onto the shot's cell
      // like any other.
      const bool stopped = IsBlockCode(code) || (code == CellShot && m.step == -80);
      EXPECT_EQ(f.g.s.BlasterPos, stopped ? from : from + m.step) << m.what << " onto " << code;
      EXPECT_EQ(f.con.GetCell(from), stopped ? CellBlaster : CellEmpty) << m.what << " " << code;
      if (!stopped) {
        EXPECT_EQ(f.con.GetCell(from + m.step), CellBlaster) << m.what << " onto " << code;
        EXPECT_EQ(f.con.GetAttr(from + m.step), f.Pal(PalBlaster)) << m.what << " onto " << code;
      } else {
        // A refused move must leave the obstacle itself untouched.
        EXPECT_EQ(f.con.GetCell(from + m.step), code) << m.what << " onto " << code;
      }
    }
  }
}

// A move clears the character of the cell it leaves without looking at it, so a segment drawn
// there vanishes from the page, but the attribute byte is not written.
TEST(BlasterMoves, TheCellLeftBehindBecomesEmptyWhateverItHeldAndKeepsItsColour) {
  GameFixture f;
  const int from = CellOffset(22, 5);
  f.g.s.BlasterPos = static_cast<i16>(from);
  f.Put(from, CellZorbHead, f.Pal(PalZorb));  // drawn over the blaster since its last move
  MoveRight(f.g);
  EXPECT_EQ(f.con.GetCell(from), CellEmpty);
  EXPECT_EQ(f.con.GetAttr(from), f.Pal(PalZorb));
  EXPECT_EQ(f.g.s.BlasterPos, from + 2);
}

// The edge tests look at the position before the move: the blaster never wraps to the other
// side of the page and never leaves rows 18 to 25.
TEST(BlasterMoves, EdgesHoldAllAroundTheZone) {
  for (const MoveCase& m : kMoves) {
    for (int row = 18; row <= 25; ++row) {
      for (int col = 1; col <= 40; ++col) {
        // The page is empty, so nothing but the edge tests can stop a move. The blaster is not
        // drawn either, as the moves go by BlasterPos.
        GameFixture f;
        const int from = CellOffset(row, col);
        f.g.s.BlasterPos = static_cast<i16>(from);
        m.move(f.g);
        const int to = f.g.s.BlasterPos;
        // Undoes CellOffset: 1998 / 80 + 1 is row 25 and 1998 % 80 / 2 + 1 is column 40.
        const int toRow = to / 80 + 1, toCol = to % 80 / 2 + 1;
        ASSERT_GE(toRow, 18) << m.what << " from " << row << "," << col;
        ASSERT_LE(toRow, 25) << m.what << " from " << row << "," << col;
        // Catches a wrap, which the row limits can miss: right from row 24, column 40 would be
        // 1918 + 2 = 1920, still inside the zone but in column 1, 39 columns away.
        ASSERT_LE(std::abs(toCol - col), 1) << m.what << " from " << row << "," << col;
        ASSERT_LE(std::abs(toRow - row), 1) << m.what << " from " << row << "," << col;
      }
    }
  }
}

}  // namespace
}  // namespace zorb
