// The vocabulary of the playfield: what each cell code means, the colour roles of the
// per-game palette, the steps between cells, and the page positions that the rules test against.
#pragma once

#include "console/Machine.h"

namespace zorb {

// Cell codes: the character byte of a cell says what stands there.
inline constexpr int CellEmpty = 32;
inline constexpr int CellBlaster = 127;
inline constexpr int CellShot = 24;
inline constexpr int CellBlock = 140;
inline constexpr int CellBlockCracked = 43;
inline constexpr int CellBlockCrumbled = 249;
inline constexpr int CellZorbHead = 2;
inline constexpr int CellZorbBody = 1;
inline constexpr int CellSnail = 64;
inline constexpr int CellBatWing = 94;
inline constexpr int CellBatBody = 157;
inline constexpr int CellAntBody = 153;
inline constexpr int CellAntHeadRight = 26;
inline constexpr int CellAntHeadLeft = 27;
inline constexpr int CellDigit0 = 48;  // bat award digits '0', '3', '6', '9'
inline constexpr int CellDigit3 = 51;
inline constexpr int CellDigit6 = 54;
inline constexpr int CellDigit9 = 57;
inline constexpr int CellBlastCentre = 15;
inline constexpr int CellBlastVertical = 179;
inline constexpr int CellBlastHorizontal = 196;
inline constexpr int CellBlastBackslash = 92;
inline constexpr int CellBlastSlash = 47;

constexpr bool IsBlockCode(int code) {
  return code == CellBlock || code == CellBlockCracked || code == CellBlockCrumbled;
}
constexpr bool IsSegmentCode(int code) { return code == CellZorbHead || code == CellZorbBody; }
// What a creature remembers of a cell it enters, to put back when it leaves: a block, or else
// nothing.
constexpr int BlockOrEmpty(int code) { return IsBlockCode(code) ? code : CellEmpty; }
constexpr bool IsScoreDigit(int code) {
  return code == CellDigit0 || code == CellDigit3 || code == CellDigit6 || code == CellDigit9;
}

// Palette roles: indices into the per-game colour table (1 to 10).
inline constexpr int PalBlock = 1;
inline constexpr int PalBlaster = 2;
inline constexpr int PalZorb = 3;
inline constexpr int PalSnail = 4;
inline constexpr int PalStatus = 5;
inline constexpr int PalShot = 6;
inline constexpr int PalBat = 7;
inline constexpr int PalSpare = 8;
inline constexpr int PalAnt = 9;
inline constexpr int PalMarkedBlock = 10;
inline constexpr int kPaletteSize = 10;

// The colour after c in the colour advances: 15 wraps to 1.
constexpr int NextColour(int c) { return c == 15 ? 1 : c + 1; }

// The position of an object that is not on the field. Writes there change no cell.
inline constexpr int Parked = -1000;

// The steps from a cell to its eight neighbours.
inline constexpr int kStepLeft = -2;
inline constexpr int kStepRight = 2;
inline constexpr int kStepUp = -kRowBytes;
inline constexpr int kStepDown = kRowBytes;
inline constexpr int kStepUpLeft = kStepUp + kStepLeft;        // -82
inline constexpr int kStepUpRight = kStepUp + kStepRight;      // -78
inline constexpr int kStepDownLeft = kStepDown + kStepLeft;    // +78
inline constexpr int kStepDownRight = kStepDown + kStepRight;  // +82

// Where column col starts within its row: an offset mod kRowBytes.
constexpr int ColumnByte(int col) { return (col - 1) * 2; }
inline constexpr int kColumn1Byte = ColumnByte(1);       // 0
inline constexpr int kColumn40Byte = ColumnByte(kCols);  // 78

// Page positions the rules test against.
inline constexpr int kRow2 = 80;     // entry row of the crawler and the snail
inline constexpr int kRow3 = 160;    // the army ant's first row; a shot at or before it ends
inline constexpr int kRow18 = 1360;  // first cell of the blaster zone
inline constexpr int kRow19 = 1440;  // the blaster moves up only from here on
inline constexpr int kLastByteRow23 = 1839;  // beyond it a position stands on row 24 or 25
inline constexpr int kLastCellRow24 = 1918;  // the last cell a lost blaster repairs and counts
inline constexpr int kLastByteRow24 = kLastCellRow24 + 1;  // beyond it a position is on row 25
inline constexpr int kHomeCell = 1960;                     // row 25, column 21

// The status line (row 1): the score, the spare-blaster icons from column 10 on (two at the
// start of a game, in columns 10 and 11; the cells up to column 16 are the icons' colour), and
// the eight letters of the title in columns 17 to 24.
inline constexpr int kFirstSpareIcon = 18;     // column 10
inline constexpr int kStartSpareIconPos = 20;  // column 11: SpareIconPos at the start of a game
inline constexpr int kLastSpareIconCell = 30;  // column 16
inline constexpr char kTitle[] = "ZORBLING";
inline constexpr int kTitleFirstCell = 32;  // column 17
inline constexpr int kTitleLastCell = 46;   // column 24

}  // namespace zorb
