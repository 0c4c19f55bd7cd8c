// The board of a new game: a bar of zorb-bodies sweeps the page from the left edge to the right,
// wiping every column behind it and dropping one block into each column as it goes.
#include "game/Creatures.h"

namespace zorb {

void BuildBoard(Game& g) {
  GameState& s = g.s;
  Console& con = g.con;

  for (int row = 1; row <= kRows; ++row) {
    con.PutCell(CellOffset(row, 1), CellZorbBody);
    con.PutAttr(CellOffset(row, 1), s.Pal(PalZorb));
  }
  for (int c = 1; c <= kCols; ++c) {
    const int x = ColumnByte(c);
    const int r = 2 + con.RndBelow(22);

    // Wipe this column (its attributes stay) and move the bar on to the next one.
    for (int y = 0; y < kRows; ++y) {
      con.PutCell(kRowBytes * y + x, CellEmpty);
      if (c != kCols) {
        con.PutCell(kRowBytes * y + x + 2, CellZorbBody);
        con.PutAttr(kRowBytes * y + x + 2, s.Pal(PalZorb));
      }
    }
    // The status line is written again behind the bar in every column: the score's zeros in
    // columns 2 to 8 and the two spare icons.
    for (int sx = ColumnByte(2); sx <= ColumnByte(8); sx += 2) {
      con.PutCell(sx, '0');
      con.PutAttr(sx, s.Pal(PalStatus));
    }
    for (int sx = kFirstSpareIcon; sx <= kStartSpareIconPos; sx += 2) {
      con.PutCell(sx, CellBlaster);
      con.PutAttr(sx, s.Pal(PalBlaster));
    }
    // Where later spare icons will stand: drawn with PutCell alone, they show in this colour.
    for (int sx = kStartSpareIconPos + 2; sx <= kLastSpareIconCell; sx += 2)
      con.PutAttr(sx, s.Pal(PalBlaster));

    // The column's block, in rows 3 to 24; those in the blaster zone are counted.
    const int block = kRowBytes * r + x;
    con.PutCell(block, CellBlock);
    con.PutAttr(block, s.Pal(PalBlock));
    if (x == kHomeCell % kRowBytes) {
      con.PutCell(kHomeCell, CellBlaster);
      con.PutAttr(kHomeCell, s.Pal(PalBlaster));
    }
    if (block >= kRow18) ++s.LowBlockCount;
    con.Pause(3000);

    // The title letters, in colours 1 to 8.
    if (x >= kTitleFirstCell && x <= kTitleLastCell) {
      const int letter = (x - kTitleFirstCell) / 2;
      con.PutCell(x, kTitle[letter]);
      con.PutAttr(x, letter + 1);
    }
  }
}

}  // namespace zorb
