// The title board: DrawBoard wipes the whole board in from right to left, RefreshField lays a
// new field of blocks from left to right. Both pace themselves by pauses only.
#include <string>

#include "data/BuiltInTables.h"
#include "frontend/FrontEnd.h"

namespace zorb {

namespace {

constexpr int kTableLineColour = 8;
constexpr int kNewestLineColour = 10;
constexpr int kFieldBlockColour = 4;
constexpr int kTitleColour = 14;

// A line of the table as the board shows it: the initials and then the score text.
std::string TableLine(const HighScoreEntry& e) {
  std::string line = e.Initials + e.ScoreText;
  line.resize(11, ' ');
  return line;
}

}  // namespace

void PutWipeBar(Console& con, int col, int firstRow, int lastRow, int colour) {
  for (int row = firstRow; row <= lastRow; ++row) {
    int off = CellOffset(row, col);
    con.PutAttr(off, colour);
    con.PutCell(off, CellZorbBody);
  }
}

void DrawBoard(FrontEnd& g) {
  Console& con = g.con;
  const FrontEndState& f = g.fe;
  con.Locate(1, 1, false);
  int wipe = RandomColour(con);
  std::string lines[11];
  for (int i = 1; i <= 10; ++i) lines[i] = TableLine(f.HighScores[i]);

  PutWipeBar(con, 40, 1, 25, wipe);
  for (int col = 40; col >= 1; --col) {
    int line = 0;  // the table line of this column's next table cell
    for (int row = 1; row <= 25; ++row) {
      int code = kBoardLayout[BoardCodeIndex(row, col)];
      int off = CellOffset(row, col);
      if (code < kFirstTableCellCode) {
        con.PutAttr(off, kBoardLayout[BoardColourIndex(row, col)]);
        con.PutCell(off, code);
      } else {
        ++line;
        con.PutAttr(off, line == f.NewestEntry ? kNewestLineColour : kTableLineColour);
        // Code 511 shows a line's first character, code 501 its eleventh.
        int index = 11 - (code - 500);
        con.PutCell(off, static_cast<unsigned char>(lines[line][index]));
      }
    }
    if (col != 1) PutWipeBar(con, col - 1, 1, 25, wipe);
    con.Pause(col >= 32 ? 2500 : 3000);
  }
}

void RefreshField(FrontEnd& g) {
  Console& con = g.con;
  int wipe = RandomColour(con);
  PutWipeBar(con, 2, 2, 20, wipe);
  con.Pause(2500);
  for (int col = 2; col <= 27; ++col) {
    int blockRow = con.RndBelow(17) + 2;
    for (int row = 2; row <= 18; ++row) {
      int off = CellOffset(row, col);
      if (row == blockRow) {
        con.PutCell(off, CellBlock);
        con.PutAttr(off, kFieldBlockColour);
      } else {
        con.PutCell(off, CellEmpty);
      }
      if (col != 27) PutWipeBar(con, col + 1, row, row, wipe);
    }
    // The title always stands in row 2, columns 2 to 9, over any block drawn there.
    if (col <= 9) {
      con.PutCell(CellOffset(2, col), kTitle[col - 2]);
      con.PutAttr(CellOffset(2, col), kTitleColour);
    }
    con.PutCell(CellOffset(19, col), CellEmpty);
    con.PutCell(CellOffset(20, col), CellEmpty);
    if (col != 27) PutWipeBar(con, col + 1, 19, 20, wipe);
    con.Pause(2000);
  }
}

}  // namespace zorb
