// The board of a new game: a bar of zorb-bodies sweeps the page from the left edge to the right,
// wiping every column behind it and dropping one block into each column as it goes.
#include "game/Enemies.h"

namespace zorb {

void BuildBoard(Game& g) {
  GameState& s = g.s;
  Console& con = g.con;
  static constexpr char kTitle[] = "ZORBLING";

  for (int row = 1; row <= kRows; ++row) {
    con.PutCell(CellOffset(row, 1), CellZorbBody);
    con.PutAttr(CellOffset(row, 1), s.Pal(PalZorb));
  }
  for (int c = 1; c <= kCols; ++c) {
    const int x = 2 * (c - 1);
    const int r = 2 + con.RndBelow(22);

    // Wipe this column (its attributes stay) and move the bar on to the next one.
    for (int y = 0; y < kRows; ++y) {
      con.PutCell(kRowBytes * y + x, CellEmpty);
      if (c != kCols) {
        con.PutCell(kRowBytes * y + x + 2, CellZorbBody);
        con.PutAttr(kRowBytes * y + x + 2, s.Pal(PalZorb));
      }
    }
    // The status line is written again behind the bar in every column.
    for (int sx = 2; sx <= 14; sx += 2) {
      con.PutCell(sx, '0');
      con.PutAttr(sx, s.Pal(PalStatus));
    }
    for (int sx : {18, 20}) {
      con.PutCell(sx, CellBlaster);
      con.PutAttr(sx, s.Pal(PalBlaster));
    }
    // Where later spare icons will stand: drawn with PutCell alone, they show in this colour.
    for (int sx = 22; sx <= 30; sx += 2) con.PutAttr(sx, s.Pal(PalBlaster));

    // The column's block, in rows 3 to 24.
    con.PutCell(kRowBytes * r + x, CellBlock);
    con.PutAttr(kRowBytes * r + x, s.Pal(PalBlock));
    if (c == 21) {
      con.PutCell(kHomeCell, CellBlaster);
      con.PutAttr(kHomeCell, s.Pal(PalBlaster));
    }
    if (r > 16) ++s.LowBlockCount;
    con.Pause(3000);

    // Columns 17 to 24 get the title letters in colours 1 to 8.
    if (c >= 17 && c <= 24) {
      con.PutCell(x, kTitle[c - 17]);
      con.PutAttr(x, c - 16);
    }
  }
}

}  // namespace zorb
